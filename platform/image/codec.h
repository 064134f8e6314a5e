// Decoding and encoding image files in memory: PNG, JPEG, GIF and TIFF
// through the system's libraries, BMP of our own. Pixels are 32-bit words
// A << 24 | R << 16 | G << 8 | B with straight alpha, rows of width x 4
// bytes, as image! keeps them. Nothing here knows the runtime: the caller
// hands in where the pixels go, so that a decoder writes them once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zel::image_codec {

// The encoder codes the codec objects pass.
enum Format : int { NONE = -1, BMP = 0, PNG = 1, GIF = 2, JPEG = 3, TIFF = 4 };

// The format whose signature the bytes begin with; NONE when the bytes are
// shorter than every signature they could be.
Format sniff(const uint8_t* data, size_t size);

enum class Status {
    OK,
    BAD,        // not a decodable image of its format, or a size out of bounds
    NO_MEMORY,  // the target refused the pixels
};

// Where decoded pixels go. allocate() is called at most once, after the
// header has been read and checked, and gives room for width x height
// pixels (or null to refuse). The decoder writes every pixel.
struct Target {
    virtual uint32_t* allocate(uint32_t width, uint32_t height) = 0;
    virtual ~Target() = default;
};

// Decodes the first frame of the bytes, whatever their format.
Status decode(const uint8_t* data, size_t size, Target& target);

// Encodes width x height pixels (each dimension from 1) in the format;
// false when the library refused.
bool encode(Format format, const uint32_t* pixels, uint32_t width, uint32_t height, std::vector<uint8_t>& out);

// BMP's size is known before its bytes are written, so they can be written
// straight where they go: the size of width x height pixels encoded, and
// the encoding written into room of that size.
uint64_t bmp_size(uint32_t width, uint32_t height);
void write_bmp(const uint32_t* pixels, uint32_t width, uint32_t height, uint8_t* out);

// Each dimension is at most this (the image's 16-bit size fields).
constexpr uint32_t MAX_DIMENSION = 65535;

}  // namespace zel::image_codec
