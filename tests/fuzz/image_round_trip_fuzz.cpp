// Encodes a small image the input describes in each lossless format and
// decodes it again: the pixels must come back as they went in. GIF keeps
// them too when they have at most 255 colours, each opaque or wholly
// transparent (black): the input's pixels cut to 64 colours, alpha to its
// top bit.
#include <cstdlib>
#include <vector>
#include "platform/image/codec.h"
#include "tests/fuzz/image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zel;
    if (size < 3) return 0;
    uint32_t w = data[0] % 64 + 1, h = data[1] % 64 + 1;
    bool opaque = data[2] & 1;
    std::vector<uint32_t> pixels(uint64_t{w} * h);
    for (size_t i = 0; i < pixels.size(); ++i) {
        uint32_t p = 0;
        for (int k = 0; k < 4; ++k) p = p << 8 | (size > 3 ? data[3 + (i * 4 + k) % (size - 3)] : 0);
        pixels[i] = opaque ? p | 0xFF000000u : p;
    }
    auto round_trip = [&](image_codec::Format f, const std::vector<uint32_t>& in) {
        std::vector<uint8_t> bytes;
        if (!image_codec::encode(f, in.data(), w, h, bytes)) std::abort();
        fuzz::VectorTarget back;
        if (image_codec::decode(bytes.data(), bytes.size(), back) != image_codec::Status::OK) std::abort();
        if (back.pixels != in) std::abort();
    };
    for (image_codec::Format f : {image_codec::PNG, image_codec::BMP, image_codec::TIFF}) round_trip(f, pixels);
    std::vector<uint32_t> few(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) few[i] = pixels[i] >> 31 ? (pixels[i] & 0x03030303u) | 0xFF000000u : 0;
    round_trip(image_codec::GIF, few);
    return 0;
}
