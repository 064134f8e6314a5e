// PNG through libpng's simplified API, which reads from and writes to
// memory and reports failure by its result (its messages go into the
// png_image, never to stderr). Palette, tRNS, grey, 16-bit and interlaced
// files all come out as 8-bit BGRA.
#include <png.h>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include "platform/image/formats.h"

namespace zel::image_codec {

// Deflate packs at most about 1030 bytes into one, and a byte holds up to
// eight 1-bit pixels.
constexpr uint64_t PNG_PIXELS_PER_BYTE = 8 * 1032;

namespace {

struct Source {
    const uint8_t* data;
    size_t size, pos;
};

void read_source(png_structp png, png_bytep out, png_size_t n) {
    auto* s = static_cast<Source*>(png_get_io_ptr(png));
    if (n > s->size - s->pos) png_error(png, "short");
    std::memcpy(out, s->data + s->pos, n);
    s->pos += n;
}
[[noreturn]] void quiet_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quiet_warning(png_structp, png_const_charp) {}

// A 16-bit interlaced file through libpng's full API: its simplified API
// (1.6.39) scrambles the rows of such a file when it scales them to 8 bits.
// libpng reports errors by longjmp, so this function holds no C++ object
// that needs destroying, and the row pointers are freed on both ways out.
Status decode_png_sixteen_interlaced(const uint8_t* data, size_t size, uint32_t width, uint32_t height,
                                     Target& target) {
    Source source{data, size, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return Status::NO_MEMORY;
    }
    png_bytep* volatile rows = nullptr;
    volatile Status status = Status::BAD;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, &source, read_source);
        png_read_info(png, info);
        png_set_scale_16(png);
        png_set_expand(png);  // grey of fewer bits, tRNS to alpha
        png_set_gray_to_rgb(png);
        png_set_bgr(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        uint32_t* pixels = target.allocate(width, height);
        if (!pixels) {
            status = Status::NO_MEMORY;
        } else {
            rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
            if (!rows) png_error(png, "no memory");
            for (uint32_t y = 0; y < height; ++y) rows[y] = reinterpret_cast<png_bytep>(pixels + uint64_t{y} * width);
            png_read_image(png, rows);
            status = Status::OK;
        }
    }
    std::free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return status;
}

}  // namespace

Status decode_png(const uint8_t* data, size_t size, Target& target) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) return Status::BAD;
    if (!size_ok(image.width, image.height, size, PNG_PIXELS_PER_BYTE)) {
        png_image_free(&image);
        return Status::BAD;
    }
    // (The header's bit depth and interlace method: bytes 24 and 28.)
    png_uint_32 width = image.width, height = image.height;
    if (size > 28 && data[24] == 16 && data[28] == 1) {
        png_image_free(&image);
        return decode_png_sixteen_interlaced(data, size, width, height, target);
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
    bool all_opaque = opaque(pixels, n);
    Scratch rgb(all_opaque ? n * 3 : 0);
    const void* rows = pixels;
    png_int_32 stride = static_cast<png_int_32>(width * 4);
    if (all_opaque) {
        if (!rgb.get()) return false;
        for (uint64_t i = 0; i < n; ++i) {
            uint32_t p = pixels[i];
            rgb[i * 3] = static_cast<uint8_t>(p >> 16);
            rgb[i * 3 + 1] = static_cast<uint8_t>(p >> 8);
            rgb[i * 3 + 2] = static_cast<uint8_t>(p);
        }
        image.format = PNG_FORMAT_RGB;
        rows = rgb.get();
        stride = static_cast<png_int_32>(width * 3);
    } else {
        image.format = PNG_FORMAT_BGRA;
    }
    // One pass into room for the largest file the image could make (asking
    // the size first would compress the image twice). The pages past what
    // the file fills are never touched, so they cost no memory.
    png_alloc_size_t bytes = PNG_IMAGE_PNG_SIZE_MAX(image);
    std::unique_ptr<uint8_t, decltype(&std::free)> room(static_cast<uint8_t*>(std::malloc(bytes)), &std::free);
    if (!room || !png_image_write_to_memory(&image, room.get(), &bytes, 0, rows, stride, nullptr) || bytes == 0) {
        png_image_free(&image);
        return false;
    }
    out.assign(room.get(), room.get() + bytes);
    return true;
}

}  // namespace zel::image_codec
