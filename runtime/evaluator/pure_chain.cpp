// Calls of pure functions within a loop record's chain (pure_chain.h):
// the layout of a call's frame, read once, and the call's run.
#include "runtime/evaluator/pure_chain.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/function.h"
#include "runtime/datatypes/typeset.h"
#include "runtime/datatypes/word.h"
#include "runtime/evaluator/calls_internal.h"
#include "runtime/evaluator/pure_plan.h"
#include "runtime/evaluator/pure_program.h"

namespace zel::pure_chain {

namespace {

block_plan::Term flag(uint32_t state) {
    block_plan::Term t{};
    t.kind = block_plan::TERM_PURE_FLAG;
    t.arg = state;
    t.slot_value = state == 2 ? pure_plan::value_of(pure_plan::KIND_NONE, 0) : pure_plan::value_of(pure_plan::KIND_LOGIC, state);
    return t;
}

}  // namespace

bool layout(const Cell* fn, const Cell* from, const Cell* end, Layout& out) {
    if (cell::type(fn) != TYPE_FUNCTION || (interpreter::call_kind(fn) != interpreter::CALL_FUNCTION &&
                                           interpreter::call_kind(fn) != interpreter::CALL_FUNCTION_REST)) return false;
    const Cell* more = interpreter::more_of(fn);
    // (A body some run found of no shape a plan serves is left alone.)
    if (cell::type(more) != TYPE_BLOCK || series::index(more) != 0 || cell::type(more + 1) != TYPE_BLOCK ||
        (node_table[series::node(more)]->flags & SERIES_IMPURE))
        return false;
    SeriesBuffer* list = node_table[series::node(more + 1)];
    const Cell* descs = interpreter::own_cells(list);
    auto count = static_cast<uint32_t>(list->tail_cell() - descs);
    Node ctx = function::context(fn);
    // Each descriptor after the summary is the slot of its place: the
    // frame is made of arguments and refinements alone (no locals, no
    // return type), every argument evaluated and taking an integer.
    if (count < 1 || count - 1 > MAX_SLOTS || context::word_count(ctx) != count - 1) return false;
    out = Layout{};
    out.slots = count - 1;
    bool refined = false;
    for (uint32_t s = 0; s < out.slots; ++s) {
        const Cell* d = descs + 1 + s;
        if (cell::type(d) == TYPE_REFINEMENT) {
            if (word::index(d) != s) return false;
            refined = true;
            out.slot[s] = flag(0);
        } else if (cell::type(d) == TYPE_TYPESET && interpreter::kind_of(d) == interpreter::ARG_EVAL &&
                   typeset::contains(d, TYPE_INTEGER)) {
            // (A refinement's argument is none until the refinement is given.)
            if (refined) {
                out.slot[s] = flag(2);
            } else {
                out.slot[s].kind = block_plan::TERM_INTEGER;
                out.arg_slot[out.args++] = static_cast<uint8_t>(s);
            }
        } else {
            return false;
        }
    }
    for (const Cell* item = from; item < end; ++item) {
        if (cell::type(item) != TYPE_WORD || word::context(item) != ctx) return false;
        uint32_t s = word::index(item);
        const Cell* d = descs + 1 + s;
        if (s >= out.slots || cell::type(d) != TYPE_REFINEMENT || word::symbol(d) != word::symbol(item) ||
            out.slot[s].arg != 0)
            return false;
        out.slot[s] = flag(1);
        for (uint32_t a = s + 1; a < out.slots && cell::type(descs + 1 + a) == TYPE_TYPESET; ++a) {
            out.slot[a] = block_plan::Term{};
            out.slot[a].kind = block_plan::TERM_INTEGER;
            out.arg_slot[out.args++] = static_cast<uint8_t>(a);
        }
    }
    return true;
}

void set_literal(block_plan::Term& t, int32_t n) {
    t.kind = block_plan::TERM_INTEGER;
    t.arg = static_cast<uint32_t>(n);
    t.slot_value = pure_plan::value_of(pure_plan::KIND_INTEGER, static_cast<uint32_t>(n));
}

}  // namespace zel::pure_chain
