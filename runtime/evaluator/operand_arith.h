// The operators' arithmetic on the interpreter's hot paths: integer and
// number operands combined in place, parens of arithmetic alone, and the
// operators after a value or a call (the kernels: arith.h).
#pragma once
#include "runtime/evaluator/arith.h"
#include "runtime/evaluator/operands.h"

namespace zel::interpreter {

// The arithmetic kernels and the op! codes that pick them.
using namespace arith;

// The right operand of the operator at `cursor` when both its operands are
// integers: the cell after the operator, or the value of the word there;
// null otherwise. `left` is the left operand. `read` is the value of the
// word when one was looked up (null when none was), for apply_infix_read.
[[gnu::always_inline]] inline const Cell* integer_right_operand(const Cell* cursor, const Cell* end,
                                                                const Cell* left, const Cell*& read) {
    read = nullptr;
    if (cell::type(left) != TYPE_INTEGER) return nullptr;
    const Cell* r = cursor + 1;
    if (r >= end) return nullptr;
    // A literal integer, the commoner, is tested first.
    if (cell::type(r) == TYPE_INTEGER) return r;
    if (cell::type(r) != TYPE_WORD) return nullptr;
    r = lookup(r, stack::top);
    read = r;
    return r && cell::type(r) == TYPE_INTEGER ? r : nullptr;
}
[[gnu::always_inline]] inline const Cell* integer_right_operand(const Cell* cursor, const Cell* end,
                                                                const Cell* left) {
    const Cell* read;
    return integer_right_operand(cursor, end, left, read);
}

// The value of the expression at `cursor` into `out` when it is a literal or
// a word's plain value, and integer operators after it whose right operands
// are integers, words holding integers or calls of intrinsics (nothing in it
// can fail or run code): returns the cursor after it, or null for any other
// expression (`out` is then scratch).
[[gnu::always_inline]] inline Cell* plain_arithmetic(Cell* cursor, Cell* end, Cell* out) {
    const Cell* v = cursor < end ? plain_operand(cursor) : nullptr;
    if (!v) return nullptr;
    *out = *v;
    for (++cursor; cursor < end && cell::type(cursor) == TYPE_WORD;) {
        const Cell* op = lookup(cursor, stack::top);
        if (!op || cell::type(op) != TYPE_OP) break;
        int kind = fast_op_kind(op);
        const Cell* r = cursor + 1;
        if (!kind || cell::type(out) != TYPE_INTEGER || r >= end) return nullptr;
        if (cell::type(r) == TYPE_WORD) {
            r = lookup(r, stack::top);
            if (!r) return nullptr;
            if (is_intrinsic(r)) {
                Cell right;
                Cell* next = intrinsic_call(r, cursor + 2, end, &right);
                if (!next || cell::type(&right) != TYPE_INTEGER) return nullptr;
                combine_integers(kind, out, cell::get_int(out), cell::get_int(&right));
                cursor = next;
                continue;
            }
        }
        if (cell::type(r) != TYPE_INTEGER) return nullptr;
        combine_integers(kind, out, cell::get_int(out), cell::get_int(r));
        cursor += 2;
    }
    return cursor;
}

// An integer operator `op` at `cursor` after the integer `left` whose
// right operand is a call of intrinsic `v` (the value of the word after the
// operator): the call made by its intrinsic way into the cell above `left`
// and, its value an integer, the two combined in place, as for two
// integers. Returns the cursor after the call, or null (nothing changed that
// is seen: the cell above `left` is past the top) for any other case.
// (Out of line, its call marked unlikely: the operators' hot ways keep their
// code as it was.)
[[gnu::noinline]] inline Cell* intrinsic_infix(Cell* cursor, Cell* end, Cell* left, const Cell* op, const Cell* v) {
    int kind = fast_op_kind(op);
    Cell* right = left + 1;
    if (!kind || right >= stack::args_end) return nullptr;
    Cell* next = intrinsic_call(v, cursor + 2, end, right);
    if (!next || cell::type(right) != TYPE_INTEGER) return nullptr;
    combine_integers(kind, left, cell::get_int(left), cell::get_int(right));
    return next;
}

// Applies the operator `op` (the op! value of the word at `cursor`) to an
// integer left operand and a right operand that is an integer or a word
// holding one, in place; returns the cursor after the right operand, or
// null (nothing done) when the case is not this simple one. Untraced only.
// With `from`, the left operand is read there and the result written at
// `left` (nothing written when the case is not the simple one).
[[gnu::always_inline]] inline Cell* integer_infix(Cell* cursor, Cell* end, Cell* left, const Cell* op,
                                                  const Cell* from) {
    const Cell* r = integer_right_operand(cursor, end, from);
    if (!r) return nullptr;
    int kind = fast_op_kind(op);
    if (!kind) return nullptr;
    combine_integers(kind, left, cell::get_int(from), cell::get_int(r));
    return cursor + 2;
}
[[gnu::always_inline]] inline Cell* integer_infix(Cell* cursor, Cell* end, Cell* left, const Cell* op) {
    return integer_infix(cursor, end, left, op, left);
}
// The same, and a right operand that is a call of an intrinsic
// (intrinsic_infix); when it returns null, `read` is the value of its right
// operand word as it was looked up (null when none was: see
// integer_right_operand).
template <bool INTRINSIC = false>
[[gnu::always_inline]] inline Cell* integer_infix_read(Cell* cursor, Cell* end, Cell* left, const Cell* op,
                                                       const Cell*& read) {
    const Cell* r = integer_right_operand(cursor, end, left, read);
    if (!r) {
        if (INTRINSIC && read && is_intrinsic(read)) [[unlikely]] return intrinsic_infix(cursor, end, left, op, read);
        return nullptr;
    }
    int kind = fast_op_kind(op);
    if (!kind) {
        read = nullptr;
        return nullptr;
    }
    combine_integers(kind, left, cell::get_int(left), cell::get_int(r));
    return cursor + 2;
}

// The value, in `out`, of integer arithmetic alone from `head` to `tail`
// (`i // 10`, `n - 1 * 2`): an integer, or a word whose value is one, then
// operators that combine integers in place (combine_integers; divide and
// remainder by quotient_in_place), each before such an operand. `read`
// gives a word's value cell (null for none). Nothing in it can fail or run
// code: the walk would leave the same value. False for anything else. With
// CALLS, divide and remainder are made out of line (divide_in_place);
// without, nothing is called.
template <bool CALLS, class Read>
[[gnu::always_inline]] inline bool integer_arithmetic(const Cell* head, const Cell* tail, Read read, Cell* out) {
    if (head >= tail) return false;
    const Cell* a = cell::type(head) == TYPE_WORD ? read(head) : head;
    if (!a || cell::type(a) != TYPE_INTEGER) return false;
    *out = *a;
    for (const Cell* c = head + 1; c < tail; c += 2) {
        // (What an overflow, a quotient that is not whole or a comparison
        // left is no integer for the next operator.)
        if (cell::type(out) != TYPE_INTEGER) return false;
        const Cell* op = cell::type(c) == TYPE_WORD ? read(c) : nullptr;
        const Cell* r = c + 1;
        if (!op || cell::type(op) != TYPE_OP || r >= tail) return false;
        if (cell::type(r) == TYPE_WORD && !(r = read(r))) return false;
        if (cell::type(r) != TYPE_INTEGER) return false;
        int32_t b = cell::get_int(r);
        if (int kind = fast_op_kind(op)) combine_integers(kind, out, b);
        else if (!(CALLS ? divide_in_place(op, out, cell::get_int(out), b)
                         : quotient_in_place(op, out, cell::get_int(out), b)))
            return false;
    }
    return true;
}

// A paren (or a block) of more than one value, from `head` to `tail`, that
// is integer arithmetic alone: its value pushed with no code frame nor pin.
// False (nothing pushed) for any other, or a stack with no room.
[[gnu::always_inline]] inline bool integer_paren(const Cell* head, const Cell* tail) {
    if (head + 1 >= tail || stack::top >= stack::args_end) return false;
    Cell value;
    if (!integer_arithmetic<true>(head, tail, [](const Cell* w) { return bound_value(w); }, &value)) return false;
    *stack::top++ = value;
    return true;
}

// How deep number_paren reads parens within parens.
constexpr int NUMBER_PAREN_DEPTH = 4;
// The value, in `out`, of number arithmetic alone from `head` to `tail`: as
// integer_arithmetic, with floats among the operands, and parens of such
// arithmetic (at most DEPTH deep), each operator combining as its own
// function would (combine_number_with, none of whose ways raises: a case
// that would raise, or any other, gives false, nothing else changed). One
// value alone is its own value. (Each operand is read at one place, so
// that a paren's level is put in line once. The two outer levels are in
// line; deeper ones, rare, are calls.)
template <int DEPTH>
[[gnu::always_inline]] inline bool number_arithmetic(const Cell* head, const Cell* tail, Cell* out);
template <int DEPTH>
[[gnu::noinline]] bool number_arithmetic_call(const Cell* head, const Cell* tail, Cell* out) {
    return number_arithmetic<DEPTH>(head, tail, out);
}
// An operand of it at `c`: a number or a word whose value is one (`v` then
// points at it), or such a paren (its value in `scratch`, `v` at it).
template <int DEPTH>
[[gnu::always_inline]] inline bool number_operand(const Cell* c, Cell* scratch, const Cell*& v) {
    uint32_t t = cell::type(c);
    if (t == TYPE_WORD) {
        v = bound_value(c);
        return v && (cell::type(v) == TYPE_INTEGER || cell::type(v) == TYPE_FLOAT);
    }
    v = c;
    if (t == TYPE_INTEGER || t == TYPE_FLOAT) return true;
    if constexpr (DEPTH > 0) {
        if (t == TYPE_PAREN) {
            SeriesBuffer* b = node_table[series::node(c)];
            const Cell* head = b->head_cell() + series::index(c);
            v = scratch;
            if constexpr (DEPTH >= NUMBER_PAREN_DEPTH) return number_arithmetic<DEPTH - 1>(head, b->tail_cell(), scratch);
            else return number_arithmetic_call<DEPTH - 1>(head, b->tail_cell(), scratch);
        }
    }
    return false;
}
template <int DEPTH>
[[gnu::always_inline]] inline bool number_arithmetic(const Cell* head, const Cell* tail, Cell* out) {
    const Cell* op = nullptr;
    for (const Cell* c = head; c < tail; c += 2) {
        Cell scratch;
        const Cell* v;
        if (!number_operand<DEPTH>(c, &scratch, v)) return false;
        if (!op) *out = *v;
        else if (!combine_number_with(op, out, v)) return false;
        if (c + 1 >= tail) return true;
        op = cell::type(c + 1) == TYPE_WORD ? bound_value(c + 1) : nullptr;
        if (!op || cell::type(op) != TYPE_OP || c + 2 >= tail) return false;
    }
    return false;
}
// A paren of more than one value, from `head` to `tail`, that is number
// arithmetic alone: its value pushed with no code frame nor pin. False
// (nothing pushed) for any other, or a stack with no room.
[[gnu::noinline]] inline bool number_paren(const Cell* head, const Cell* tail) {
    if (head + 1 >= tail || stack::top >= stack::args_end) return false;
    Cell value;
    if (!number_arithmetic_call<NUMBER_PAREN_DEPTH>(head, tail, &value)) return false;
    *stack::top++ = value;
    return true;
}
// The same for the paren at `rc`, an operator's right operand after a
// number at `left`: its value written above it, with no frame for the
// operator nor a walk for the paren. False, nothing written, for any other
// paren, a stack with no room, or a pending signal (left to the paren's
// own way, which serves it at its end).
[[gnu::noinline]] inline bool number_paren_operand(const Cell* rc, Cell* left) {
    SeriesBuffer* buf = node_table[series::node(rc)];
    const Cell* head = buf->head_cell() + series::index(rc);
    const Cell* tail = buf->tail_cell();
    if (head + 1 >= tail || left + 1 >= stack::args_end || signalled()) return false;
    if (uint32_t t = cell::type(head); t != TYPE_FLOAT && t != TYPE_INTEGER) return false;
    Cell value;
    if (!number_arithmetic<NUMBER_PAREN_DEPTH>(head, tail, &value)) return false;
    left[1] = value;
    return true;
}

// Applies the operators that follow a left operand (as apply_infix), the
// simple integer ones in place here, for a caller that evaluates untraced.
// (Tracing cannot begin meanwhile: a traced run, and a function's own
// switch of it, begin and end within one call.) When an operand was
// evaluated, `end` becomes the code's end as the evaluation left it.
[[gnu::always_inline]] inline Cell* infix_from_plain(Cell* cursor, Cell*& end, const Cell* code, Cell* left, bool sub,
                                                     const Cell* op) {
    while (Cell* next = integer_infix(cursor, end, left, op)) {
        cursor = next;
        if (sub) stack::top = left + 1; else stack::set_last_keep(left);
        if (!(op = infix_follows(cursor, end))) return cursor;
    }
    cursor = apply_infix(cursor, end, code, left, sub, op);
    end = end_now(code, end);
    return cursor;
}
// The same for any caller, traced or not.
[[gnu::always_inline]] inline Cell* infix_from(Cell* cursor, Cell*& end, const Cell* code, Cell* left, bool sub,
                                               const Cell* op) {
    if (!tracing) return infix_from_plain(cursor, end, code, left, sub, op);
    cursor = apply_infix(cursor, end, code, left, sub, op);
    end = end_now(code, end);
    return cursor;
}

// The operators after a call (untraced) whose value lies at `start`, the
// code read on from `cursor`, the cursor the call returned. `seen` as for
// infix_after_eval.
[[gnu::always_inline]] inline Cell* operators_after_call(Cell* start, Cell* cursor, Cell* end, const Cell* code,
                                                         const Cell*& seen) {
    // The end of the code is tested before the pending code: no operator
    // can follow there, and every caller looks at the pending code itself
    // (so that one after the last expression of a block is told once).
    if (cursor >= end || pending) return cursor;
    if (const Cell* op = infix_after_eval(code, cursor, end, seen))
        cursor = infix_from_plain(cursor, end, code, start, true, op);
    return cursor;
}

}  // namespace zel::interpreter
