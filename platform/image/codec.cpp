// Signatures and the choice of format.
#include <cstring>
#include "platform/image/formats.h"

namespace zel::image_codec {

namespace {

bool starts(const uint8_t* data, size_t size, const char* sig, size_t n) {
    // Length first, so that memcmp does not read past a short input.
    return size >= n && std::memcmp(data, sig, n) == 0;
}

}  // namespace

Format sniff(const uint8_t* data, size_t size) {
    if (starts(data, size, "\x89PNG", 4)) return PNG;
    if (starts(data, size, "\xFF\xD8\xFF", 3)) return JPEG;
    // Two bytes can match by chance; decode_bmp refuses such input after reading its header.
    if (starts(data, size, "BM", 2)) return BMP;
    if (starts(data, size, "GIF87a", 6) || starts(data, size, "GIF89a", 6)) return GIF;
    // Little-endian and big-endian TIFF. The lengths are given because both signatures hold a NUL,
    // where a string comparison would stop.
    if (starts(data, size, "II*\0", 4) || starts(data, size, "MM\0*", 4)) return TIFF;
    return NONE;
}

Status decode(const uint8_t* data, size_t size, Target& target) {
    switch (sniff(data, size)) {
        case PNG: return decode_png(data, size, target);
        case JPEG: return decode_jpeg(data, size, target);
        case BMP: return decode_bmp(data, size, target);
        case GIF: return decode_gif(data, size, target);
        case TIFF: return decode_tiff(data, size, target);
        case NONE: break;
    }
    return Status::BAD;
}

bool encode(Format format, const uint32_t* pixels, uint32_t width, uint32_t height, std::vector<uint8_t>& out) {
    // Emptied before the checks, so a refusal here leaves no bytes of an earlier image in out.
    out.clear();
    if (width == 0 || height == 0 || width > MAX_DIMENSION || height > MAX_DIMENSION) return false;
    switch (format) {
        case PNG: return encode_png(pixels, width, height, out);
        case JPEG: return encode_jpeg(pixels, width, height, out);
        case BMP: return encode_bmp(pixels, width, height, out);
        case GIF: return encode_gif(pixels, width, height, out);
        case TIFF: return encode_tiff(pixels, width, height, out);
        // NONE is named instead of a default case, so the compiler can warn when a new Format
        // lacks an encoder.
        case NONE: break;
    }
    return false;
}

}  // namespace zel::image_codec
