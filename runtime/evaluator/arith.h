// Arithmetic on integers and numbers: the one place each rule of add,
// subtract, multiply, divide, remainder and the comparisons is written.
// integer!'s and float!'s math actions call these kernels (and raise where
// they decline); the interpreter calls them in place of the operator's
// function where an operator's operands are two numbers. Every kernel
// declines (answers false, writes nothing) where the action would raise.
// An op! keeps in its header the codes that pick its kernel (op_codes).
#pragma once
#include <cstdint>
#include <iterator>

#include "runtime/actions.h"
#include "runtime/cell.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/native.h"
#include "runtime/natives/natives.h"

namespace zel::arith {

// Operators whose two integer operands are combined in place, without a
// call: add, subtract, multiply and the comparisons, each with its own code
// so that one switch combines them. FAST_NONE for any other function.
// (Divide and remainder, which may raise, have none: see quotient_in_place.)
// A comparison's code is FAST_COMPARE with, in bits 0 to 2, the outcomes of
// comparing a with b (less, equal, greater) that make it true: its truth is
// read from its code itself, with no table to decode it by. Add, subtract
// and multiply are their MathOp plus one.
enum FastOp {
    FAST_NONE,
    FAST_ADD,
    FAST_SUB,
    FAST_MUL,
    FAST_COMPARE = 8,
};
static_assert(FAST_ADD == OP_ADD + 1 && FAST_MUL == OP_MUL + 1, "a fast code is its MathOp plus one");
// The outcomes that make each comparison native true, in the order of their
// slots (equal, not-equal, strict-equal, lesser, greater, lesser-or-equal,
// greater-or-equal).
constexpr uint32_t COMPARISON_TRUTHS[] = {0b010, 0b101, 0b010, 0b001, 0b100, 0b011, 0b110};
static_assert(natives::NATIVE_GREATER_EQUAL - natives::NATIVE_EQUAL + 1 == std::size(COMPARISON_TRUTHS),
              "a comparison's truths follow its native's slot");

// The header bits of an op! made from `src` (a native, action, function or
// routine): FLAG_INTEGER_OPERANDS and its fast code when its spec takes
// integers for both operands, FLAG_NUMBER_OPERANDS and its math code when
// its own spec takes floats too.
uint32_t op_codes(const Cell* src);

// The fast code an op! keeps in its header: none unless its source's spec
// takes integers for both operands.
inline int fast_op_kind(const Cell* op) { return static_cast<int>((op->header & op::FAST_MASK) >> op::FAST_SHIFT); }
static_assert((FAST_COMPARE | 7) <= 15, "a fast code fits the op! header");
// The MathOp an op! keeps in its header (its math code less one), -1 for
// none: add to remainder, for an action of its slot's own spec.
inline int32_t op_math(const Cell* op) { return static_cast<int32_t>((op->header & op::MATH_MASK) >> op::MATH_SHIFT) - 1; }
static_assert(OP_REM + 1 <= 7, "a math code fits the op! header");

// ---- integers

// A result written into a cell: with KEEP, its flags kept (an action's
// result slot, as integer!'s and float!'s cells are made); without, the
// whole cell written in one go (the interpreter's cells).
template <bool KEEP>
[[gnu::always_inline]] inline void put_integer(Cell* out, int32_t r) {
    if (KEEP) integer::make_in(out, r); else set_integer(out, r);
}
template <bool KEEP>
[[gnu::always_inline]] inline void put_float(Cell* out, double d) {
    if (KEEP) float_::make_as(out, TYPE_FLOAT, d); else set_float(out, d);
}

// Add, subtract or multiply (`math`, OP_ADD to OP_MUL) of two integers:
// true for an overflow, else the result in `r`.
[[gnu::always_inline]] inline bool sum_overflows(int32_t math, int32_t a, int32_t b, int32_t& r) {
    return math == OP_ADD   ? __builtin_add_overflow(a, b, &r)
           : math == OP_SUB ? __builtin_sub_overflow(a, b, &r)
                            : __builtin_mul_overflow(a, b, &r);
}
// The result of an overflow: the exact value, which 64 bits hold, as a
// float!'s.
inline double overflowed_sum(int32_t math, int64_t a, int64_t b) {
    return static_cast<double>(math == OP_ADD ? a + b : math == OP_SUB ? a - b : a * b);
}
// The two as a cell.
template <bool KEEP = false>
[[gnu::always_inline]] inline void integer_sum(int32_t math, Cell* out, int32_t a, int32_t b) {
    int32_t r;
    if (!sum_overflows(math, a, b, r)) [[likely]] put_integer<KEEP>(out, r);
    else put_float<KEEP>(out, overflowed_sum(math, a, b));
}
// Divide, or the remainder (`remainder`), of two integers: a quotient that
// is not whole is a float!. False, nothing written, where the action
// raises: a divisor of 0 (zero-divide), the least integer by -1 (overflow).
template <bool KEEP = false>
[[gnu::always_inline]] inline bool integer_quotient(bool remainder, Cell* out, int32_t a, int32_t b) {
    if (b == 0 || (a == integer::MIN && b == -1)) return false;
    if (remainder) put_integer<KEEP>(out, a % b);
    else if (a % b != 0) put_float<KEEP>(out, double(a) / double(b));
    else put_integer<KEEP>(out, a / b);
    return true;
}
// The integer kernel: `math` (OP_ADD to OP_REM) of a and b into `out`, as
// integer!'s action leaves it; false where the action raises.
template <bool KEEP = false>
[[gnu::always_inline]] inline bool integer_math(int32_t math, Cell* out, int32_t a, int32_t b) {
    if (math <= OP_MUL) {
        integer_sum<KEEP>(math, out, a, b);
        return true;
    }
    return integer_quotient<KEEP>(math == OP_REM, out, a, b);
}

// The truth of comparison `kind` (FAST_COMPARE and after) between a and b;
// compare_integers sets `out` to it.
inline bool comparison_holds(int kind, int64_t a, int64_t b) {
    // The outcome's bit, made without a shift by a register (which would
    // tie the code's register down): 1, 2 or 4.
    uint32_t outcome = 1 + static_cast<uint32_t>(a >= b) + 2 * static_cast<uint32_t>(a > b);
    return (static_cast<uint32_t>(kind) & outcome) != 0;
}
inline void compare_integers(int kind, Cell* out, int64_t a, int64_t b) {
    set_logic(out, comparison_holds(kind, a, b));
}

// An integer result at `out` of an operator whose left operand is the
// integer at `from`: as integer!'s action leaves it, the left cell with the
// result for its value, so that its flags (the new-line marker) stay on
// the result. With IN_PLACE, `out` is `from`: only the value is written.
template <bool IN_PLACE>
[[gnu::always_inline]] inline void integer_from(Cell* out, const Cell* from, int32_t r) {
    uint64_t payload = static_cast<uint32_t>(r);
    if (!IN_PLACE) {
        uint64_t low;
        std::memcpy(&low, from, sizeof low);
        std::memcpy(out, &low, sizeof low);
    }
    std::memcpy(&out->w2, &payload, sizeof payload);
}
// The same for a sum that overflowed into a float!, the flags kept too.
inline void overflow_from(Cell* out, const Cell* from, double d) {
    out->header = from->header;
    float_::make_as(out, TYPE_FLOAT, d);
}

// Add, subtract or multiply (MATH) of a, the integer at `from`, and b.
template <bool IN_PLACE, int32_t MATH>
[[gnu::always_inline]] inline void integer_sum_from(Cell* out, const Cell* from, int32_t a, int32_t b) {
    int32_t r;
    if (!sum_overflows(MATH, a, b, r)) [[likely]] integer_from<IN_PLACE>(out, from, r);
    else overflow_from(out, from, overflowed_sum(MATH, a, b));
}
// Combines two integers by the operator's fast code (never FAST_NONE), the
// left one at `from` (which may be elsewhere), into `out` as the
// operator's function leaves it. Add and subtract, the commonest, are
// tested first, and a comparison reads its truth from its own code: both
// cheaper than a jump through a table of cases. (Always in line: the
// argument fetch's two one-argument ways would leave it out of line, a call
// per operator.)
template <bool IN_PLACE = false>
[[gnu::always_inline]] inline void combine_integers(int kind, Cell* out, const Cell* from, int32_t b) {
    int32_t a = cell::get_int(from);
    // Each branch hands the kernel a constant operation, so its overflow
    // rule is the only one and the test stays one instruction.
    if (kind == FAST_ADD) integer_sum_from<IN_PLACE, OP_ADD>(out, from, a, b);
    else if (kind == FAST_SUB) integer_sum_from<IN_PLACE, OP_SUB>(out, from, a, b);
    else if (kind == FAST_MUL) integer_sum_from<IN_PLACE, OP_MUL>(out, from, a, b);
    else compare_integers(kind, out, a, b);
}
// The same in place: the left operand at `left`.
[[gnu::always_inline]] inline void combine_integers(int kind, Cell* left, int32_t b) {
    combine_integers<true>(kind, left, left, b);
}
// The integer result of add, subtract or multiply (`kind`) of a and b in
// `r`; false for another operator or an overflow (combine_integers then).
[[gnu::always_inline]] inline bool integer_result(int kind, int32_t a, int32_t b, int32_t& r) {
    if (kind == FAST_ADD) return !sum_overflows(OP_ADD, a, b, r);
    if (kind == FAST_SUB) return !sum_overflows(OP_SUB, a, b, r);
    if (kind == FAST_MUL) return !sum_overflows(OP_MUL, a, b, r);
    return false;
}

// For an operator with no fast code: when it is integer!'s divide or
// remainder (an op! of the action's own spec), combines integers a and b
// into `left` by it (integer_quotient) and returns true; false (nothing
// written) for any other operator, and where the kernel declines: the
// operator's own function then raises in its frame.
[[gnu::always_inline]] inline bool quotient_in_place(const Cell* op, Cell* left, int32_t a, int32_t b) {
    int32_t math = op_math(op);
    if (math < OP_DIV) return false;
    return integer_quotient<true>(math == OP_REM, left, a, b);
}
// The same out of line, for callers whose fast operators' ways do without
// its tests.
[[gnu::noinline]] bool divide_in_place(const Cell* op, Cell* left, int32_t a, int32_t b);

// ---- numbers (integer! and float!)

inline bool is_number(uint32_t t) { return t == TYPE_INTEGER || t == TYPE_FLOAT; }
// A number's value (an integer! or a float!) as a double.
inline double number_as_double(const Cell* c) {
    return cell::type(c) == TYPE_INTEGER ? double(cell::get_int(c)) : cell::get_float(c);
}
// The remainder of two doubles, as float!'s: fmod, with a finite left
// operand kept against an infinity and NaN where either is not a number.
double float_remainder(double a, double b);
// The float kernel: `math` (OP_ADD to OP_REM) of two doubles, its four
// plain operations in line.
inline double float_math(int32_t math, double a, double b) {
    return math == OP_ADD   ? a + b
           : math == OP_SUB ? a - b
           : math == OP_MUL ? a * b
           : math == OP_DIV ? a / b
                            : float_remainder(a, b);
}

// The number kernel: `math` (OP_ADD to OP_REM) of two numbers at `a` and
// `b` into `out`, as integer!'s or float!'s action leaves it (two integers
// by integer_math; a float with a number a float!, by float_math). False,
// nothing written, where the action raises or for values that are not two
// numbers.
template <bool KEEP = false>
[[gnu::always_inline]] inline bool number_math(int32_t math, Cell* out, const Cell* a, const Cell* b) {
    uint32_t ta = cell::type(a), tb = cell::type(b);
    if (!is_number(ta) || !is_number(tb)) return false;
    if (ta == TYPE_INTEGER && tb == TYPE_INTEGER) return integer_math<KEEP>(math, out, cell::get_int(a), cell::get_int(b));
    float_::make_as(out, TYPE_FLOAT, float_math(math, number_as_double(a), number_as_double(b)));
    return true;
}

// Combines the two numbers at `left` and after it into `left` by op! `op`,
// as its own function would: a float with a number by its math code, a
// comparison of numbers, divide and remainder of integers. False (nothing
// changed) for anything else, where the operator would raise, and for an
// operator with none of these ways.
bool combine_numbers(const Cell* op, Cell* left);

// Combines the value in `out` with the one at `r` into `out` by op! `op`,
// as its own function would: two integers by its fast code
// (combine_integers), a float with a number by its math code, anything else
// by combine_numbers. False, `out` unchanged, where that declines (a case
// that would raise, a value that is no number).
[[gnu::always_inline]] inline bool combine_number_with(const Cell* op, Cell* out, const Cell* r) {
    static_assert(TYPE_FLOAT == TYPE_INTEGER + 1, "the two numbers are next to each other");
    uint32_t tl = cell::type(out), tr = cell::type(r);
    // (Both numbers; a comparison's logic! is none, and goes to
    // combine_numbers, which declines it.)
    if (((tl - TYPE_INTEGER) | (tr - TYPE_INTEGER)) <= 1) {
        if (tl + tr == 2 * TYPE_INTEGER) {
            if (int kind = fast_op_kind(op)) {
                combine_integers(kind, out, cell::get_int(r));
                return true;
            }
        } else if (int32_t math = op_math(op); math >= 0 && math <= OP_DIV) {
            float_::make_as(out, TYPE_FLOAT, float_math(math, number_as_double(out), number_as_double(r)));
            return true;
        }
    }
    // The two operands side by side, as the operators' kernels take them.
    Cell pair[2] = {*out, *r};
    if (!combine_numbers(op, pair)) return false;
    *out = pair[0];
    return true;
}

}  // namespace zel::arith
