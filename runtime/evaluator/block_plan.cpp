// Prepared code: making, finding and keeping the plans of blocks.
#include "runtime/evaluator/block_plan.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "runtime/actions_stack.h"
#include "runtime/cells.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/function.h"
#include "runtime/datatypes/native.h"
#include "runtime/datatypes/word.h"
#include "runtime/evaluator/arith.h"
#include "runtime/evaluator/calls_internal.h"
#include "runtime/evaluator/lookup.h"
#include "runtime/evaluator/operands.h"
#include "runtime/natives/natives.h"
#include "runtime/memory/mark.h"
#include "runtime/stack.h"

namespace zel::block_plan {

Node* plan_of = nullptr;
uint32_t plan_table_size = 0;

namespace {

// The table behind plan_of, and the blocks that have a plan (a block
// whose plan was dropped leaves at the next collection).
std::vector<Node> table;
std::vector<Node> planned;

// A digest of the block's cells, for the sanitized builds' check that
// every write cleared the stamp. A callable's call kind is left out: it is
// set on the cell the first call builds its list for, which may be a
// block's own, and changes no meaning.
[[maybe_unused]] uint64_t digest_of(Node block) {
    SeriesBuffer* b = series::buffer_of(block);
    uint64_t h = 1469598103934665603ull;
    for (const Cell* c = b->head_cell(); c < b->tail_cell(); ++c) {
        uint32_t t = cell::type(c);
        uint32_t header = c->header;
        if (t == TYPE_NATIVE || t == TYPE_ACTION || t == TYPE_FUNCTION) header &= ~interpreter::CALL_KIND_MASK;
        for (uint32_t w : {header, c->w1, c->w2, c->w3}) h = (h ^ w) * 1099511628211ull;
    }
    return h;
}

// The value a word of the block names now, where the planner can read it
// without a frame of its own: a global word's, or one of the function whose
// body runs innermost. Null for any other (its step is left to the
// general route).
const Cell* value_now(const Cell* w) {
    Node ctx = word::context(w);
    if (!ctx) return nullptr;
    if (context::reads_global_slot(ctx)) return context::global_slot(word::index(w));
    if (ctx == stack::running_ctx) return interpreter::running_slot(w, stack::top);
    return nullptr;
}

}  // namespace

int32_t arity_of(const Cell* v) {
    uint32_t kind = interpreter::call_kind(v);
    if (cell::type(v) == TYPE_FUNCTION) kind &= ~uint32_t{interpreter::CALL_INTRINSIC};  // (FUNCTION_ROUTINE_BIT)
    switch (kind) {
        case interpreter::CALL_NATIVE:
        case interpreter::CALL_INTRINSIC:
        case interpreter::CALL_FUNCTION:
        case interpreter::CALL_FUNCTION_REST:
        case interpreter::CALL_ROUTINE: {
            Node list = series::node(interpreter::more_of(v) + 1);
            return static_cast<int32_t>(interpreter::plan_count(interpreter::own_cells(node_table[list])));
        }
        default:
            return -1;
    }
}

namespace {

bool is_callable(uint32_t t) {
    return t == TYPE_NATIVE || t == TYPE_ACTION || t == TYPE_FUNCTION || t == TYPE_ROUTINE;
}

// The steps of the block's cells from its head, up to the first the plan
// cannot tell; `general_from` is set to that cell. Reads only: nothing
// allocates or evaluates while the cells are read.
std::vector<Step> read_steps(Node block, uint32_t& general_from) {
    std::vector<Step> steps;
    SeriesBuffer* b = series::buffer_of(block);
    const Cell* cells = b->head_cell();
    uint32_t n = b->length();
    bool operand = false;  // a value was just read, which an operator may follow
    uint32_t i = 0;
    for (; i < n; ++i) {
        const Cell* c = cells + i;
        uint32_t t = cell::type(c);
        Step s{};
        s.at = i;
        if (t == TYPE_SET_WORD) {
            s.kind = STEP_ASSIGN;
            operand = false;
        } else if (t == TYPE_WORD) {
            const Cell* v = value_now(c);
            if (!v) break;
            uint32_t vt = cell::type(v);
            if (vt == TYPE_UNSET) break;
            s.named = *v;
            if (vt == TYPE_OP) {
                if (!operand) break;
                s.kind = STEP_OPERATOR;
                operand = false;
            } else if (is_callable(vt)) {
                int32_t arity = arity_of(v);
                if (arity < 0) break;
                s.kind = STEP_CALL;
                s.arity = static_cast<uint32_t>(arity);
                operand = arity == 0;
            } else {
                s.kind = STEP_VALUE;
                operand = true;
            }
        } else if (!interpreter::is_literal(t)) {
            // (Any other value the walk does not take as it is: a word of
            // another kind, a path, a paren, an issue, and a function, a
            // native or an op! standing in the block itself, which the walk
            // calls where it meets them.)
            break;
        } else {
            s.kind = STEP_LITERAL;
            operand = true;
        }
        steps.push_back(s);
    }
    general_from = i;
    return steps;
}

// An operand of a body's control (block_plan.h's Control): an integer
// literal, a global word, or a word of the function running innermost
// (`local` set then); false for any other.
bool control_operand(const Cell* c, Term& t, bool& local) {
    uint32_t type = cell::type(c);
    // (An integer with flags, a new-line marker, is none: the operator's
    // function would keep them on its result.)
    if (c->header == TYPE_INTEGER) {
        t.kind = TERM_INTEGER;
        t.arg = static_cast<uint32_t>(cell::get_int(c));
        return true;
    }
    if (type != TYPE_WORD) return false;
    Node ctx = word::context(c);
    if (!ctx) return false;
    if (context::reads_global_slot(ctx)) {
        if (!context::global_slot(word::index(c))) return false;
        t.kind = TERM_GLOBAL;
    } else if (ctx == stack::running_ctx && interpreter::running_slot(c, stack::top)) {
        t.kind = TERM_LOCAL;
        local = true;
    } else {
        return false;
    }
    t.arg = word::index(c);
    return true;
}

// Whether the cells from `c` up to `end` are all blocks (a control's
// literal branches).
bool block_branches(const Cell* c, const Cell* end) {
    for (; c < end; ++c)
        if (cell::type(c) != TYPE_BLOCK) return false;
    return true;
}

// The global word at `c` and the value it names, or null.
const Cell* global_named(const Cell* c, uint32_t& index) {
    if (cell::type(c) != TYPE_WORD || !word::context(c) || !context::reads_global_slot(word::context(c)))
        return nullptr;
    index = word::index(c);
    return context::global_slot(index);
}

// The control of a body made of one if, unless or either alone
// (block_plan.h's Control); false for any other body. Reads only.
bool read_control(Node block, Control& out) {
    SeriesBuffer* b = series::buffer_of(block);
    const Cell* c = b->head_cell();
    uint32_t n = b->length();
    if (n < 5 || n > 6) return false;
    // (An if or unless over a comparison is 5 cells long, an either 6.)
    out.branches = n - 4;
    const Cell* control = global_named(c, out.control_index);
    if (!control || cell::type(control) != TYPE_NATIVE ||
        interpreter::call_kind(control) != (out.branches == 2 ? interpreter::CALL_EITHER : interpreter::CALL_IF))
        return false;
    const Cell* op = global_named(c + 2, out.op_index);
    if (!op || cell::type(op) != TYPE_OP || arith::fast_op_kind(op) < arith::FAST_COMPARE) return false;
    bool local = false;
    if (!control_operand(c + 1, out.left, local) || !control_operand(c + 3, out.right, local) ||
        !block_branches(c + 4, c + n))
        return false;
    out.fast = static_cast<uint32_t>(arith::fast_op_kind(op));
    out.ctx = local ? stack::running_ctx : 0;
    out.control = *control;
    out.op = *op;
    return true;
}

// Where word `w` of the function whose context is `ctx` is read at its
// call (RoutineWord), the call's contexts `out` lists added to and the
// furthest slot read of its place noted. False for
// a word of any other function's context, or of none, or one more context
// than a call lists.
bool routine_word(const Cell* w, Node ctx, RoutineCall& out, RoutineWord& at) {
    Node c = cell::type(w) == TYPE_WORD ? word::context(w) : 0;
    if (!c) return false;
    uint32_t index = word::index(w);
    at.offset = index * static_cast<uint32_t>(sizeof(Cell));
    uint64_t end_bytes = (uint64_t{index} + 1) * sizeof(Cell);
    if (c == ctx) {
        at.from = 0;
        out.frame_end = std::max(out.frame_end, uint64_t{index} + 1);
        return true;
    }
    if (context::reads_global_slot(c)) {
        at.from = 1;
        out.global_end = std::max(out.global_end, end_bytes);
        return true;
    }
    if (context::stack_held(context::context_cell(c))) return false;
    uint32_t k = 0;
    while (k < out.contexts_count && out.contexts[k] != c) ++k;
    if (k == MAX_ROUTINE_CONTEXTS) return false;
    if (k == out.contexts_count) out.contexts[out.contexts_count++] = c;
    at.from = 2 + k;
    out.context_end[k] = std::max(out.context_end[k], end_bytes);
    return true;
}

// The call of a routine that has a frame way, alone in the body of the
// function whose context is `ctx` (block_plan.h's RoutineCall); false for
// any other block. Without `read_words`, the words of its block of words
// are left unread (and `out` unfinished): the shape alone. Reads only.
bool read_routine_call(Node block, Node ctx, RoutineCall& out, bool read_words = true) {
    SeriesBuffer* b = series::buffer_of(block);
    const Cell* c = b->head_cell();
    uint32_t n = b->length();
    if (n < 2 || !routine_word(c, ctx, out, out.routine) || !out.routine.from) return false;
    const Cell* r = interpreter::bound_value(c);
    if (!r || cell::type(r) != TYPE_ROUTINE || interpreter::call_kind(r) != interpreter::CALL_ROUTINE) return false;
    const Cell* more = interpreter::more_of(r);
    out.way = routine::frame_way_at(static_cast<uint32_t>(cell::get_int(more + 2)));
    if (!out.way) return false;
    const Cell* descs = interpreter::own_cells(node_table[series::node(more + 1)]);
    if (interpreter::plan_count(descs) != n - 1) return false;
    for (uint32_t i = 1; i < n; ++i)
        if (cell::type(c + i) != TYPE_BLOCK ||
            !typeset::contains(descs + interpreter::plan_first(descs) + i - 1, TYPE_BLOCK))
            return false;
    SeriesBuffer* wb = series::buffer_of(c + 1);
    const Cell* words = wb->head_cell() + series::index(c + 1);
    if (words > wb->tail_cell() || wb->tail_cell() - words > MAX_ROUTINE_WORDS) return false;
    auto count = static_cast<uint32_t>(wb->tail_cell() - words);
    if (!read_words) return true;
    for (uint32_t i = 0; i < count; ++i)
        if (!routine_word(words + i, ctx, out, out.word[i])) return false;
    out.count = count;
    out.words = series::node(c + 1);
    Control& control = out.control;
    control.branches = 0;
    control.ctx = ctx;
    control.control = *r;
    // (A comparison no value passes, as a one-word control's, read at the
    // global context's first index.)
    control.control_index = 0;
    control.op_index = 0;
    control.op.header = CELL_TYPE_MASK;
    return true;
}

// Where the word at `w` is read by a BodyCall (`at`): a global word with a
// value cell, or one of the function running innermost (`out`'s context
// set then); false for any other value.
bool body_place(const Cell* w, BodyCall& out, BodyPlace& at) {
    Node ctx = cell::type(w) == TYPE_WORD ? word::context(w) : 0;
    if (!ctx) return false;
    at.index = word::index(w);
    if (context::reads_global_slot(ctx)) {
        at.local = 0;
        return context::global_slot(at.index) != nullptr;
    }
    if (ctx != stack::running_ctx || !interpreter::running_slot(w, stack::top)) return false;
    at.local = 1;
    out.ctx = ctx;
    return true;
}

void grow_table(Node block) {
    if (block < plan_table_size) return;
    table.resize(std::max<size_t>(block + 1, table.size() * 2), 0);
    plan_of = table.data();
    plan_table_size = static_cast<uint32_t>(table.size());
}
}  // namespace

Node current(Node block) {
    if (block >= plan_table_size || !stamp_holds(block)) return 0;
    Node plan = plan_of[block];
#ifdef ZEL_SANITIZED
    if (plan && header_of(plan)->digest != digest_of(block)) {
        std::fprintf(stderr, "block plan: a block (node %u) changed without its stamp being cleared\n", block);
        std::abort();
    }
#endif
    return plan;
}

Node make(Node block, const RoutineCall* routine) {
    // (A routine's call is followed by its control alone: no steps, and
    // records of no assignment.)
    uint32_t general_from = 0;
    std::vector<Step> steps;
    if (!routine) steps = read_steps(block, general_from);
    Header h{};
    h.cells = series::buffer_of(block)->length();
    h.general_from = general_from;
    h.steps = static_cast<uint32_t>(steps.size());
#ifdef ZEL_SANITIZED
    h.digest = digest_of(block);
#endif
    std::vector<uint8_t> records;
    if (routine) {
        records.resize(sizeof(Records));
    } else {
        read_records(block, records);
        // A body of one call of a routine's function, after the tables
        // (none: a call is no assignment).
        Records counts;
        std::memcpy(&counts, records.data(), sizeof counts);
        BodyCall call{};
        if (!counts.assignments && read_body_call(block, call)) {
            counts.call_at = static_cast<uint32_t>(records.size());
            records.resize(records.size() + sizeof call);
            std::memcpy(records.data() + counts.call_at, &call, sizeof call);
            std::memcpy(records.data(), &counts, sizeof counts);
        }
    }
    h.records_bytes = static_cast<uint32_t>(records.size());
    uint64_t steps_bytes = steps.size() * sizeof(Step);
    uint64_t bytes = sizeof(Header) + records.size() + steps_bytes;
    Control control{};
    uint64_t control_bytes = 0;
    if (routine) {
        control_bytes = sizeof *routine;
    } else if (read_control(block, control)) {
        control_bytes = sizeof control;
    }
    if (control_bytes) {
        h.control_at = static_cast<uint32_t>(bytes);
        bytes += control_bytes;
    }
    if (block < plan_table_size && plan_of[block]) h.replans = header_of(plan_of[block])->replans + 1;
    Node plan = series::alloc_bytes(bytes);
    SeriesBuffer* pb = series::buffer_of(plan);
    std::memcpy(pb->head_ptr(), &h, sizeof h);
    std::memcpy(pb->head_ptr() + sizeof h, records.data(), records.size());
    if (!steps.empty()) std::memcpy(pb->head_ptr() + sizeof h + records.size(), steps.data(), steps_bytes);
    if (routine) std::memcpy(pb->head_ptr() + h.control_at, routine, sizeof *routine);
    else if (control_bytes) std::memcpy(pb->head_ptr() + h.control_at, &control, sizeof control);
    pb->tail = pb->head + static_cast<uint32_t>(bytes);
    grow_table(block);
    if (!plan_of[block]) planned.push_back(block);
    plan_of[block] = plan;
    series::buffer_of(block)->flags |= SERIES_PLANNED;
    return plan;
}

void make_room(Node block) { grow_table(block); }

void plan_body(Node block) {
    // (Only a body a plan's control serves is planned: most are not, and a
    // plan for each would cost the start-up's functions run twice.)
    Control control{};
    if (!read_control(block, control)) {
        // (Left so: a change to the block clears no such mark, which only
        // spares the look at its shape at every run.)
        series::buffer_of(block)->flags |= SERIES_UNPLANNED;
        return;
    }
    if (block < plan_table_size && plan_of[block] && header_of(plan_of[block])->replans >= MAX_REPLANS) return;
    make(block);
}

bool read_body_call(Node block, BodyCall& out) {
    SeriesBuffer* b = series::buffer_of(block);
    const Cell* c = b->head_cell();
    uint32_t n = b->length();
    if (n < 2 || n > 1 + MAX_BODY_CALL_ARGS || !body_place(c, out, out.word)) return false;
    const Cell* fn = value_now(c);
    if (!fn || !interpreter::body_call_shape(fn, n - 1, out)) return false;
    for (uint32_t i = 1; i < n; ++i)
        if (!body_place(c + i, out, out.arg[i - 1])) return false;
    return true;
}

bool one_routine_call(Node block, Node ctx) {
    RoutineCall call{};
    return read_routine_call(block, ctx, call, false);
}

Node plan_routine_body(Node block, Node ctx, uint32_t frame_cells) {
    // (A body of another shape is looked at again at its next call: one
    // changed back is called in one step again.)
    RoutineCall call{};
    if (!read_routine_call(block, ctx, call) || call.frame_end > frame_cells) return 0;
    if (block < plan_table_size && plan_of[block] && header_of(plan_of[block])->replans >= MAX_REPLANS) return 0;
    Node plan = make(block, &call);
    // The block of words is stamped, as a paren a record reads: a write to
    // it clears the stamp, which each call checks. A plan of its own that
    // the stamp no longer covers is forgotten first.
    SeriesBuffer* b = series::buffer_of(call.words);
    make_room(call.words);
    if (!(b->flags & SERIES_PLANNED)) plan_of[call.words] = 0;
    b->flags |= SERIES_PLANNED;
    return plan;
}

void drop(Node block) {
    // The plan stays listed until the block dies or is planned again; with
    // the stamp cleared it is never followed.
    stamp_changed(series::buffer_of(block));
}

bool names_as_planned(const Step& step, const Cell* now) {
    uint32_t t = cell::type(&step.named);
    if (cell::type(now) != t) return false;
    if (step.kind == STEP_VALUE) return true;
    // The very callable or operator: the same payload (its call kind may
    // have been set since).
    return now->w1 == step.named.w1 && now->w2 == step.named.w2 && now->w3 == step.named.w3;
}

uint64_t bytes_held() {
    uint64_t total = 0;
    for (Node block : planned) {
        if (block < plan_table_size && plan_of[block]) total += series::buffer_of(plan_of[block])->size;
    }
    return total;
}

bool node_kept(Node n) { return !n || (memory::node_in_use(n) && gc::kept(node_table[n])); }

// Whether the series a callable or an op! is made of were all kept by this
// collection (any other value: true). A plan compares such a value whole
// with what its word names at a run, and the value is its nodes: once they
// are freed, a new callable given them would pass for the one planned.
bool value_kept(const Cell* c) {
    uint32_t t = cell::type(c);
    uint32_t source = t == TYPE_OP ? (c->header >> 16) & 0xFF : t;
    if (!is_callable(source)) return true;
    bool framed = source == TYPE_FUNCTION || source == TYPE_ROUTINE;
    return (!framed || node_kept(c->w1)) && node_kept(c->w2) && node_kept(c->w3);
}

namespace {

// Whether every callable and op! the plan compares at a run is still
// alive, and every context and block it names by node (a running
// function's context it compares with the one running, a routine call's
// places and block of words): a new one given a dead one's node would
// pass for it too.
bool values_kept(Node plan) {
    const Header* h = header_of(plan);
    for (const Step *s = steps_of(plan), *end = s + h->steps; s < end; ++s)
        if (!value_kept(&s->named)) return false;
    const Records* r = records_of(plan);
    for (const Guard *g = guards_of(r), *end = g + r->guards; g < end; ++g)
        if (g->op_named && !value_kept(&g->op)) return false;
    if (!node_kept(r->local_ctx)) return false;
    if (const BodyCall* call = body_call_of(r)) {
        if (!value_kept(&call->fn) || !node_kept(call->ctx)) return false;
    }
    const Control* c = control_of(plan);
    if (!c) return true;
    if (!value_kept(&c->control) || !value_kept(&c->op) || !node_kept(c->ctx)) return false;
    if (const RoutineCall* call = routine_call_of(plan)) {
        if (!node_kept(call->words)) return false;
        for (uint32_t k = 0; k < call->contexts_count; ++k)
            if (!node_kept(call->contexts[k])) return false;
    }
    return true;
}

}  // namespace

void after_mark() {
    std::erase_if(planned, [](Node block) {
        Node plan = plan_of[block];
        if (!plan) return true;
        if (memory::node_in_use(block) && gc::kept(node_table[block])) {
            gc::keep(plan);
            // (Kept for its count of replans, but no longer followed.)
            if (stamp_holds(block) && !values_kept(plan)) drop(block);
            return false;
        }
        plan_of[block] = 0;
        return true;
    });
}

}  // namespace zel::block_plan
