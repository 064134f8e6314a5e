// Whole-function plans: a call's run by its plan (pure_plan.h), from the
// frame of its outermost call.
#include <bit>
#include <cstring>
#include "runtime/actions_stack.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/function.h"
#include "runtime/evaluator/arith.h"
#include "runtime/evaluator/block_plan.h"
#include "runtime/evaluator/calls_internal.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/evaluator/operands.h"
#include "runtime/evaluator/pure_chain.h"
#include "runtime/evaluator/pure_plan.h"
#include "runtime/evaluator/pure_program.h"
#include "runtime/signals.h"
#include "runtime/stack.h"

namespace zel::pure_plan {

namespace {

// Thrown where a run cannot go on as the general route would: caught at
// the outermost call's entry alone.
struct Decline {};
[[noreturn, gnu::cold, gnu::noinline]] void decline() { throw Decline{}; }

// The run in progress (one at a time: nothing else runs while it does):
// its program and functions, and the values of its frames, each call's
// slots above its caller's.
const Ins* code;
const Func* funcs;
constexpr uint32_t VALUES = 1u << 14;
Value values[VALUES];
// Where the values end for a frame's start: room for one more frame.
constexpr Value* values_end = values + VALUES - MAX_SLOTS;

// Each instruction is run by its handler (Ins::run), given its function's
// slots at `frame`, free values from `free` and `depth` calls more allowed;
// an operand's handler is called through its instruction, a last one's
// tail-called.
#define PURE_ARGS \
    [[maybe_unused]] const Ins *n, [[maybe_unused]] Value *frame, [[maybe_unused]] Value *free, [[maybe_unused]] int32_t depth
[[gnu::always_inline]] inline Value run(const Ins* n, Value* frame, Value* free, int32_t depth) {
    return n->run(n, frame, free, depth);
}

template <int FAST>
[[gnu::always_inline]] inline Value math(int32_t fast, Value a, Value b) {
    if (kind_of(a | b) != KIND_INTEGER) [[unlikely]] decline();
    int32_t x = static_cast<int32_t>(a), y = static_cast<int32_t>(b), r;
    bool over;
    if constexpr (FAST == arith::FAST_ADD) over = __builtin_add_overflow(x, y, &r);
    else if constexpr (FAST == arith::FAST_SUB) over = __builtin_sub_overflow(x, y, &r);
    else if constexpr (FAST == arith::FAST_MUL) over = __builtin_mul_overflow(x, y, &r);
    else return value_of(KIND_LOGIC, arith::comparison_holds(fast, x, y));
    // (An overflow gives a float the general way.)
    if (over) [[unlikely]] decline();
    return value_of(KIND_INTEGER, static_cast<uint32_t>(r));
}

// The datatype of a value.
[[gnu::always_inline]] inline uint32_t type_of(Value v) {
    static constexpr uint32_t types[] = {0, TYPE_INTEGER, TYPE_LOGIC, TYPE_NONE};
    uint32_t kind = kind_of(v);
    return kind == KIND_CELL ? cell::type(cell_of(v)) : types[kind];
}

// Whether a condition takes the value as true: none and false aside, all.
// (A none left a cell is one with a payload of its own.)
[[gnu::always_inline]] inline bool holds(Value v) {
    return v != value_of(KIND_NONE, 0) && v != value_of(KIND_LOGIC, 0) &&
           (kind_of(v) != KIND_CELL || cell::type(cell_of(v)) != TYPE_NONE);
}

Value run_const(PURE_ARGS) { return value_of(n->x, static_cast<uint32_t>(n->k)); }
Value run_local(PURE_ARGS) { return frame[n->x]; }
template <int FAST>
Value run_math_lk(PURE_ARGS) {
    return math<FAST>(n->fast, frame[n->x], value_of(KIND_INTEGER, static_cast<uint32_t>(n->k)));
}
template <int FAST>
Value run_math(PURE_ARGS) {
    Value a = run(n + 1, frame, free, depth);
    return math<FAST>(n->fast, a, run(n + n->a, frame, free, depth));
}
Value run_either_lk(PURE_ARGS) {
    Value v = frame[n->x];
    if (kind_of(v) != KIND_INTEGER) [[unlikely]] decline();
    return run(arith::comparison_holds(n->fast, static_cast<int32_t>(v), n->k) ? n + 1 : n + n->a, frame, free, depth);
}
Value run_either(PURE_ARGS) {
    return run(n + (holds(run(n + 1, frame, free, depth)) ? n->a : n->b), frame, free, depth);
}
template <bool YES>
Value run_if(PURE_ARGS) {
    if (holds(run(n + 1, frame, free, depth)) == YES) return run(n + n->a, frame, free, depth);
    return value_of(KIND_NONE, 0);
}
template <bool YES>
Value run_if_local(PURE_ARGS) {
    if (holds(frame[n->x]) == YES) return run(n + 1, frame, free, depth);
    return value_of(KIND_NONE, 0);
}
// An if or unless over a slot, its value left, then the value given (at a).
template <bool YES>
Value run_if_local_then(PURE_ARGS) {
    if (holds(frame[n->x]) == YES) run(n + 1, frame, free, depth);
    return run(n + n->a, frame, free, depth);
}
Value run_then(PURE_ARGS) {
    run(n + 1, frame, free, depth);
    return run(n + n->a, frame, free, depth);
}
Value run_set(PURE_ARGS) { return frame[n->x] = run(n + 1, frame, free, depth); }

// The value of a cell as a run holds it (a value a word would call, or
// unset, declines: the general route calls it, or raises); one with flags
// is left a cell, the general route's copy of it then the exact one.
[[gnu::always_inline]] inline Value value_at(const Cell* c) {
    if (c->header == TYPE_INTEGER && !c->w1 && !c->w3) return value_of(KIND_INTEGER, c->w2);
    if (c->header == TYPE_NONE && !c->w1 && !c->w2 && !c->w3) return value_of(KIND_NONE, 0);
    if (c->header == TYPE_LOGIC && c->w1 <= 1 && !c->w2 && !c->w3) return value_of(KIND_LOGIC, c->w1);
    uint32_t t = cell::type(c);
    if (!interpreter::is_plain_value(t) || t == TYPE_LOGIC) [[unlikely]] decline();
    return value_of(KIND_CELL, reinterpret_cast<uint64_t>(c));
}
Value run_pick(PURE_ARGS) {
    Value s = run(n + 1, frame, free, depth);
    Value i = run(n + n->a, frame, free, depth);
    if (kind_of(s) != KIND_CELL || kind_of(i) != KIND_INTEGER) [[unlikely]] decline();
    Cell index;
    set_integer(&index, static_cast<int32_t>(i));
    const Cell* c = actions::block_cell_at(cell_of(s), &index, ACT_PICK, reinterpret_cast<ActionFn>(&series::pick));
    if (!c) [[unlikely]] decline();
    return value_at(c);
}
Value run_type_is(PURE_ARGS) { return value_of(KIND_LOGIC, type_of(run(n + 1, frame, free, depth)) == n->x); }
// A call: the arguments in the free values, each made with those after it
// free; then the body, with no frame of the machine's left here.
template <uint32_t ARGS>
Value run_call(PURE_ARGS) {
    // (The arguments are written below values_end: each call made within
    // them looks at its own start first.)
    if (free >= values_end) [[unlikely]] decline();
    const Func& fn = funcs[n->x];
    const uint32_t at[4] = {1, n->a, n->b, static_cast<uint32_t>(n->k)};
    for (uint32_t i = 0; i < ARGS; ++i) free[i] = run(n + at[i], frame, free + i, depth);
    if (!fn.any) [[unlikely]] {
        for (uint32_t i = 0; i < ARGS; ++i)
            if (!((fn.takes[i] >> type_of(free[i])) & 1)) decline();
    }
    // (A halt or the collector's request is served the general way.)
    if (depth <= 0 || signalled() || !stack::machine_stack_left()) [[unlikely]] decline();
    return run(code + fn.code, free, free + ARGS, depth - 1);
}
#undef PURE_ARGS

template <int FAST>
Handler math_handler(bool lk) {
    return lk ? &run_math_lk<FAST> : &run_math<FAST>;
}

// Whether the plan's guards hold: the blocks' stamps, the global words'
// values, `fn` the function planned first.
bool guards_hold(const Header* h, const Cell* fn) {
    if (h->epoch != epoch) return false;
    const Func* first = funcs_of(h);
    if (cell::type(fn) != TYPE_FUNCTION || !cell::same_words(fn, &first->fn)) return false;
    for (const Node *b = blocks_of(h), *end = b + h->blocks; b < end; ++b)
        if (!(node_table[*b]->flags & SERIES_PURE)) return false;
    for (const Guard *g = guards_of(h), *end = g + h->guards; g < end; ++g) {
        const Cell* now = context::global_slot(g->index);
        if (!now) return false;
        if (g->whole ? std::memcmp(now, &g->value, sizeof(Cell)) != 0
                     : cell::type(now) != cell::type(&g->value) || !cell::same_words(now, &g->value))
            return false;
    }
    return true;
}

// The value of a frame's slot as a run holds it; false for a value a
// word would call, or unset.
bool slot_value(const Cell* c, Value& out) {
    if (!interpreter::is_plain_value(cell::type(c))) return false;
    out = value_at(c);
    return true;
}

// The run of the plan (its header `h`) on the values of its first
// function's frame, in place, into `v`; false when it declined.
inline bool run_values_in_place(const Header* h, Value& v);

// The run of the plan (its header `h`) for the call running innermost;
// false when it declined, nothing done.
bool run_plan(const Header* h, Cell* slot) {
    const Func* first = funcs_of(h);
    for (uint32_t i = 0; i < first->slots; ++i)
        if (!slot_value(stack::running_values + i, values[i])) return false;
    Value v;
    if (!run_values_in_place(h, v)) return false;
    uint32_t kind = kind_of(v);
    if (kind == KIND_INTEGER) set_integer(slot, static_cast<int32_t>(v));
    else if (kind == KIND_LOGIC) set_logic(slot, static_cast<uint32_t>(v) != 0);
    else if (kind == KIND_NONE) set_none(slot);
    else *slot = *cell_of(v);
    return true;
}

[[gnu::always_inline]] inline bool run_values_in_place(const Header* h, Value& v) {
    const Func* first = funcs_of(h);
    // The general route stops a recursion where a stack is full: a run
    // stops well before the least depth that could happen at.
    uint64_t cells = static_cast<uint64_t>(stack::args_end - stack::top);
    uint64_t frames = static_cast<uint64_t>(stack::call_end - stack::call_top);
    // (A program with no call needs the bound alone, not the count: two
    // levels' room, told with no division.)
    uint64_t levels = 2;
    if (h->calls) levels = std::min(cells / h->cells_per_level, frames / h->frames_per_level);
    else if (cells < 2 * uint64_t{h->cells_per_level} || frames < 2 * uint64_t{h->frames_per_level}) levels = 0;
    if (levels < 2) return false;
    code = code_of(h);
    funcs = first;
    try {
        v = run(code + first->code, values, values + first->slots, static_cast<int32_t>(levels - 1));
    } catch (const Decline&) {
        ++const_cast<Header*>(h)->declines;
        return false;
    }
    // (A run done makes up for one that declined: only a body whose runs
    // mostly decline is left to the general way.)
    if (h->declines) --const_cast<Header*>(h)->declines;
    return true;
}

}  // namespace

Handler handler_of(const Ins& ins) {
    bool lk = ins.op == I_MATH_LK;
    switch (ins.op) {
        case I_CONST: return &run_const;
        case I_LOCAL: return &run_local;
        case I_MATH_LK:
        case I_MATH:
            if (ins.fast == arith::FAST_ADD) return math_handler<arith::FAST_ADD>(lk);
            if (ins.fast == arith::FAST_SUB) return math_handler<arith::FAST_SUB>(lk);
            if (ins.fast == arith::FAST_MUL) return math_handler<arith::FAST_MUL>(lk);
            return math_handler<arith::FAST_COMPARE>(lk);
        case I_SET: return &run_set;
        case I_EITHER: return &run_either;
        case I_EITHER_LK: return &run_either_lk;
        case I_IF: return &run_if<true>;
        case I_UNLESS: return &run_if<false>;
        case I_THEN: return &run_then;
        case I_PICK: return &run_pick;
        case I_TYPE_IS: return &run_type_is;
        case I_IF_LOCAL: return &run_if_local<true>;
        case I_UNLESS_LOCAL: return &run_if_local<false>;
        case I_IF_LOCAL_THEN: return &run_if_local_then<true>;
        case I_UNLESS_LOCAL_THEN: return &run_if_local_then<false>;
        default: {
            static constexpr Handler calls[] = {&run_call<0>, &run_call<1>, &run_call<2>, &run_call<3>, &run_call<4>};
            return calls[ins.fast];
        }
    }
}

namespace {

// The plan of `fn`'s body made already, while its body's stamp holds; else null.
[[gnu::always_inline]] inline const Header* plan_made(const Cell* fn, Node& plan) {
    const Cell* body = interpreter::more_of(fn);
    if (cell::type(body) != TYPE_BLOCK || series::index(body) != 0) return nullptr;
    Node node = series::node(body);
    if (!(node_table[node]->flags & SERIES_PURE) || node >= plan_of.size() || !(plan = plan_of[node])) return nullptr;
    return header_of(node_table[plan]);
}

}  // namespace

Node plan_to_fold(const Cell* fn, std::vector<Node>& blocks, std::vector<std::pair<uint32_t, Cell>>& words) {
    Node plan = 0;
    const Header* h = cell::type(fn) == TYPE_FUNCTION ? plan_made(fn, plan) : nullptr;
    if (!h || !guards_hold(h, fn)) return 0;
    for (const Guard *g = guards_of(h), *end = g + h->guards; g < end; ++g)
        if (g->whole) return 0;
    for (const Guard *g = guards_of(h), *end = g + h->guards; g < end; ++g) words.emplace_back(g->index, g->value);
    blocks.insert(blocks.end(), blocks_of(h), blocks_of(h) + h->blocks);
    return plan;
}

int follow(const Cell* fn, const Cell* body, SeriesBuffer*& buf) {
    uint32_t flags = buf->flags;
    if (set_aside || (flags & SERIES_IMPURE) || series::index(body) != 0) return -1;
    Node node = series::node(body);
    Node plan = node < plan_of.size() ? plan_of[node] : 0;
    const Header* h = plan && (flags & SERIES_PURE) ? header_of(node_table[plan]) : nullptr;
    if (!h || !guards_hold(h, fn)) {
        // Planned (again): on the body's second run, after its block, a
        // block it reads or a global word it reads changed (at most
        // block_plan's count of times), or after another plan stamped a
        // block (made again as it was, which counts for nothing).
        uint32_t replans = 0;
        if (plan) {
            const Header* old = header_of(node_table[plan]);
            replans = old->replans + (h && h->epoch != epoch ? 0 : 1);
        }
        if (replans > block_plan::MAX_REPLANS || !(plan = make(fn, body))) {
            node_table[node]->flags |= SERIES_IMPURE;
            buf = node_table[node];
            return -1;
        }
        const_cast<Header*>(header_of(node_table[plan]))->replans = replans;
        buf = node_table[node];
        h = header_of(node_table[plan]);
        if (!guards_hold(h, fn)) return -1;
    }
    if (signalled() || stack::top >= stack::args_end) return -1;
    if (run_plan(h, stack::top)) {
        ++stack::top;
        return 0;
    }
    // Declined: the general way from the body's start, the calls inside it
    // too (a plan of theirs would decline as this one did, each again).
    if (h->declines >= MAX_DECLINES) node_table[node]->flags |= SERIES_IMPURE;
    set_aside = true;
    try {
        SeriesBuffer* b = node_table[node];
        interpreter::eval_block_at(body, b, b->head_cell());
    } catch (...) {
        set_aside = false;
        throw;
    }
    set_aside = false;
    return 1;
}

}  // namespace zel::pure_plan

namespace zel::pure_chain {

bool call_integer(const block_plan::Term* call, int32_t& n, const Cell* globals, const Cell* locals) {
    using namespace pure_plan;
    const Cell* fn = globals + call->arg;
    // (Only a plan made already, its guards holding: the general call
    // makes one.)
    if (set_aside || cell::type(fn) != TYPE_FUNCTION || signalled() || stack::top >= stack::args_end) return false;
    Node plan = 0;
    const Header* h = plan_made(fn, plan);
    if (!h) return false;
    // (The plan folded has the record's count of slots: both are its
    // function's context's words.)
    uint32_t count = call->call.second;
    if ((plan != call->call.slot || h->epoch != epoch) && (funcs_of(h)->slots != count || !guards_hold(h, fn)))
        return false;
    // The slots' values laid out when the record was read, then those of
    // the words given (nothing else runs while a loop record does: a
    // decline leaves nothing to undo).
    // (Unrolled: a loop was vectorised, for more instructions than slots.)
    const block_plan::Term* slot = call + 1;
    static_assert(pure_chain::MAX_SLOTS == 8);
    switch (count) {
        case 8: values[7] = slot[7].slot_value; [[fallthrough]];
        case 7: values[6] = slot[6].slot_value; [[fallthrough]];
        case 6: values[5] = slot[5].slot_value; [[fallthrough]];
        case 5: values[4] = slot[4].slot_value; [[fallthrough]];
        case 4: values[3] = slot[3].slot_value; [[fallthrough]];
        case 3: values[2] = slot[2].slot_value; [[fallthrough]];
        case 2: values[1] = slot[1].slot_value; [[fallthrough]];
        case 1: values[0] = slot[0].slot_value; [[fallthrough]];
        default: break;
    }
    for (uint32_t words = call->words; words; words &= words - 1) {
        uint32_t k = static_cast<uint32_t>(std::countr_zero(words));
        // (An integer with flags, a new-line marker, would be the result's
        // as it is: the general way keeps them.)
        const Cell* v = (slot[k].kind == block_plan::TERM_LOCAL ? locals : globals) + slot[k].arg;
        if (v->header != TYPE_INTEGER || v->w1 || v->w3) return false;
        values[k] = value_of(KIND_INTEGER, v->w2);
    }
    Value out;
    if (!run_values_in_place(h, out) || kind_of(out) != KIND_INTEGER) return false;
    n = static_cast<int32_t>(out);
    return true;
}

}  // namespace zel::pure_chain
