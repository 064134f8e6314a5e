// While's runs by plan: a body made of planned assignments of number chains
// alone (plan_walk.h) under a condition that compares two number chains.
// Nothing such a run does can run code, allocate, fail or set a word but
// the body's own global words, to numbers: so the guards of the body's
// plan and of the condition hold for as long as the runs go on, and are
// checked once, when they begin. Each run checks only that its operands
// are numbers, as it reads them, and the pending signal after its body, so
// that an interrupt or a collection is served by the general route.
#include "runtime/evaluator/block_plan.h"
#include "runtime/evaluator/fronts.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/evaluator/plan_walk.h"
#include "runtime/signals.h"

namespace zel::interpreter {

namespace {

// Whether a condition's guard names a word the body's records set: the
// runs would then change what the condition read as an operator.
bool guards_a_target(const block_plan::Condition& c, const block_plan::Records* r) {
    const block_plan::Assignment* first = block_plan::assignments_of(r);
    for (uint32_t g = 0; g < c.guard_count; ++g)
        for (const block_plan::Assignment* a = first; a < first + r->assignments; ++a)
            if (!a->local && a->target == c.guards[g].index) return true;
    return false;
}

}  // namespace

LoopBody::Planned LoopBody::run_while_planned_at(const Cell* cond) {
    if (!FRONTS || tracing || cell::type(cond) != TYPE_BLOCK) {
        planned_tries_ = 0;
        return PLANNED_NONE;
    }
    Node block = series::node(&frame_.code);
    SeriesBuffer* buf = node_table[block];
    Node plan = plan_in_force(block, buf);
    if (!plan) {
        // (A body is planned on its second run: not tried before then.)
        if (unplanned_ >= 2) --planned_tries_;
        return PLANNED_NONE;
    }
    const block_plan::Records* r = block_plan::records_of(plan);
    uint32_t n = buf->length();
    SeriesBuffer* cb = series::buffer_of(cond);
    block_plan::Condition c;
    // (A record that calls is none of those: a poke's writes a series.)
    if (series::index(&frame_.code) != 0 || !r->assignments || r->calls ||
        block_plan::assignments_of(r)[r->assignments - 1].end != n || stack::top >= stack::args_end ||
        !locals_in_reach(r) ||
        !records_hold(r) || !block_plan::read_condition(cb->head_cell() + series::index(cond), cb->tail_cell(), c) ||
        guards_a_target(c, r)) {
        --planned_tries_;
        return PLANNED_NONE;
    }
    // (Nothing below moves a buffer: the records are read in place.)
    bool ran = false;
    const RecordTables tables(r);
    for (;;) {
        bool yes;
        if (!condition_holds(c, yes)) break;
        if (!yes) return PLANNED_ENDED;
        if (const block_plan::Assignment* a = run_assignments<0>(r, tables, nullptr)) {
            // The walk ends this run from the assignment that declined.
            Cell* head = buf->head_cell();
            Cell* slot = stack::top;
            try {
                if (a == block_plan::assignments_of(r)) run();
                else run_planned_rest(buf, head, a[-1].end, head + n, slot);
            } catch (const Thrown& t) {
                take_loop_exit(t);
            }
            return PLANNED_WALKED;
        }
        ran = true;
        if (__builtin_expect(signalled(), 0)) break;
    }
    if (!ran) --planned_tries_;
    return PLANNED_ON;
}

}  // namespace zel::interpreter
