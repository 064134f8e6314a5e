// PNG through libpng's simplified API, which reads from and writes to
// memory and reports failure by its result (its messages go into the
// png_image, never to stderr). Palette, tRNS, grey, 16-bit and interlaced
// files all come out as 8-bit BGRA.
#include <png.h>
#include "platform/image/formats.h"

namespace zel::image_codec {

// Deflate packs at most about 1030 bytes into one, and a byte holds up to
// eight 1-bit pixels.
constexpr uint64_t PNG_PIXELS_PER_BYTE = 8 * 1032;

Status decode_png(const uint8_t* data, size_t size, Target& target) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) return Status::BAD;
    if (!size_ok(image.width, image.height, size, PNG_PIXELS_PER_BYTE)) {
        png_image_free(&image);
        return Status::BAD;
    }
    image.format = PNG_FORMAT_BGRA;
    // 16-bit samples are taken as they stand, scaled to 8 bits, rather than
    // as linear light: no gamma conversion.
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    uint32_t* pixels = target.allocate(image.width, image.height);
    if (!pixels) {
        png_image_free(&image);
        return Status::NO_MEMORY;
    }
    if (!png_image_finish_read(&image, nullptr, pixels, static_cast<png_int_32>(image.width * 4), nullptr)) {
        png_image_free(&image);
        return Status::BAD;
    }
    return Status::OK;
}

// 8-bit RGBA, or RGB when every pixel is opaque.
bool encode_png(const uint32_t* pixels, uint32_t width, uint32_t height, std::vector<uint8_t>& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    uint64_t n = uint64_t{width} * height;
    std::vector<uint8_t> rgb;
    const void* rows = pixels;
    png_int_32 stride = static_cast<png_int_32>(width * 4);
    if (opaque(pixels, n)) {
        rgb.resize(n * 3);
        for (uint64_t i = 0; i < n; ++i) {
            uint32_t p = pixels[i];
            rgb[i * 3] = static_cast<uint8_t>(p >> 16);
            rgb[i * 3 + 1] = static_cast<uint8_t>(p >> 8);
            rgb[i * 3 + 2] = static_cast<uint8_t>(p);
        }
        image.format = PNG_FORMAT_RGB;
        rows = rgb.data();
        stride = static_cast<png_int_32>(width * 3);
    } else {
        image.format = PNG_FORMAT_BGRA;
    }
    png_alloc_size_t bytes = 0;
    if (!png_image_write_to_memory(&image, nullptr, &bytes, 0, rows, stride, nullptr) || bytes == 0) {
        png_image_free(&image);
        return false;
    }
    out.resize(bytes);
    if (!png_image_write_to_memory(&image, out.data(), &bytes, 0, rows, stride, nullptr)) {
        png_image_free(&image);
        out.clear();
        return false;
    }
    out.resize(bytes);
    return true;
}

}  // namespace zel::image_codec
