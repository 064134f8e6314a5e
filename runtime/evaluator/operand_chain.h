// The operand-chain reader: an operand, then operators each before an
// operand (`n + 1`, `i // 10`, `0 = (i // 10)`, `1 + pick counts k`),
// combined in place by the arithmetic kernels (arith.h) wherever nothing in
// the chain can fail or run code. Every front that combines operators'
// operands reads them here: one step after a value the caller holds
// (operator_step), or a whole chain into a cell (read_chain). What a reader
// takes is said by its HOW bits: the lookup policy (lookup.h), the
// operands it takes and how far parens nest (CHAIN_*). A rule of which
// operands combine in place changes here; a rule of how two of them combine
// changes in arith.h.
#pragma once
#include "runtime/evaluator/arith.h"
#include "runtime/evaluator/operands.h"

namespace zel::interpreter {

// The arithmetic kernels and the op! codes that pick them.
using namespace arith;

// What a chain takes, beside the lookup policy's bits (CHAIN_LOOKUP):
constexpr unsigned CHAIN_LOOKUP = LOOKUP_RUNNING_FIRST | LOOKUP_NEAR;
// Comparisons are tested before the other operators (a condition's
// commonest).
constexpr unsigned CHAIN_COMPARE_FIRST = 1u << 4;
// A right operand may be a call of an intrinsic (intrinsic_call) whose
// value is an integer.
constexpr unsigned CHAIN_INTRINSIC = 1u << 5;
// Divide and remainder of two integers are made in place where the kernel
// takes them, out of line (divide_in_place).
constexpr unsigned CHAIN_DIVIDE_CALL = 1u << 8;
// The first operand is any value taken as it is (plain_operand), not only
// an integer: an operator after it takes an integer only.
constexpr unsigned CHAIN_PLAIN_FIRST = 1u << 10;
// The chain makes up the code to its end (a paren's, a condition block's):
// anything else after an operand declines. Without, the chain ends at the
// first value after an operand that is no operator.
constexpr unsigned CHAIN_WHOLE = 1u << 11;

// The ways of the chains the fronts read.
// A paren or body of integer arithmetic alone (`(i // 10)`).
constexpr unsigned INTEGER_PAREN = CHAIN_WHOLE | CHAIN_DIVIDE_CALL;
// An argument's value taken as it is, integer operators after it whose
// right operands may be intrinsics' calls (`1 + pick counts k`).
constexpr unsigned PLAIN_ARITHMETIC = CHAIN_PLAIN_FIRST | CHAIN_INTRINSIC;
// The operators after an assignment's value: divide and remainder of two
// integers as well (`a: a * 171 // 30269`), out of line (divide_in_place),
// so that the code of the fast operators stays as small.
constexpr unsigned AFTER_VALUE = CHAIN_DIVIDE_CALL;
template <unsigned HOW, class Top>
[[gnu::always_inline]] inline Cell* read_chain(Cell* c, Cell* end, Cell* out, const Top& top);

// The value of a call of intrinsic `fn` whose arguments start at `c`, into
// `out`, when it is an integer: the cursor after the call, else null.
[[gnu::always_inline]] inline Cell* intrinsic_integer(const Cell* fn, Cell* c, Cell* end, Cell* out) {
    Cell* next = intrinsic_call(fn, c, end, out);
    return next && cell::type(out) == TYPE_INTEGER ? next : nullptr;
}

// An operand of a chain at `c` (before `end`, a right operand or, without
// CHAIN_PLAIN_FIRST, the first): its value's cell in `v` (`c` itself, a
// word's value cell, or `scratch` holding an intrinsic call's value), and
// the cursor after it returned; null for an operand the chain does not
// take. `read` is set to the value of a word looked up (left alone for any
// other operand), `far` as for lookup.
template <unsigned HOW, class Top>
[[gnu::always_inline]] inline Cell* chain_operand(Cell* c, Cell* end, Cell* scratch, const Cell*& v, const Top& top,
                                                  const Cell*& read, bool& far) {
    uint32_t t = cell::type(c);
    v = c;
    // (The commoner operand, a literal integer, is tested first.)
    if (t == TYPE_INTEGER) return c + 1;
    if (t == TYPE_WORD) {
        const Cell* w = lookup<HOW & CHAIN_LOOKUP>(c, top, far);
        read = v = w;
        if (!w) return nullptr;
        uint32_t wt = cell::type(w);
        if (wt == TYPE_INTEGER) return c + 1;
        if constexpr ((HOW & CHAIN_INTRINSIC) != 0) {
            if (is_intrinsic(w)) [[unlikely]] {
                v = scratch;
                return intrinsic_integer(w, c + 1, end, scratch);
            }
        }
        return nullptr;
    }
    return nullptr;
}

// Combines `out` (whose value was read at `from`) with the right operand
// at `r` by op! `op` (fast code `kind`), as its own function would; false,
// nothing written, where the chain leaves the operator to that function.
template <unsigned HOW>
[[gnu::always_inline]] inline bool chain_combine(const Cell* op, int kind, Cell* out, const Cell* from,
                                                 const Cell* r) {
    if ((HOW & CHAIN_COMPARE_FIRST) != 0 && kind >= FAST_COMPARE) {
        compare_integers(kind, out, cell::get_int(from), cell::get_int(r));
        return true;
    }
    if (kind) [[likely]] {
        combine_integers(kind, out, from, cell::get_int(r));
        return true;
    }
    if constexpr ((HOW & CHAIN_DIVIDE_CALL) != 0)
        return divide_in_place(op, out, cell::get_int(from), cell::get_int(r));
    return false;
}

// Whether an integer chain can combine by op! `op` (fast code `kind`):
// tested before its right operand is read.
template <unsigned HOW>
[[gnu::always_inline]] inline bool chain_takes(int kind) {
    return kind || (HOW & CHAIN_DIVIDE_CALL) != 0;
}

// A chain's operator whose right operand is a call of intrinsic `fn` (the
// value of the word after the operator), as operator_step takes it. (Out
// of line, its call marked unlikely: the operators' hot ways keep their
// code.)
template <unsigned HOW>
[[gnu::noinline]] Cell* intrinsic_step(Cell* cursor, Cell* end, Cell* left, const Cell* op, const Cell* from,
                                       const Cell* fn) {
    int kind = fast_op_kind(op);
    if (!chain_takes<HOW>(kind)) return nullptr;
    Cell right;
    Cell* next = intrinsic_integer(fn, cursor + 2, end, &right);
    return next && chain_combine<HOW>(op, kind, left, from, &right) ? next : nullptr;
}

// One operator of a chain: `op`, the op! value of the word at `cursor`,
// after the value read at `from` (an integer, else nothing is done), its
// result written at `left` (`from` itself, or where the caller keeps the
// value). Returns the cursor after the right operand, or null with nothing
// written when the right operand or the operator is not one the chain
// takes: `read` is then the value of the right operand's word when one was
// looked up (null when none was, or the operator has no fast code), so
// that the operator's general way need not look it up again. `top` is the
// lookups' top of the stack, `far` as for lookup.
template <unsigned HOW = 0, class Top>
[[gnu::always_inline]] inline Cell* operator_step(Cell* cursor, Cell* end, Cell* left, const Cell* op,
                                                  const Cell* from, const Top& top, const Cell*& read, bool& far) {
    constexpr unsigned IN_LINE = HOW & ~CHAIN_INTRINSIC;
    read = nullptr;
    if (cell::type(from) != TYPE_INTEGER) return nullptr;
    Cell* r = cursor + 1;
    if (r >= end) return nullptr;
    Cell scratch;
    const Cell* v;
    Cell* next = chain_operand<IN_LINE>(r, end, &scratch, v, top, read, far);
    if (!next) {
        if constexpr ((HOW & CHAIN_INTRINSIC) != 0) {
            if (read && is_intrinsic(read)) [[unlikely]]
                return intrinsic_step<IN_LINE>(cursor, end, left, op, from, read);
        }
        return nullptr;
    }
    int kind = fast_op_kind(op);
    if (!chain_takes<HOW>(kind) || !chain_combine<HOW>(op, kind, left, from, v)) {
        read = nullptr;
        return nullptr;
    }
    return next;
}
template <unsigned HOW = 0>
[[gnu::always_inline]] inline Cell* operator_step(Cell* cursor, Cell* end, Cell* left, const Cell* op,
                                                  const Cell*& read) {
    bool far;
    return operator_step<HOW>(cursor, end, left, op, left, stack::top, read, far);
}
template <unsigned HOW = 0>
[[gnu::always_inline]] inline Cell* operator_step(Cell* cursor, Cell* end, Cell* left, const Cell* op) {
    const Cell* read;
    return operator_step<HOW>(cursor, end, left, op, read);
}

// A whole chain from `c` to at most `end` into `out`: its first operand,
// then each operator and its right operand combined. Returns the cursor
// after the chain, or null (`out` is then scratch) where an operand or an
// operator is not one the chain takes, or, with CHAIN_WHOLE, the chain
// does not reach `end`. One operand alone is its own value. (Each operand
// is read at one place, so that a paren's level is put in line once.)
template <unsigned HOW, class Top>
[[gnu::always_inline]] inline Cell* read_chain(Cell* c, Cell* end, Cell* out, const Top& top) {
    constexpr bool WHOLE = (HOW & CHAIN_WHOLE) != 0;
    bool far;
    const Cell* read;
    const Cell* op = nullptr;
    int kind = 0;
    if (c >= end) return nullptr;
    if constexpr ((HOW & CHAIN_PLAIN_FIRST) != 0) {
        const Cell* v = plain_operand(c);
        if (!v) return nullptr;
        *out = *v;
        ++c;
    }
    for (;;) {
        if ((HOW & CHAIN_PLAIN_FIRST) == 0 || op) {
            Cell scratch;
            const Cell* v;
            Cell* next = chain_operand<HOW>(c, end, &scratch, v, top, read, far);
            if (!next) return nullptr;
            if (!op) *out = *v;
            else if (!chain_combine<HOW>(op, kind, out, out, v)) return nullptr;
            c = next;
        }
        if (c >= end) return c;
        op = cell::type(c) == TYPE_WORD ? lookup<HOW & CHAIN_LOOKUP>(c, top, far) : nullptr;
        if (!op || cell::type(op) != TYPE_OP) return WHOLE ? nullptr : c;
        if (++c >= end) return nullptr;
        // (What an overflow, a quotient that is not whole or a comparison
        // left is no integer for the next operator.)
        kind = fast_op_kind(op);
        if (!chain_takes<HOW>(kind) || cell::type(out) != TYPE_INTEGER) return nullptr;
    }
}
template <unsigned HOW>
[[gnu::always_inline]] inline Cell* read_chain(Cell* c, Cell* end, Cell* out) {
    return read_chain<HOW>(c, end, out, stack::top);
}

// A paren (or a block) of more than one value, from `head` to `tail`, that
// is integer arithmetic alone: its value pushed with no code frame nor pin.
// False (nothing pushed) for any other, or a stack with no room.
[[gnu::always_inline]] inline bool integer_paren(const Cell* head, const Cell* tail) {
    if (head + 1 >= tail || stack::top >= stack::args_end) return false;
    Cell value;
    if (!read_chain<INTEGER_PAREN>(const_cast<Cell*>(head), const_cast<Cell*>(tail), &value)) return false;
    *stack::top++ = value;
    return true;
}

}  // namespace zel::interpreter
