// Prepared code: making, finding and keeping the plans of blocks.
#include "runtime/evaluator/block_plan.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/word.h"
#include "runtime/evaluator/calls_internal.h"
#include "runtime/evaluator/lookup.h"
#include "runtime/evaluator/operands.h"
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

// A callable's count of arguments, when its call kind says its list has
// the simple shape (its leading arguments only); -1 otherwise.
int32_t arity_of(const Cell* v) {
    switch (interpreter::call_kind(v)) {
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

Node make(Node block) {
    uint32_t general_from = 0;
    std::vector<Step> steps = read_steps(block, general_from);
    Header h{};
    h.cells = series::buffer_of(block)->length();
    h.general_from = general_from;
    h.steps = static_cast<uint32_t>(steps.size());
#ifdef ZEL_SANITIZED
    h.digest = digest_of(block);
#endif
    std::vector<uint8_t> records;
    read_records(block, records);
    h.records_bytes = static_cast<uint32_t>(records.size());
    uint64_t steps_bytes = steps.size() * sizeof(Step);
    uint64_t bytes = sizeof(Header) + records.size() + steps_bytes;
    Node plan = series::alloc_bytes(bytes);
    SeriesBuffer* pb = series::buffer_of(plan);
    std::memcpy(pb->head_ptr(), &h, sizeof h);
    std::memcpy(pb->head_ptr() + sizeof h, records.data(), records.size());
    if (!steps.empty()) std::memcpy(pb->head_ptr() + sizeof h + records.size(), steps.data(), steps_bytes);
    pb->tail = pb->head + static_cast<uint32_t>(bytes);
    grow_table(block);
    if (!plan_of[block]) planned.push_back(block);
    plan_of[block] = plan;
    series::buffer_of(block)->flags |= SERIES_PLANNED;
    return plan;
}

void make_room(Node block) { grow_table(block); }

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

void after_mark() {
    std::erase_if(planned, [](Node block) {
        Node plan = plan_of[block];
        if (!plan) return true;
        if (memory::node_in_use(block) && gc::kept(node_table[block])) {
            gc::keep(plan);
            return false;
        }
        plan_of[block] = 0;
        return true;
    });
}

}  // namespace zel::block_plan
