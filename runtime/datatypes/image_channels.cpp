// image!'s channels: `rgb`, `alpha` (as transparency) and `argb` (the
// stored words), got as a new binary and set from a binary, a tuple or an
// integer, always over the whole raster from its first pixel.
#include <algorithm>
#include <cstring>
#include "runtime/datatypes/binary.h"
#include "runtime/datatypes/image.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/tuple.h"
#include "runtime/errors.h"
#include "runtime/image/backend.h"
#include "runtime/memory/ownership.h"

namespace zel::image {

namespace {

constexpr uint32_t BYTES_PER_PIXEL[] = {1, 3, 4};

// The colour bytes and transparency a tuple or an integer stands for.
struct Colour {
    uint8_t r, g, b, t;
};
Colour colour_of(const Cell* value) {
    if (cell::type(value) == TYPE_TUPLE) {
        const uint8_t* c = tuple::bytes_of(value);
        return {c[0], c[1], c[2], tuple::length_of(value) >= 4 ? c[3] : uint8_t{0}};
    }
    auto v = static_cast<uint32_t>(cell::get_int(value));
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

void set_from_bytes(uint32_t* px, uint64_t n, const uint8_t* in, uint64_t length, Channel channel) {
    switch (channel) {
        case CHANNEL_ARGB: std::memcpy(px, in, std::min<uint64_t>(length, n * 4)); break;
        case CHANNEL_RGB: {
            // Whole triples; each read as 4 bytes but the last (R, G, B
            // and a byte the swap shifts out).
            uint64_t k = std::min(length / 3, n);
            for (uint64_t i = 0; i + 1 < k; ++i, in += 3) {
                uint32_t u;
                std::memcpy(&u, in, 4);
                px[i] = (px[i] & 0xFF000000u) | __builtin_bswap32(u) >> 8;
            }
            if (k) px[k - 1] = (px[k - 1] & 0xFF000000u) | uint32_t{in[0]} << 16 | uint32_t{in[1]} << 8 | in[2];
            break;
        }
        case CHANNEL_ALPHA:
            for (uint64_t i = 0, k = std::min(length, n); i < k; ++i)
                px[i] = (px[i] & 0x00FFFFFFu) | uint32_t{static_cast<uint8_t>(255 - in[i])} << 24;
            break;
    }
}

void set_from_colour(uint32_t* px, uint64_t n, Colour c, Channel channel) {
    uint32_t whole = image_backend::pixel_of(c.r, c.g, c.b, c.t);
    switch (channel) {
        case CHANNEL_ARGB: std::fill(px, px + n, whole); break;
        case CHANNEL_RGB:
            for (uint64_t i = 0; i < n; ++i) px[i] = (px[i] & 0xFF000000u) | (whole & 0x00FFFFFFu);
            break;
        case CHANNEL_ALPHA: {
            // The lowest byte: the tuple's first, the integer's lowest.
            uint32_t a = uint32_t{static_cast<uint8_t>(255 - c.r)} << 24;
            for (uint64_t i = 0; i < n; ++i) px[i] = (px[i] & 0x00FFFFFFu) | a;
            break;
        }
    }
}

}  // namespace

Cell* extract_channel(const Cell* image, Channel channel, Cell* out) {
    Cell img = *image;
    uint64_t n = series::node(&img) ? pixel_count(&img) : 0;
    uint64_t bytes = n * BYTES_PER_PIXEL[channel];
    binary::load_in(out, static_cast<uint32_t>(bytes ? bytes : 1));
    if (n == 0) return out;
    // (Restricted: the bytes cannot alias the pixels, so the loops vectorise.)
    uint8_t* __restrict to = series::grow_tail(series::node(out), bytes);
    const uint32_t* __restrict px = image_backend::lock(&img, false).pixels;
    switch (channel) {
        case CHANNEL_ARGB: std::memcpy(to, px, bytes); break;
        case CHANNEL_RGB: {
            // One 4-byte store a pixel, R, G, B and a byte the next pixel
            // overwrites (bytes B, G, R, A swapped are A, R, G, B); the
            // last pixel byte by byte.
            for (uint64_t i = 0; i + 1 < n; ++i, to += 3) {
                uint32_t v = __builtin_bswap32(px[i]) >> 8;
                std::memcpy(to, &v, 4);
            }
            uint32_t v = px[n - 1];
            to[0] = static_cast<uint8_t>(v >> 16);
            to[1] = static_cast<uint8_t>(v >> 8);
            to[2] = static_cast<uint8_t>(v);
            break;
        }
        case CHANNEL_ALPHA:
            for (uint64_t i = 0; i < n; ++i) to[i] = static_cast<uint8_t>(255 - (px[i] >> 24));
            break;
    }
    return out;
}

Cell* set_channel(Cell* image, Cell* value, Channel channel) {
    uint32_t vt = cell::type(value);
    if (vt != TYPE_BINARY && vt != TYPE_TUPLE && vt != TYPE_INTEGER) fire(ERR_SCRIPT, "invalid-arg", value);
    uint64_t n = series::node(image) ? pixel_count(image) : 0;
    if (n == 0) return value;
    int32_t head = static_cast<int32_t>(series::index(image));
    bool told = ownership::before(image, ownership::EV_POKE, value, head, 1);
    // Taken after the owner heard: its handler may have run code.
    uint32_t* px = image_backend::lock(image, true).pixels;
    if (vt == TYPE_BINARY) set_from_bytes(px, n, binary::rs_head(value), binary::rs_length(value), channel);
    else set_from_colour(px, n, colour_of(value), channel);
    ownership::after_if(told, image, ownership::EV_POKE, value, head, 1);
    return value;
}

}  // namespace zel::image
