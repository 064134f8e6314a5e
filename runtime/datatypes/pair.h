// pair!: two 32-bit integers written XxY. Word 2 holds x, word 3 y.
#pragma once
#include <cstdint>
#include "runtime/cell.h"

namespace zel::pair {

inline int32_t x(const Cell* c) {
    ZEL_PAYLOAD_CHECK(c, cell::type(c) == TYPE_PAIR, "pair::x");
    return static_cast<int32_t>(c->w2);
}
inline int32_t y(const Cell* c) {
    ZEL_PAYLOAD_CHECK(c, cell::type(c) == TYPE_PAIR, "pair::y");
    return static_cast<int32_t>(c->w3);
}

// Writes a pair! into the cell.
Cell* make_in(Cell* c, int32_t x, int32_t y);
// Pushes a new pair! on the argument stack.
Cell* push(int32_t x, int32_t y);

}  // namespace zel::pair
