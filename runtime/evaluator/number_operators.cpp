// Operators on two numbers combined in place, without a call of the
// operator's function: what that function would leave, done here.
#include <cmath>
#include "runtime/actions.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/native.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/evaluator/natives.h"
#include "runtime/evaluator/values.h"

namespace zel::interpreter {

namespace {
// The comparison each comparison native makes, in the order of their slots
// (equal, not-equal, strict-equal, lesser, greater, lesser-or-equal,
// greater-or-equal).
constexpr int32_t COMPARISONS[] = {COMP_EQUAL,   COMP_NOT_EQUAL,     COMP_STRICT_EQUAL,  COMP_LESSER,
                                   COMP_GREATER, COMP_LESSER_EQUAL, COMP_GREATER_EQUAL};

bool is_number(uint32_t t) { return t == TYPE_INTEGER || t == TYPE_FLOAT; }

}  // namespace

bool divide_in_place(const Cell* op, Cell* left, int32_t a, int32_t b) {
    return quotient_in_place(op, left, a, b);
}

bool combine_numbers(const Cell* op, Cell* left) {
    Cell* right = left + 1;
    uint32_t tl = cell::type(left), tr = cell::type(right);
    if (!is_number(tl) || !is_number(tr)) return false;
    // The arithmetic of a float with a number first, the commonest here, by
    // the op!'s own math code (0 unless its source is such an action of its
    // slot's own spec, taking numbers).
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
    return math >= OP_DIV && integer_quotient(math == OP_REM, left, integer::get(left), integer::get(right));
}

}  // namespace zel::interpreter
