// The operands of the interpreter's hot paths: word values (their lookup:
// lookup.h), the operator after a value, where the code ends now, the
// values taken as they are, words set in place and intrinsic calls.
#pragma once
#include <iterator>
#include <emmintrin.h>

#include "runtime/actions.h"
#include "runtime/actions_stack.h"
#include "runtime/cell.h"
#include "runtime/signals.h"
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
// word takes the general path (context::set_in, which sets in place by the
// same test, context::sets_in_place).
inline Cell* slot_to_set(const Cell* w) {
    Cell* slot = bound_value(w);
    return slot && context::sets_in_place(word::context(w)) ? slot : nullptr;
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

// The value of the get-word at `c` when it is plain, as a word's is taken
// (`:v` gives it as `v` would, with nothing to call and nothing to report),
// or null: the general way then gets it.
[[gnu::always_inline]] inline const Cell* got_value(const Cell* c) {
    const Cell* v = bound_value(c);
    return v && is_plain_value(cell::type(v)) ? v : nullptr;
}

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

// Pushes the value of such an operand, or of a get-word whose value is
// plain, and returns true; false (nothing pushed) when the operand must go
// through eval_expression.
[[gnu::always_inline]] inline bool push_simple(const Cell* cursor) {
    uint32_t t = cell::type(cursor);
    if (is_literal(t)) {
        stack::push(cursor);
        return true;
    }
    if (t != TYPE_WORD && t != TYPE_GET_WORD) return false;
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
// A plain call of an action of kind CALL_INTRINSIC whose arguments are all
// taken as they are (`pick counts k`, `to integer! c`): its intrinsic way
// reads them where they lie and writes the result, with no frame marked,
// nothing pushed and no entry looked up. Nothing it does can fail or run
// code, so no frame could be seen meanwhile. Any other shape (an argument
// to evaluate, an operator after the last one, a case the intrinsic leaves
// to the entry) takes the call's usual way, with nothing changed.
//
// intrinsic_call calls intrinsic action `fn` (of kind CALL_INTRINSIC) whose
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

}  // namespace zel::interpreter
