// The natives that build pairs and points from numbers: as-pair,
// as-point2D and as-point3D.
#include <cmath>
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/point.h"
#include "runtime/natives/natives_list.h"
#include "runtime/natives/natives_support.h"

namespace zel::natives {

namespace {

// An integer! or float! argument as a double.
double number(const Cell* c) { return cell::type(c) == TYPE_INTEGER ? integer::get(c) : float_::get(c); }

// A pair coordinate: a float is truncated toward zero; one that no 32-bit
// integer holds (infinite, NaN or too large) is refused.
int32_t coordinate(const Cell* c) {
    if (cell::type(c) == TYPE_INTEGER) return integer::get(c);
    double d = float_::get(c);
    if (!integer::fits(d)) fire(ERR_SCRIPT, "invalid-arg", c);
    return static_cast<int32_t>(d);
}

void as_point(uint32_t type, int dims) {
    double v[3] = {0, 0, 0};
    for (int k = 0; k < dims; ++k) v[k] = number(arg(k));
    Cell p;
    result(point::make_in(&p, type, v));
}

}  // namespace

void as_pair_(const int32_t*) {
    Cell p;
    result(pair::make_in(&p, coordinate(arg(0)), coordinate(arg(1))));
}

void as_point2D_(const int32_t*) { as_point(TYPE_POINT2D, 2); }
void as_point3D_(const int32_t*) { as_point(TYPE_POINT3D, 3); }

}  // namespace zel::natives
