// Arithmetic on integers and numbers (arith.h): the kernels out of line,
// and the codes an op! keeps for them.
#include "runtime/evaluator/arith.h"
#include <cmath>
#include "runtime/evaluator/interpreter.h"

namespace zel::arith {

namespace {
// The comparison each comparison native makes, in the order of their slots
// (equal, not-equal, strict-equal, lesser, greater, lesser-or-equal,
// greater-or-equal).
constexpr int32_t COMPARISONS[] = {COMP_EQUAL,   COMP_NOT_EQUAL,     COMP_STRICT_EQUAL,  COMP_LESSER,
                                   COMP_GREATER, COMP_LESSER_EQUAL, COMP_GREATER_EQUAL};

// The fast code of an operator's function: `fn_type` its type, `slot` its
// native or action slot.
int fast_code(uint32_t fn_type, uint32_t slot) {
    if (fn_type == TYPE_NATIVE) {
        uint32_t k = slot - natives::NATIVE_EQUAL;
        return k < std::size(COMPARISON_TRUTHS) ? FAST_COMPARE | static_cast<int>(COMPARISON_TRUTHS[k]) : FAST_NONE;
    }
    if (fn_type != TYPE_ACTION) return FAST_NONE;
    switch (slot) {
        case ACT_ADD: return FAST_ADD;
        case ACT_SUBTRACT: return FAST_SUB;
        case ACT_MULTIPLY: return FAST_MUL;
        default: return FAST_NONE;
    }
}

// The math code of the same: the action's MathOp plus one for add,
// subtract, multiply, divide and remainder, 0 for any other function.
uint32_t math_code(uint32_t fn_type, uint32_t slot) {
    if (fn_type != TYPE_ACTION) return 0;
    switch (slot) {
        case ACT_ADD: return OP_ADD + 1;
        case ACT_SUBTRACT: return OP_SUB + 1;
        case ACT_MULTIPLY: return OP_MUL + 1;
        case ACT_DIVIDE: return OP_DIV + 1;
        case ACT_REMAINDER: return OP_REM + 1;
        default: return 0;
    }
}
}  // namespace

uint32_t op_codes(const Cell* src) {
    uint32_t t = cell::type(src);
    bool integers = (t == TYPE_NATIVE || t == TYPE_ACTION) && interpreter::takes_integers(src);
    if (!integers) return 0;
    uint32_t fast = static_cast<uint32_t>(fast_code(t, src->w1));
    bool numbers = !(src->header & native::FLAG_FOREIGN_SPEC) && interpreter::takes_floats(src);
    uint32_t math = numbers ? math_code(t, src->w1) : 0;
    return op::FLAG_INTEGER_OPERANDS | fast << op::FAST_SHIFT | (numbers ? op::FLAG_NUMBER_OPERANDS : 0) |
           math << op::MATH_SHIFT;
}

bool divide_in_place(const Cell* op, Cell* left, int32_t a, int32_t b) {
    return quotient_in_place(op, left, a, b);
}

double float_remainder(double a, double b) {
    if (b * 0.0 == 0.0) return std::fmod(a, b);  // b is finite
    if (std::isnan(b) || !std::isfinite(a)) return std::nan("");
    return a;  // a finite left against an infinity
}

bool combine_numbers(const Cell* op, Cell* left) {
    Cell* right = left + 1;
    uint32_t tl = cell::type(left), tr = cell::type(right);
    if (!is_number(tl) || !is_number(tr)) return false;
    // The arithmetic of a float with a number first, the commonest here, by
    // the op!'s own math code (-1 unless its source is such an action of
    // its slot's own spec, taking numbers).
    int32_t math = op_math(op);
    if (math >= 0 && (tl == TYPE_FLOAT || tr == TYPE_FLOAT)) [[likely]] {
        // As float!'s kernel: the result a float!, the left cell's flags kept.
        float_::make_as(left, TYPE_FLOAT, float_math(math, number_as_double(left), number_as_double(right)));
        return true;
    }
    if (!(op->header & op::FLAG_NUMBER_OPERANDS)) return false;
    if (((op->header >> 16) & 0xFF) == TYPE_NATIVE) {
        uint32_t k = native::position(op) - natives::NATIVE_EQUAL;
        if (k >= std::size(COMPARISONS)) return false;
        // (Raises nothing: numbers always compare.)
        set_logic(left, actions::compare(left, right, COMPARISONS[k]));
        return true;
    }
    // Two integers: add, subtract and multiply are the integer operators'
    // own (combine_integers).
    return math >= OP_DIV && integer_quotient<true>(math == OP_REM, left, integer::get(left), integer::get(right));
}

}  // namespace zel::arith
