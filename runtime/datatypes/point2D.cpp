// point2D!: a point of two 32-bit floats, written (x, y). It also takes the
// pair! arithmetic that needs fractions. The engine is point.cpp.
#include <bit>
#include <utility>
#include "runtime/datatypes/point.h"

namespace zel::point2D {

Cell* make_in(Cell* c, float x, float y) {
    return cell::set(c, TYPE_POINT2D, std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(y), 0);
}

namespace {

// x and y swap.
Cell* reverse(Cell* value, Cell*, Cell*) {
    std::swap(value->w1, value->w2);
    return value;
}

}  // namespace

void init() { point::register_kind(TYPE_POINT2D, "point2D!", reverse); }

}  // namespace zel::point2D
