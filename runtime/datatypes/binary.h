// binary!: a series of bytes (unit 1); word 1 the head index, word 2 the node.
#pragma once
#include <cstdint>
#include "runtime/cell.h"

namespace zel::binary {

// Makes an empty binary! with room for `capacity` bytes in the cell.
Cell* load_in(Cell* c, uint32_t capacity);
// Makes a binary! holding a copy of n bytes (which must not lie in a
// series) in the cell.
Cell* make_from(Cell* c, const uint8_t* bytes, uint32_t n);

}  // namespace zel::binary
