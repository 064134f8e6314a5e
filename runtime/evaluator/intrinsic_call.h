// A plain call of an action flagged FLAG_INTRINSIC whose arguments are all
// taken as they are (`pick counts k`, `to integer! c`): its intrinsic way
// reads them where they lie and writes the result, with no frame marked,
// nothing pushed and no entry looked up. Nothing it does can fail or run
// code, so no frame could be seen meanwhile. Any other shape (an argument
// to evaluate, an operator after the last one, a case the intrinsic leaves
// to the entry) takes the call's usual way, with nothing changed.
#pragma once
#include "runtime/actions_stack.h"
#include "runtime/cell.h"
#include "runtime/datatypes/native.h"
#include "runtime/evaluator/lookup.h"
#include "runtime/evaluator/values.h"
#include "runtime/stack.h"

namespace zel::interpreter {

// Calls intrinsic action `fn` (flagged FLAG_INTRINSIC) whose arguments
// start at `cursor`, writing its result into `out` (a cell at or above the
// stack's top, which the caller has made sure is within the stack). Returns
// the cursor after the arguments, or null when the call is left to its
// usual way (`out` unchanged then).
[[gnu::always_inline]] inline Cell* intrinsic_call(const Cell* fn, Cell* cursor, Cell* end, Cell* out) {
    const actions::Intrinsic& in = actions::intrinsics[native::position(fn) - 1];
    uint32_t n = in.arity;
    Cell* after = cursor + n;
    if (after > end) return nullptr;
    // An operator after the last argument would apply to it. (One after any
    // other would sit where the next argument is, which is taken as it is:
    // no operator is.)
    if (after < end && cell::type(after) == TYPE_WORD) {
        const Cell* next = lookup(after, stack::top);
        if (next && cell::type(next) == TYPE_OP) return nullptr;
    }
    const Cell* args[actions::MAX_INTRINSIC_ARGS];
#pragma GCC unroll 2
    for (uint32_t i = 0; i < actions::MAX_INTRINSIC_ARGS && i < n; ++i) {
        const Cell* c = cursor + i;
        uint32_t t = cell::type(c);
        if (t == TYPE_WORD) {
            c = lookup(c, stack::top);
            if (!c || !is_plain_value(cell::type(c))) return nullptr;
        } else if (!is_literal(t)) {
            return nullptr;
        }
        args[i] = c;
    }
    return in.run(args, out) ? after : nullptr;
}

}  // namespace zel::interpreter
