// binary!: the constructor (the datatype's actions join this file).
#include "runtime/datatypes/binary.h"
#include <cstring>
#include "runtime/memory/memory.h"

namespace zel::binary {

Cell* load_in(Cell* c, uint32_t capacity) {
    Node n = series::alloc_bytes(capacity);
    return set_series(c, TYPE_BINARY, n);
}

Cell* make_from(Cell* c, const uint8_t* bytes, uint32_t n) {
    Node node = series::alloc_bytes(n);
    SeriesBuffer* buf = series::buffer_of(node);
    if (n) std::memcpy(buf->head_ptr(), bytes, n);
    buf->tail = buf->head + n;
    return set_series(c, TYPE_BINARY, node);
}

}  // namespace zel::binary
