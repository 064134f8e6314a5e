// The image backend's makers: a filled image, a scaled one, copies of the
// whole raster or of a rectangle, and an image from pixels in memory.
#include <algorithm>
#include <cstring>
#include "runtime/cells.h"
#include "runtime/datatypes/binary.h"
#include "runtime/datatypes/image.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/tuple.h"
#include "runtime/image/backend.h"

namespace zel::image_backend {

namespace {

// Fills n pixels with one value: memset for white, else copies doubling
// from the first pixel (memcpy writes a large block faster than a loop of
// stores, which read each line before writing it).
void fill(uint32_t* p, uint64_t n, uint32_t pixel) {
    if (pixel == 0xFFFFFFFFu) {
        std::memset(p, 0xFF, n * 4);
        return;
    }
    p[0] = pixel;
    buffer::repeat(reinterpret_cast<uint8_t*>(p), n, 4);
}

}  // namespace

Node make_image(uint32_t width, uint32_t height, const Cell* rgb, const Cell* alpha, const Cell* colour) {
    if (width == 0 || height == 0) return 0;
    Node node = make_node(FLAG_WRITTEN, width, height);
    // Nothing below allocates: the binaries' bytes stay where they are.
    uint32_t* p = lock_node(node, true).pixels;
    uint64_t n = uint64_t{width} * height;
    if (colour) {
        const uint8_t* c = tuple::bytes_of(colour);
        uint8_t t = tuple::length_of(colour) >= 4 ? c[3] : 0;
        fill(p, n, pixel_of(c[0], c[1], c[2], t));
        return node;
    }
    const uint8_t* in = rgb ? binary::rs_head(rgb) : nullptr;
    uint64_t triples = rgb ? binary::rs_length(rgb) / 3 : 0;
    const uint8_t* a = alpha ? binary::rs_head(alpha) : nullptr;
    uint64_t alphas = alpha ? binary::rs_length(alpha) : 0;
    uint64_t coloured = std::min(triples, n);
    for (uint64_t i = 0; i < coloured; ++i, in += 3) p[i] = pixel_of(in[0], in[1], in[2], 0);
    if (coloured < n) fill(p + coloured, n - coloured, 0xFFFFFFFFu);
    uint64_t transparent = std::min(alphas, n);
    for (uint64_t i = 0; i < transparent; ++i)
        p[i] = (p[i] & 0x00FFFFFFu) | uint32_t{static_cast<uint8_t>(255 - a[i])} << 24;
    return node;
}

Node resize(const Cell* image, uint32_t width, uint32_t height) {
    uint32_t sw = image::width(image), sh = image::height(image);
    if (width == 0 || height == 0 || sw == 0 || sh == 0 || !series::node(image)) return 0;
    Node node = make_node(FLAG_WRITTEN, width, height);
    const uint32_t* from = lock(image, false).pixels;
    uint32_t* to = lock_node(node, true).pixels;
    // Nearest neighbour: the source pixel whose cell holds the target
    // pixel's centre.
    for (uint32_t y = 0; y < height; ++y) {
        uint64_t sy = (uint64_t{y} * 2 + 1) * sh / (uint64_t{height} * 2);
        const uint32_t* row = from + sy * sw;
        for (uint32_t x = 0; x < width; ++x) to[uint64_t{y} * width + x] = row[(uint64_t{x} * 2 + 1) * sw / (uint64_t{width} * 2)];
    }
    return node;
}

Cell* copy_part(const Cell* image, Cell* target, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    Cell src = *image;
    Node node = make_node(FLAG_WRITTEN, width, height);
    const uint32_t* from = lock(&src, false).pixels;
    uint32_t* to = lock_node(node, true).pixels;
    uint32_t sw = image::width(&src);
    from += uint64_t{y} * sw + x;
    // Whole rows lie end to end: one copy.
    if (width == sw) {
        std::memcpy(to, from, uint64_t{width} * height * 4);
    } else {
        for (uint32_t r = 0; r < height; ++r)
            std::memcpy(to + uint64_t{r} * width, from + uint64_t{r} * sw, uint64_t{width} * 4);
    }
    return image::make_at(target, node);
}

Cell* copy(const Cell* image, Cell* target) {
    uint32_t w = image::width(image), h = image::height(image);
    if (w == 0 || h == 0 || !series::node(image)) return image::make_at(target, 0);
    return copy_part(image, target, 0, 0, w, h);
}

int32_t make_from_memory(uint32_t width, uint32_t height, uint32_t stride, uint32_t, const uint8_t* pixels,
                         Node* out) {
    *out = 0;
    if (width == 0 || height == 0 || !pixels) return -1;
    if (stride == 0) stride = width * 4;
    if (stride < width * 4) return -1;
    Node node = make_node(FLAG_WRITTEN, width, height);
    uint32_t* to = lock_node(node, true).pixels;
    for (uint32_t r = 0; r < height; ++r)
        std::memcpy(to + uint64_t{r} * width, pixels + uint64_t{r} * stride, uint64_t{width} * 4);
    *out = node;
    return 0;
}

}  // namespace zel::image_backend
