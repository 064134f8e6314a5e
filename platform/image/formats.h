// The formats behind platform/image/codec.h, and what they share.
#pragma once
#include <sys/mman.h>
#include <cstdlib>
#include "platform/image/codec.h"
#include "platform/os.h"

namespace zel::image_codec {

Status decode_png(const uint8_t* data, size_t size, Target& target);
Status decode_bmp(const uint8_t* data, size_t size, Target& target);
Status decode_jpeg(const uint8_t* data, size_t size, Target& target);
Status decode_gif(const uint8_t* data, size_t size, Target& target);
Status decode_tiff(const uint8_t* data, size_t size, Target& target);

bool encode_png(const uint32_t* pixels, uint32_t width, uint32_t height, std::vector<uint8_t>& out);
bool encode_bmp(const uint32_t* pixels, uint32_t width, uint32_t height, std::vector<uint8_t>& out);
bool encode_jpeg(const uint32_t* pixels, uint32_t width, uint32_t height, std::vector<uint8_t>& out);
bool encode_gif(const uint32_t* pixels, uint32_t width, uint32_t height, std::vector<uint8_t>& out);
bool encode_tiff(const uint32_t* pixels, uint32_t width, uint32_t height, std::vector<uint8_t>& out);

// Whether a header's size can stand: both dimensions from 1 to
// MAX_DIMENSION, and no more pixels than the input could carry at the
// format's best compression (pixels_per_byte), so that a short input never
// makes a large allocation.
inline bool size_ok(uint64_t width, uint64_t height, size_t input, uint64_t pixels_per_byte) {
    if (width == 0 || height == 0 || width > MAX_DIMENSION || height > MAX_DIMENSION) return false;
    return width * height <= uint64_t{input} * pixels_per_byte;
}

// A working buffer of n bytes, uninitialised, freed with its scope; null
// when refused. One of a huge page or more is mapped in huge pages, so that
// filling it faults once each 2 MiB rather than each 4 KiB.
class Scratch {
public:
    explicit Scratch(uint64_t n) : size_(n) {
        if (n >= platform::HUGE_PAGE) {
            data_ = static_cast<uint8_t*>(platform::alloc_virtual_huge(n));
            mapped_ = true;
        } else {
            data_ = static_cast<uint8_t*>(std::malloc(n ? n : 1));
        }
    }
    ~Scratch() {
        if (!data_) return;
        if (mapped_) platform::free_virtual(data_, size_);
        else std::free(data_);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    uint8_t* get() const { return data_; }
    uint8_t& operator[](uint64_t i) const { return data_[i]; }

private:
    uint8_t* data_ = nullptr;
    uint64_t size_;
    bool mapped_ = false;
};

// Reserves room for n bytes in `out`, asking that its whole 2 MiB
// stretches fault in as huge pages: fresh memory written 4 KiB page by page
// cost a large encode more in faults than in encoding.
inline void reserve_huge(std::vector<uint8_t>& out, size_t n) {
    out.reserve(n);
    auto start = reinterpret_cast<uintptr_t>(out.data());
    uintptr_t from = (start + platform::HUGE_PAGE - 1) & ~uintptr_t{platform::HUGE_PAGE - 1};
    uintptr_t to = (start + n) & ~uintptr_t{platform::HUGE_PAGE - 1};
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

inline bool opaque(const uint32_t* pixels, uint64_t n) {
    for (uint64_t i = 0; i < n; ++i)
        if ((pixels[i] >> 24) != 255) return false;
    return true;
}

}  // namespace zel::image_codec
