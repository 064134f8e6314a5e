// Calls of the callables words name, on the interpreter's hot paths; with
// the operands (operands.h) and the operators' arithmetic (operand_arith.h).
#pragma once
#include "runtime/evaluator/call_dispatch.h"
#include "runtime/evaluator/operand_arith.h"

namespace zel::interpreter {

// Calls the callable `fn` named by the word at `cursor` (untraced), its
// value pushed, then applies the operators that follow unless `prefix`.
// `seen` as for infix_after_eval: the value of the word that follows the
// call when it is no operator (left alone otherwise). KNOWN: `fn`'s kind
// when the caller has told it (dispatch_call). With DIRECT, a function of
// kind CALL_FUNCTION (the commonest callable a paren starts with) is told
// here first and called with none of call_plain's tests.
template <CallKind KNOWN = CALL_UNKNOWN, bool DIRECT = false>
[[gnu::always_inline]] inline Cell* call_named(Cell* cursor, const Cell* fn_value, Cell* end, const Cell* code,
                                               bool prefix, const Cell*& seen) {
    Cell* start = stack::top;
    Cell w = *cursor;
    cell::clear_new_line(&w);
    // call_plain copies the callable before anything can move it.
    if (DIRECT && is_flagged_function(fn_value))
        cursor = dispatch_call<CALL_FUNCTION>(fn_value, cursor + 1, end, code, true, &w);
    else
        cursor = dispatch_call<KNOWN>(fn_value, cursor + 1, end, code, true, &w);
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
