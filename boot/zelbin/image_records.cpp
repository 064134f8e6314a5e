// image!'s records, both layouts. After the head index: the width and the
// height (each 0 to 65535), then width x height x 4 bytes of pixels as
// they lie in memory (B, G, R, A), or a reference to an image written
// earlier.
#include "boot/zelbin/decoder.h"
#include "boot/zelbin/encoder.h"
#include "runtime/datatypes/image.h"
#include "runtime/image/backend.h"

namespace zel::zelbin {

void Encoder::image(const Cell* v, bool addressable) {
    Node node = series::node(v);
    // An empty image has no node to share.
    const std::vector<uint32_t>* earlier = addressable && node ? shared.seen(node) : nullptr;
    uint32_t head = series::index(v);
    if (compact) {
        if (earlier) out.u8(PREFIX_REFERENCE);
        lead(TYPE_IMAGE, head != 0);
        if (head) out.varint(head);
    } else {
        std_header(v, earlier ? STD_SHARED : 0);
        out.u32(head);
    }
    if (earlier) return reference(*earlier);
    uint32_t w = image::width(v), h = image::height(v);
    compact ? out.varint(w) : out.u32(w);
    compact ? out.varint(h) : out.u32(h);
    if (node) out.raw(reinterpret_cast<const uint8_t*>(image_backend::lock(v, false).pixels), uint64_t{w} * h * 4);
}

uint32_t Decoder::image(Node parent, uint32_t head, bool shared, size_t at) {
    if (shared) {
        Cell c = referenced(TYPE_IMAGE, at);
        if (head > image::pixel_count(&c)) data_error(at);
        series::set_index(&c, head);
        return append(parent, c);
    }
    uint32_t w = compact ? r.varint() : r.u32();
    uint32_t h = compact ? r.varint() : r.u32();
    if (w > image_backend::MAX_DIMENSION || h > image_backend::MAX_DIMENSION) data_error(at);
    uint64_t bytes = uint64_t{w} * h * 4;
    // Pixels past the data left are a data error (take checks).
    const uint8_t* pixels = r.take(bytes);
    if (head > uint64_t{w} * h) data_error(at);
    Cell c;
    image::make_at(&c, w && h ? image_backend::make_node(image_backend::FLAG_WRITTEN, w, h) : 0);
    c.w3 = image_backend::size_word(w, h);
    if (bytes) std::memcpy(image_backend::lock(&c, true).pixels, pixels, bytes);
    series::set_index(&c, head);
    return append(parent, c);
}

}  // namespace zel::zelbin
