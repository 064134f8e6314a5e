// The compressor: small and fast rather than strong. The whole input becomes
// one final block with the fixed Huffman codes, and matches are found through
// a table of 1024 buckets of 4 recent positions; the first candidate whose
// three bytes agree is taken, with no search for a longer one. The output is
// fixed byte for byte by these rules, so they must not be "improved".
#include <cstring>
#include "platform/deflate/deflate.h"
#include "platform/deflate/tables.h"

namespace zel::deflate {

namespace {

constexpr size_t BUCKETS = 1024;
constexpr size_t SLOTS = 4;
constexpr size_t MAX_DISTANCE = 32767;
constexpr size_t MAX_LENGTH = 258;

// Writes bits least significant first; bytes past the capacity are counted,
// not stored.
struct BitWriter {
    uint8_t* out;
    size_t capacity;
    size_t pos = 0;
    uint64_t bits = 0;
    unsigned count = 0;

    // n is at most 16, and fewer than 32 bits are pending before each put.
    void put(uint32_t value, unsigned n) {
        bits |= uint64_t{value} << count;
        count += n;
        if (count >= 32) {
            for (int i = 0; i < 4; ++i) byte();
        }
    }
    void byte() {
        if (pos < capacity) out[pos] = static_cast<uint8_t>(bits);
        ++pos;
        bits >>= 8;
        count -= 8;
    }
    // Pads the last byte with zero bits.
    void finish() {
        while (count >= 8) byte();
        if (count > 0) {
            count = 8;
            byte();
        }
    }
};

// The fixed literal/length codes, bit-reversed for the writer, with their lengths.
struct FixedCodes {
    uint16_t code[288];
    uint8_t length[288];
    constexpr FixedCodes() : code(), length() {
        for (unsigned s = 0; s < 288; ++s) {
            unsigned c, n;
            if (s < 144) c = 0x30 + s, n = 8;
            else if (s < 256) c = 0x190 + (s - 144), n = 9;
            else if (s < 280) c = s - 256, n = 7;
            else c = 0xC0 + (s - 280), n = 8;
            unsigned r = 0;
            for (unsigned i = 0; i < n; ++i) r |= ((c >> i) & 1) << (n - 1 - i);
            code[s] = static_cast<uint16_t>(r);
            length[s] = static_cast<uint8_t>(n);
        }
    }
};
constexpr FixedCodes FIXED{};

// Length 3..258 to its symbol's index (0..28), and distance 1..32768 to its code.
struct CodeIndex {
    uint8_t length[259];
    uint8_t distance_low[257];   // distances 1..256
    uint8_t distance_high[256];  // distances 257..32768, by (d - 1) >> 7: codes there start at 128k + 1
    constexpr CodeIndex() : length(), distance_low(), distance_high() {
        for (unsigned i = 0; i < 29; ++i)
            for (unsigned l = LENGTH_BASE[i]; l < 259 && (i == 28 || l < LENGTH_BASE[i + 1]); ++l)
                length[l] = static_cast<uint8_t>(i);
        length[258] = 28;
        for (unsigned i = 0; i < 30; ++i) {
            unsigned end = i == 29 ? 32769 : DISTANCE_BASE[i + 1];
            for (unsigned d = DISTANCE_BASE[i]; d < end; ++d) {
                if (d <= 256) distance_low[d] = static_cast<uint8_t>(i);
                else distance_high[(d - 1) >> 7] = static_cast<uint8_t>(i);
            }
        }
    }
};
constexpr CodeIndex INDEX{};

inline uint32_t three(const uint8_t* p) { return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]; }

inline uint32_t bucket_of(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x & (BUCKETS - 1);
}

inline void put_literal(BitWriter& w, unsigned byte) { w.put(FIXED.code[byte], FIXED.length[byte]); }

void put_match(BitWriter& w, size_t length, size_t distance) {
    unsigned li = INDEX.length[length];
    w.put(FIXED.code[257 + li], FIXED.length[257 + li]);
    if (LENGTH_EXTRA[li]) w.put(static_cast<uint32_t>(length - LENGTH_BASE[li]), LENGTH_EXTRA[li]);
    unsigned di = distance <= 256 ? INDEX.distance_low[distance] : INDEX.distance_high[(distance - 1) >> 7];
    w.put(REVERSED5[di], 5);
    if (DISTANCE_EXTRA[di]) w.put(static_cast<uint32_t>(distance - DISTANCE_BASE[di]), DISTANCE_EXTRA[di]);
}

}  // namespace

Status compress(uint8_t* out, size_t& size, const uint8_t* in, size_t length) {
    if (length >= (size_t{1} << 32)) {
        size = 0;
        return TOO_LARGE;
    }
    // A slot holds position + 1, so that 0 can mean "empty" and a match at
    // position 0 is still found.
    uint32_t table[BUCKETS][SLOTS];
    std::memset(table, 0, sizeof table);
    BitWriter w{out, size};
    w.put(1, 1);  // final block
    w.put(1, 2);  // fixed codes
    size_t pos = 0;
    while (pos < length) {
        size_t start = pos;
        bool hashed = length - pos >= 3;
        uint32_t bucket = hashed ? bucket_of(three(in + pos)) : 0;
        size_t match = 0, distance = 0;
        if (hashed && pos >= 3) {
            for (unsigned s = 0; s < SLOTS; ++s) {
                uint32_t slot = table[bucket][s];
                if (slot == 0) continue;
                size_t cand = slot - 1;
                if (cand >= pos || pos - cand > MAX_DISTANCE) continue;
                if (std::memcmp(in + cand, in + pos, 3) != 0) continue;
                size_t n = 3;
                while (n < MAX_LENGTH && pos + n < length && in[cand + n] == in[pos + n]) ++n;
                match = n;
                distance = pos - cand;
                break;
            }
        }
        if (match) {
            put_match(w, match, distance);
            pos += match;
        } else {
            put_literal(w, in[pos]);
            pos += 1;
        }
        if (hashed && length - pos >= 3) {
            uint32_t y = three(in + pos);
            table[bucket][((y >> 14) - y) & (SLOTS - 1)] = static_cast<uint32_t>(start + 1);
        }
    }
    w.put(0, 7);  // end of block: symbol 256 is seven zero bits
    w.finish();
    size = w.pos;
    return w.pos > w.capacity ? NO_ROOM : OK;
}

}  // namespace zel::deflate
