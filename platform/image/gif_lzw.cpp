// GIF's LZW: the string table starts with a code for each index, then the clear
// and end codes; each new string (a known string and one more index) takes
// the next code. Codes are written from the lowest bit up, starting one bit
// wider than the minimum code size and growing a bit whenever the next code
// would not fit, up to 12 bits; when all 4096 codes are taken a clear code
// starts the table again.
#include "platform/image/gif_lzw.h"
#include <algorithm>
#include <cstring>
#include <memory>

namespace zel::image_codec {

namespace {

constexpr uint32_t MAX_CODES = 4096;
// Four times as many slots as codes: a probe past the first slot costs
// more than clearing a larger table.
constexpr uint32_t SLOT_BITS = 14;
constexpr uint32_t SLOTS = 1u << SLOT_BITS;

// A string's key: the code of the string one index shorter, and that last
// index.
inline uint32_t key_of(uint32_t prefix, uint32_t index) { return prefix << 8 | index; }
inline uint32_t slot_of(uint32_t key) { return (key * 2654435761u) >> (32 - SLOT_BITS); }

// Codes packed into bytes from the lowest bit up, each written with one
// unaligned store into a small buffer that stays in cache; the buffer's
// whole sub-blocks go out each time it fills.
class CodeWriter {
public:
    explicit CodeWriter(std::vector<uint8_t>& out) : out_(out), at_(buffer_) {}

    void put(uint32_t code, uint32_t width) {
        bits_ |= uint64_t{code} << count_;
        count_ += width;
        std::memcpy(at_, &bits_, sizeof bits_);
        at_ += count_ >> 3;
        bits_ >>= count_ & ~7u;
        count_ &= 7;
        if (at_ >= buffer_ + FULL) flush(false);
    }

    // The last bits padded with zeros, the last sub-block, then the empty
    // one that ends the data.
    void finish() {
        if (count_ > 0) *at_++ = static_cast<uint8_t>(bits_);
        flush(true);
        out_.push_back(0);
    }

private:
    static constexpr size_t FULL = 255 * 16;

    // Sends the buffer's whole sub-blocks (all of it when last) and keeps
    // the rest at its start.
    void flush(bool last) {
        const uint8_t* from = buffer_;
        size_t left = static_cast<size_t>(at_ - buffer_);
        while (left >= 255 || (last && left > 0)) {
            size_t k = std::min<size_t>(left, 255);
            out_.push_back(static_cast<uint8_t>(k));
            out_.insert(out_.end(), from, from + k);
            from += k;
            left -= k;
        }
        std::memmove(buffer_, from, left);
        at_ = buffer_ + left;
    }

    std::vector<uint8_t>& out_;
    // Room for a store of 8 bytes at up to 3 bytes past FULL.
    uint8_t buffer_[FULL + 16];
    uint8_t* at_;
    uint64_t bits_ = 0;
    uint32_t count_ = 0;
};

}  // namespace

void write_gif_lzw(const uint8_t* indices, uint64_t n, int min_code_size, std::vector<uint8_t>& out) {
    const auto m = static_cast<uint32_t>(min_code_size);
    const uint32_t clear = 1u << m, end = clear + 1, first = clear + 2;
    out.push_back(static_cast<uint8_t>(m));
    CodeWriter writer(out);
    // Each slot holds a string the table knows, key << 12 | code, or 0
    // when empty: no string's code is 0, the first being at least 6.
    auto table = std::make_unique<uint32_t[]>(SLOTS);
    uint32_t* slots = table.get();
    uint32_t next = first, width = m + 1;
    writer.put(clear, width);
    if (n > 0) {
        uint32_t prefix = indices[0];
        for (uint64_t i = 1; i < n; ++i) {
            uint32_t index = indices[i], key = key_of(prefix, index), at = slot_of(key), slot;
            while ((slot = slots[at]) != 0 && slot >> 12 != key) at = (at + 1) & (SLOTS - 1);
            if (slot != 0) {
                prefix = slot & (MAX_CODES - 1);
                continue;
            }
            writer.put(prefix, width);
            slots[at] = key << 12 | next;
            // The decoder learns each string one code later than we do, so
            // it widens its codes as it takes code 2^width - 1: we widen
            // after taking 2^width. Widening stops at 12 bits since the
            // table is cleared on taking code 4095.
            if (++next > (1u << width)) ++width;
            if (next == MAX_CODES) {
                writer.put(clear, width);
                std::memset(slots, 0, SLOTS * sizeof *slots);
                next = first;
                width = m + 1;
            }
            prefix = index;
        }
        writer.put(prefix, width);
        // The decoder learns one more string on reading the last code, and
        // widens as it would after any other.
        if (next == (1u << width)) ++width;
    }
    writer.put(end, width);
    writer.finish();
}

}  // namespace zel::image_codec
