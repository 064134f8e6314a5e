// The chain of global event functions every event goes through first, run
// from C++: each handler is called with the face and the event as a Zel
// loop over the list would call it, and where a handler would not be
// called so (another kind of callable, a third argument, an argument taken
// unevaluated or refused by its type), the Zel rule runs the rest of the
// chain from there.
#include "view/fast_paths.h"
#include "runtime/cells.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/evaluator/calls_internal.h"
#include "runtime/memory/guards.h"
#include "runtime/natives/natives_support.h"
#include "runtime/words.h"

namespace zel::view_routines {

namespace {

bool callable(uint32_t t) {
    return t == TYPE_FUNCTION || t == TYPE_NATIVE || t == TYPE_ACTION || t == TYPE_OP || t == TYPE_ROUTINE;
}

}  // namespace

bool takes_plainly(const Cell* fn, const Cell* values, int count, int* taken) {
    SeriesBuffer* b = series::buffer_of(interpreter::arg_list(fn));
    int32_t n = static_cast<int32_t>(b->length());
    int used = 0;
    for (int32_t i = 0; i < n; ++i) {
        const Cell* d = b->head_cell() + i;
        uint32_t t = cell::type(d);
        if (t == TYPE_REFINEMENT) break;
        if (t != TYPE_TYPESET || interpreter::kind_of(d) == interpreter::ARG_RETURN) continue;
        if (interpreter::kind_of(d) != interpreter::ARG_EVAL || used == count) return false;
        if (!typeset::contains(d, cell::type(values + used))) return false;
        ++used;
    }
    if (taken) *taken = used;
    return true;
}

// run-event-funcs handlers face event rule: the first answer of the
// handlers (a value other than none, false or an event!, or unset), else
// the event as the handlers left it (an event! answer replaces it). A
// break in a handler ends the chain, a continue goes on to the next, as
// in a loop over the list; rule (handlers face event, the same answer)
// takes the chain from the first handler not called plainly.
void run_event_funcs(Cell* args, int) {
    collector::RootedCell handlers(args[0]), rule(args[3]), answer;
    collector::RootedCell pair[2];
    *pair[0].get() = args[1];
    *pair[1].get() = args[2];
    Cell* base = stack::arguments;
    Cell* top = stack::top;
    CallFrame* depth = stack::call_top;
    stack::mark_loop(&words::_body_tag);
    set_unset(stack::push_new());
    stack::top = stack::arguments;
    static const uint32_t name = symbol::make("handler");
    static const uint32_t rule_name = symbol::make("rule");
    bool answered = false;
    for (uint32_t i = 0;; i += 2) {
        int32_t left = block::rs_length_q(handlers.get()) - static_cast<int32_t>(i);
        if (left <= 0) break;
        Cell at = *handlers.get();
        series::set_index(&at, series::index(&at) + i);
        Cell fn;
        if (left > 1) fn = *block::rs_abs_at(&at, series::index(&at) + 1); else set_none(&fn);
        stack::reset();
        Cell values[2] = {*pair[0].get(), *pair[1].get()};
        if (cell::type(&fn) == TYPE_FUNCTION ? !takes_plainly(&fn, values, 2) : callable(cell::type(&fn))) {
            // Only the rule calls this one as the loop would: it answers
            // for the rest of the chain.
            Cell call[3] = {at, values[0], values[1]};
            *answer.get() = *interpreter::call_with(rule.get(), call, 3, rule_name, 0);
            answered = true;
            break;
        }
        if (cell::type(&fn) == TYPE_FUNCTION) {
            try {
                *answer.get() = *interpreter::call_with(&fn, values, 2, name, 0);
            } catch (const Thrown& t) {
                interpreter::take_loop_exit(t);
            }
            uint32_t exit = interpreter::pending;
            if (exit == THROWN_BREAK || exit == THROWN_CONTINUE) {
                interpreter::pending = 0;
                if (exit == THROWN_BREAK) break;
                continue;
            }
        } else {
            *answer.get() = fn;  // a value that is not called answers itself
        }
        if (cell::type(answer.get()) == TYPE_EVENT) {
            *pair[1].get() = *answer.get();
        } else if (cell::type(answer.get()) == TYPE_UNSET || natives::truthy(answer.get())) {
            answered = true;
            break;
        }
    }
    stack::call_top = depth;
    stack::arguments = base;
    stack::top = top;
    args[0] = answered ? *answer.get() : *pair[1].get();
}

}  // namespace zel::view_routines
