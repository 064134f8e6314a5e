// point2D! and point3D!: points of two or three 32-bit floats, in words 1-3
// (word 3 is 0 for a point2D!).
#pragma once
#include <cstring>
#include "runtime/cell.h"

namespace zel::point {

inline bool any_point(uint32_t t) { return t == TYPE_POINT2D || t == TYPE_POINT3D; }
// Coordinate k (0 x, 1 y, 2 z) of either kind.
inline float coordinate(const Cell* c, int k) {
    ZEL_PAYLOAD_CHECK(c, any_point(cell::type(c)), "point::coordinate");
    const uint32_t bits = k == 0 ? c->w1 : k == 1 ? c->w2 : c->w3;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

}  // namespace zel::point

namespace zel::point2D {
// Writes a point2D! into the cell.
Cell* make_in(Cell* c, float x, float y);
}  // namespace zel::point2D

namespace zel::point3D {
// Writes a point3D! into the cell.
Cell* make_in(Cell* c, float x, float y, float z);
}  // namespace zel::point3D
