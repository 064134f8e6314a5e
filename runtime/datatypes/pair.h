// pair!: two 32-bit integers written XxY. Word 2 holds x, word 3 y.
// Arithmetic is component-wise in integers; a result that needs a fraction
// or leaves the 32-bit range makes a point2D! instead.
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
// Arithmetic of the pair! at the arguments base with the operand after it;
// the result (a pair! or a point2D!) replaces the pair.
void do_math(int32_t op);
// Negates both coordinates in place (two's complement).
Cell* negate(Cell* value);

void init();

}  // namespace zel::pair
