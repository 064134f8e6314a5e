// point2D!: a point of two 32-bit floats, written (x, y). It also takes the
// pair! arithmetic that needs fractions. The engine is point.cpp.
#include <bit>
#include <utility>
#include "runtime/actions.h"
#include "runtime/datatypes/number_common.h"
#include "runtime/datatypes/point.h"
#include "runtime/datatypes/row.h"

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

void init() {
    using number::math_action;
    using point::do_math;
    datatypes::empty_row()
        .set<ACT_MAKE>(point::make).set<ACT_TO>(point::make).set<ACT_RANDOM>(point::random)
        .set<ACT_FORM>(point::form).set<ACT_MOLD>(point::mold).set<ACT_EVAL_PATH>(point::eval_path)
        .set<ACT_COMPARE>(point::compare).set<ACT_ABSOLUTE>(point::absolute).set<ACT_NEGATE>(point::negate)
        .set<ACT_ROUND>(point::round).set<ACT_PICK>(point::pick).set<ACT_REVERSE>(reverse)
        .set<ACT_ADD>(math_action<do_math, OP_ADD>).set<ACT_SUBTRACT>(math_action<do_math, OP_SUB>)
        .set<ACT_MULTIPLY>(math_action<do_math, OP_MUL>).set<ACT_DIVIDE>(math_action<do_math, OP_DIV>)
        .set<ACT_REMAINDER>(math_action<do_math, OP_REM>)
        .register_as(TYPE_POINT2D, 0, "point2D!", datatype::NO_HOOKS);
}

}  // namespace zel::point2D
