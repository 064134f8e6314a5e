// The operators' arithmetic on the interpreter's hot paths: integer and
// number operands combined in place, parens of arithmetic alone, and the
// operators after a value or a call (the kernels: arith.h).
#pragma once
#include "runtime/evaluator/operand_chain.h"

namespace zel::interpreter {

// Applies the operators that follow a left operand (as apply_infix), the
// simple integer ones in place here, for a caller that evaluates untraced.
// (Tracing cannot begin meanwhile: a traced run, and a function's own
// switch of it, begin and end within one call.) When an operand was
// evaluated, `end` becomes the code's end as the evaluation left it.
[[gnu::always_inline]] inline Cell* infix_from_plain(Cell* cursor, Cell*& end, const Cell* code, Cell* left, bool sub,
                                                     const Cell* op) {
    while (Cell* next = operator_step(cursor, end, left, op)) {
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
