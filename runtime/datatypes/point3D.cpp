// point3D!: a point of three 32-bit floats, written (x, y, z). It shares
// point2D!'s engine (point.cpp) and its slots.
#include <bit>
#include <utility>
#include "runtime/datatypes/point.h"

namespace zel::point3D {

Cell* make_in(Cell* c, float x, float y, float z) {
    return cell::set(c, TYPE_POINT3D, std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(y),
                     std::bit_cast<uint32_t>(z));
}

namespace {

// x and z swap.
Cell* reverse(Cell* value, Cell*, Cell*) {
    std::swap(value->w1, value->w3);
    return value;
}

}  // namespace

void init() { point::register_kind(TYPE_POINT3D, "point3D!", reverse); }

}  // namespace zel::point3D
