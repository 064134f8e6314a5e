// vector!'s records, both layouts. After the head index: the element type
// and width (compact: one byte, the type in bits 2-7 and the width's code
// in bits 0-1; standard: two words), the length in elements and the
// elements as they are stored, little-endian.
#include "boot/zelbin/decoder.h"
#include "boot/zelbin/encoder.h"
#include "runtime/datatypes/vector.h"

namespace zel::zelbin {

namespace {

// The element types and widths a vector can have.
bool valid_element(uint32_t type, uint32_t width) {
    if (type == TYPE_CHAR || type == TYPE_INTEGER) return width == 1 || width == 2 || width == 4;
    if (type == TYPE_FLOAT) return width == 4 || width == 8;
    return type == TYPE_PERCENT && width == 8;
}

}  // namespace

void Encoder::vector(const Cell* v) {
    const SeriesBuffer* buf = series::buffer_of(series::node(v));
    uint32_t type = vector::element_type(v);
    uint32_t width = buf->unit();
    uint32_t n = buf->length();
    if (compact) {
        out.u8(static_cast<uint8_t>(type << 2 | static_cast<uint32_t>(std::countr_zero(width))));
        out.varint(n);
    } else {
        out.u32(type);
        out.u32(width);
        out.u32(n);
    }
    out.raw(buf->data() + buf->head, uint64_t{n} * width);
    if (!compact) pad4();
}

uint32_t Decoder::vector(Node parent, uint32_t head, bool shared, size_t at) {
    if (shared) {
        Cell c = referenced(TYPE_VECTOR, at);
        if (head > series::buffer_of(series::node(&c))->length()) data_error(at);
        series::set_index(&c, head);
        return append(parent, c);
    }
    uint32_t type, width;
    if (compact) {
        uint8_t b = r.u8();
        type = b >> 2;
        width = 1u << (b & 3);
    } else {
        type = r.u32();
        width = r.u32();
    }
    if (!valid_element(type, width)) data_error(at);
    uint32_t n = compact ? r.varint() : r.u32();
    uint64_t bytes = uint64_t{n} * width;
    const uint8_t* elements = r.take(bytes);
    if (!compact) r.take((4 - bytes % 4) % 4);
    if (head > n) data_error(at);
    Cell c;
    vector::make_at(&c, type, width, n);
    if (bytes) std::memcpy(series::grow_tail(series::node(&c), bytes), elements, bytes);
    series::set_index(&c, head);
    return append(parent, c);
}

}  // namespace zel::zelbin
