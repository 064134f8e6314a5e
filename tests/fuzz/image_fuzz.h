// Shared by the image decoder fuzz targets: the bytes go to one format's
// decoder (the signature put in front when the input lacks it), the pixels
// into a vector of at most 2^26 of them.
#pragma once
#include <cstring>
#include <vector>
#include "platform/image/codec.h"

namespace zel::fuzz {

struct VectorTarget : image_codec::Target {
    std::vector<uint32_t> pixels;
    uint32_t* allocate(uint32_t width, uint32_t height) override {
        // Within the 2 GB the targets run under.
        if (uint64_t{width} * height > (uint64_t{1} << 26)) return nullptr;
        pixels.assign(uint64_t{width} * height, 0);
        return pixels.data();
    }
};

// Decodes the input as the format whose signature is sig.
inline int decode_as(const uint8_t* data, size_t size, const char* sig, size_t sig_size) {
    std::vector<uint8_t> input(sig, sig + sig_size);
    if (size >= sig_size && std::memcmp(data, sig, sig_size) == 0) input.clear();
    input.insert(input.end(), data, data + size);
    VectorTarget target;
    image_codec::decode(input.data(), input.size(), target);
    return 0;
}

}  // namespace zel::fuzz
