// Reading word values on the interpreter's hot paths (their lookup: lookup.h).
#pragma once
#include <iterator>
#include <emmintrin.h>

#include "runtime/actions.h"
#include "runtime/actions_stack.h"
#include "runtime/cell.h"
#include "runtime/signals.h"
#include "runtime/evaluator/arith.h"
#include "runtime/evaluator/call_flags.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/evaluator/lookup.h"
#include "runtime/natives/natives.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/native.h"
#include "runtime/datatypes/series.h"
#include "runtime/memory/memory.h"
#include "runtime/stack.h"

namespace zel::interpreter {

// The arithmetic kernels and the op! codes that pick them.
using namespace arith;

// The value cell of a word; the general lookup (with its errors) when the
// word is not bound to a context with values.
inline Cell* word_value(const Cell* w) {
    Cell* v = bound_value(w);
    return v ? v : context::get(w);
}

// The op! value a word refers to, or null. Raises nothing. (Always in
// line: it is read after every value, and GCC's budget would otherwise
// leave it out of line in the larger callers.)
// With `seen`, the value read is also given there when it is no operator
// (`seen` is left alone when the cell is no word): a caller that evaluates
// the word next, with no code run meanwhile, need not look it up again.
[[gnu::always_inline]] inline const Cell* infix_op(const Cell* w, const Cell*& seen) {
    if (cell::type(w) != TYPE_WORD) return nullptr;
    const Cell* v = bound_value(w);
    if (v && cell::type(v) == TYPE_OP) return v;
    seen = v;
    return nullptr;
}
[[gnu::always_inline]] inline const Cell* infix_op(const Cell* w) {
    const Cell* seen;
    return infix_op(w, seen);
}

// The op! value of the operator word at `cursor` (before `end`), or null.
[[gnu::always_inline]] inline const Cell* infix_follows(const Cell* cursor, const Cell* end) {
    return cursor < end ? infix_op(cursor) : nullptr;
}

// Where the code ends now, after an evaluation that may have changed it:
// never beyond `end`, the end it had when read. Values removed meanwhile
// are not read (the cells past the tail are stale copies); values added
// wait for the next run. Code whose series has moved to a new buffer goes
// on reading the old one, which keeps its values, up to `end`.
// block_end_now is for code known to be a block (code_block): its type
// cannot change meanwhile, `code` being a copy (see apply_infix).
inline Cell* block_end_now(const Cell* code, Cell* end) {
    SeriesBuffer* b = node_table[series::node(code)];
    Cell* tail = b->tail_cell();
    if (tail >= end || end > reinterpret_cast<Cell*>(b->end_ptr())) return end;
    return tail;
}
inline bool code_block(const Cell* code) { return code && series::any_block(cell::type(code)); }
inline Cell* end_now(const Cell* code, Cell* end) { return code_block(code) ? block_end_now(code, end) : end; }
// The operator after a value just evaluated: the evaluation may have
// removed it from the code. (The cell is read before the end is: it stays
// in the pinned buffer either way, and a word that is no operator ends the
// expression whether or not it was removed.)
// `seen` as for infix_op. With BLOCK, `code` is known to be a block.
template <bool BLOCK = false>
[[gnu::always_inline]] inline const Cell* infix_after_eval(const Cell* code, const Cell* cursor, Cell*& end,
                                                           const Cell*& seen) {
    const Cell* op = cursor < end ? infix_op(cursor, seen) : nullptr;
    if (!op) return nullptr;
    end = BLOCK ? block_end_now(code, end) : end_now(code, end);
    return cursor < end ? op : nullptr;
}
template <bool BLOCK = false>
inline const Cell* infix_after_eval(const Cell* code, const Cell* cursor, Cell*& end) {
    const Cell* seen;
    return infix_after_eval<BLOCK>(code, cursor, end, seen);
}

constexpr uint64_t type_bit(uint32_t t) { return uint64_t{1} << t; }
// The datatypes whose values are called when code meets them.
constexpr uint64_t CALLABLE_TYPES =
    type_bit(TYPE_NATIVE) | type_bit(TYPE_ACTION) | type_bit(TYPE_FUNCTION) | type_bit(TYPE_ROUTINE);
// The datatypes whose values evaluate to something else than themselves.
constexpr uint64_t ACTIVE_TYPES = CALLABLE_TYPES | type_bit(TYPE_PAREN) | type_bit(TYPE_SET_WORD) |
                                  type_bit(TYPE_SET_PATH) | type_bit(TYPE_GET_WORD) | type_bit(TYPE_LIT_WORD) |
                                  type_bit(TYPE_WORD) | type_bit(TYPE_PATH) | type_bit(TYPE_GET_PATH) |
                                  type_bit(TYPE_LIT_PATH) | type_bit(TYPE_OP) | type_bit(TYPE_ISSUE);
// A word's values that are simply taken: not unset, not a function, not an
// operator. (A datatype is taken as it is, as the general way takes it: a
// word such as integer! is an argument pushed with no evaluation step.)
constexpr uint64_t NOT_PLAIN_TYPES = CALLABLE_TYPES | type_bit(TYPE_NULL) | type_bit(TYPE_UNSET) | type_bit(TYPE_OP);
static_assert(TYPE_EVENT < 64, "the type masks hold every datatype");

// Values that evaluate to themselves.
inline bool is_literal(uint32_t t) { return t >= 64 || !((ACTIVE_TYPES >> t) & 1); }

// Sets a word's value. A word of a function or the global context is
// written in place; objects (whose fields may be watched) and unbound words
// take the general path.
void set_word_slow(Cell* w, const Cell* v);
// The cell set_word writes a word's value to in place, or null when the
// word takes the general path.
inline Cell* slot_to_set(const Cell* w) {
    Cell* slot = bound_value(w);
    if (slot && (context::reads_global_slot(word::context(w)) ||
                 context::kind_of(node_table[word::context(w)]->head_cell()) != context::KIND_OBJECT))
        return slot;
    return nullptr;
}
// The cell slot_to_set gives, kept for a loop's steps in `kept` (see
// KeptSlot); false where there is none, or the word's context keeps its
// values in a block (an object's: its fields may be watched).
inline bool keep_slot(const Cell* w, KeptSlot& kept) {
    Cell* slot = slot_to_set(w);
    if (!slot) return false;
    Node ctx = word::context(w);
    if (context::reads_global_slot(ctx)) kept.base = &memory::watched_cells;
    else if (context::stack_held(context::context_cell(ctx))) kept.base = &stack::bottom;
    else return false;
    kept.offset = static_cast<uint64_t>(reinterpret_cast<char*>(slot) - reinterpret_cast<char*>(*kept.base));
    return true;
}
inline void set_word(Cell* w, const Cell* v) {
    if (Cell* slot = slot_to_set(w)) *slot = *v; else set_word_slow(w, v);
}

// The values a word or path calls when it meets them.
inline bool is_callable(uint32_t t) { return t < 64 && ((CALLABLE_TYPES >> t) & 1); }

// A word's value that is simply taken: not unset, not a function, not an operator.
inline bool is_plain_value(uint32_t t) { return t >= 64 || !((NOT_PLAIN_TYPES >> t) & 1); }

// The value of an operand that needs no evaluation step (a literal, or a
// bound word whose value is plain), or null when the operand must go
// through eval_expression. Untraced only.
// (A word, the commoner, is tested first.)
[[gnu::always_inline]] inline const Cell* plain_operand(const Cell* cursor) {
    uint32_t t = cell::type(cursor);
    if (t == TYPE_WORD) {
        const Cell* v = bound_value(cursor);
        return v && is_plain_value(cell::type(v)) ? v : nullptr;
    }
    return is_literal(t) ? cursor : nullptr;
}

// Pushes the value of such an operand and returns true; false (nothing
// pushed) when the operand must go through eval_expression.
[[gnu::always_inline]] inline bool push_simple(const Cell* cursor) {
    uint32_t t = cell::type(cursor);
    if (is_literal(t)) {
        stack::push(cursor);
        return true;
    }
    if (t != TYPE_WORD) return false;
    const Cell* v = bound_value(cursor);
    if (!v || !is_plain_value(cell::type(v))) return false;
    stack::push(v);
    return true;
}

// An integer cell made in one register, to be stored whole: a cell stored
// in parts and soon copied whole makes the copy's load wait until the parts
// reach the cache.
inline __m128i whole_integer(int32_t i) {
    return _mm_set_epi64x(static_cast<long long>(static_cast<uint32_t>(i)), TYPE_INTEGER);
}
inline void store_whole(Cell* c, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(c), v); }
// A plain call of an action flagged FLAG_INTRINSIC whose arguments are all
// taken as they are (`pick counts k`, `to integer! c`): its intrinsic way
// reads them where they lie and writes the result, with no frame marked,
// nothing pushed and no entry looked up. Nothing it does can fail or run
// code, so no frame could be seen meanwhile. Any other shape (an argument
// to evaluate, an operator after the last one, a case the intrinsic leaves
// to the entry) takes the call's usual way, with nothing changed.
//
// intrinsic_call calls intrinsic action `fn` (flagged FLAG_INTRINSIC) whose
// arguments start at `cursor`, writing its result into `out` (a cell at or above the
// stack's top, which the caller has made sure is within the stack). Returns
// the cursor after the arguments, or null when the call is left to its
// usual way (`out` unchanged then).
[[gnu::always_inline]] inline Cell* intrinsic_call(const Cell* fn, Cell* cursor, Cell* end, Cell* out) {
    constexpr uint32_t n = actions::INTRINSIC_ARGS;
    Cell* after = cursor + n;
    if (after > end) return nullptr;
    // An operator after the last argument would apply to it. (One after any
    // other would sit where the next argument is, which is taken as it is:
    // no operator is.)
    if (after < end && cell::type(after) == TYPE_WORD) {
        const Cell* next = lookup(after, stack::top);
        if (next && cell::type(next) == TYPE_OP) return nullptr;
    }
    const Cell* args[n];
#pragma GCC unroll 2
    for (uint32_t i = 0; i < n; ++i)
        if (!(args[i] = plain_operand(cursor + i))) return nullptr;
    return actions::intrinsics[native::position(fn) - 1](args, out) ? after : nullptr;
}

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

// Calls the callable `fn` named by the word at `cursor` (untraced), its
// value pushed, then applies the operators that follow unless `prefix`.
// `seen` as for infix_after_eval: the value of the word that follows the
// call when it is no operator (left alone otherwise). CALL is call_plain,
// or the way of it that a caller has picked for `fn`. With DIRECT, a
// function flagged for the plain way (FLAG_PLAIN_CALL, the commonest
// callable a paren starts with) is called with none of CALL's tests.
using PlainCall = Cell* (*)(const Cell*, Cell*, Cell*, const Cell*, bool, const Cell*);
template <PlainCall CALL = call_plain, bool DIRECT = false>
[[gnu::always_inline]] inline Cell* call_named(Cell* cursor, const Cell* fn_value, Cell* end, const Cell* code,
                                               bool prefix, const Cell*& seen) {
    Cell* start = stack::top;
    Cell w = *cursor;
    cell::clear_new_line(&w);
    // call_plain copies the callable before anything can move it.
    if (DIRECT && is_flagged_function(fn_value))
        cursor = call_function_flagged(fn_value, cursor + 1, end, code, true, &w);
    else
        cursor = CALL(fn_value, cursor + 1, end, code, true, &w);
    if (prefix) return cursor;
    return operators_after_call(start, cursor, end, code, seen);
}
[[gnu::always_inline]] inline Cell* call_named(Cell* cursor, const Cell* fn_value, Cell* end, const Cell* code,
                                               bool prefix) {
    const Cell* seen;
    return call_named(cursor, fn_value, end, code, prefix, seen);
}

// The commonest expression: a word naming a callable, called at once
// (untraced). Returns null (nothing done) when the cell is not such a word.
[[gnu::always_inline]] inline Cell* call_word(Cell* cursor, Cell* end, const Cell* code, bool prefix) {
    if (cell::type(cursor) != TYPE_WORD) return nullptr;
    const Cell* v = bound_value(cursor);
    if (!v || !is_callable(cell::type(v))) return nullptr;
    return call_named(cursor, v, end, code, prefix);
}

}  // namespace zel::interpreter
