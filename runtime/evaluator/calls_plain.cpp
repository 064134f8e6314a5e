// The common calls, untraced and with no apply mode: a callable named by a
// word, or by a path of refinement words. Their arguments are fetched by the
// summary of the callable's descriptor list.
#include <algorithm>
#include <array>
#include <cstring>
#include "runtime/actions_stack.h"
#include "runtime/cells.h"
#include "runtime/memory/collector.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/function.h"
#include "runtime/evaluator/block_front.h"
#include "runtime/evaluator/call_dispatch.h"
#include "runtime/evaluator/calls_fetch.h"
#include "runtime/evaluator/calls_internal.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/natives/natives.h"
#include "runtime/natives/natives_support.h"
#include "runtime/evaluator/values.h"
#include "runtime/memory/memory.h"
#include "runtime/stack.h"

namespace zel::interpreter {

namespace {

// The values of the words a routine's frame way reads (routine_words).
struct RoutineValues {
    const Cell* values[block_plan::MAX_ROUTINE_WORDS];
    uint32_t count;
};

// Four slots in a row after a function's leading arguments, by the bits
// of the index (bit k set: slot k is a refinement's flag): a flag off is a
// logic false, any other slot a none.
struct RestRun {
    alignas(64) Cell cells[4];
};
constexpr auto REST_RUNS = [] {
    std::array<RestRun, 16> runs{};
    for (uint32_t i = 0; i < 16; ++i)
        for (uint32_t k = 0; k < 4; ++k) runs[i].cells[k] = Cell{(i >> k & 1) ? TYPE_LOGIC : TYPE_NONE, 0, 0, 0};
    return runs;
}();

// A function's slots after its leading arguments: refinements off, their
// arguments none, then the locals. A few are pushed by the summary's
// pattern when the stack has room for them all; else one by one from the
// descriptors, so that a full stack is met where it always was.
inline void push_rest(const Cell* descs, const Cell* tail) {
    // The pattern's slots are written four at a time, whole cells copied
    // from REST_RUNS: the room asked for covers the cells written past the
    // new top (up to three, dead ones). (No pattern, a count of 0, wraps to
    // the largest count: never room.)
    uint32_t n = plan_bits(descs) >> PLAN_REST_SHIFT;
    // Up to four slots, the commonest (a few refinements and locals): one
    // run written, no loop.
    if (n - 1 < 4 && stack::top + 4 <= stack::args_end) [[likely]] {
        Cell* c = stack::top;
        const Cell* run = REST_RUNS[plan_rest(descs) & 15].cells;
        stack::top = c + n;
        c[0] = run[0];
        c[1] = run[1];
        c[2] = run[2];
        c[3] = run[3];
        return;
    }
    if (uint64_t{n - 1} + 4 <= static_cast<uint64_t>(stack::args_end - stack::top)) [[likely]] {
        uint32_t flags = plan_rest(descs);
        Cell* c = stack::top;
        Cell* last = c + n;
        stack::top = last;
        do {
            const Cell* run = REST_RUNS[flags & 15].cells;
            flags >>= 4;
            c[0] = run[0];
            c[1] = run[1];
            c[2] = run[2];
            c[3] = run[3];
        } while ((c += 4) < last);
        return;
    }
    for (const Cell* d = descs + plan_after(descs); d < tail; ++d) {
        switch (cell::type(d)) {
            case TYPE_TYPESET:
                if (kind_of(d) != ARG_RETURN) set_none(stack::push_new());
                break;
            case TYPE_REFINEMENT: set_logic(stack::push_new(), false); break;
            case TYPE_INTEGER: function::push_refinement_off(cell::get_int(d)); break;
            default: break;
        }
    }
}

// Every refinement of a native absent, in slots a path then fills (see
// NO_REFS).
inline void no_refinements(int32_t* refs) { std::fill_n(refs, MAX_REFS, -1); }

// Fills the marked frame of an untraced call of `fn` (a function, a
// routine, a native or an action), whose more block is `more`, by its
// list: the arguments fetched (fetch_arguments), then a function's or a
// routine's other slots, or a native called; a list the summary cannot
// serve goes the general way. `stop` is set when an argument's evaluation leaves an exit
// pending (the frame then unfilled).
[[gnu::always_inline]] inline Cell* fetch_by_list(const Cell* fn, const Cell* more, Cell* cursor, Cell* end,
                                                  const Cell* code, const Cell* name, bool infix, bool& stop) {
    SeriesBuffer* lb = series::buffer_of(arg_list(fn, more));
    const Cell* descs = own_cells(lb);
    if (!FRONTS || !(plan_bits(descs) & PLAN_SIMPLE)) {
        cursor = eval_arguments_plain(fn, cursor, end, code, name, infix);
        stop = pending != 0;
        return cursor;
    }
    bool native = is_native_like(cell::type(fn));
    // (The list is pinned while an argument's code runs; nothing after
    // reads it where it could have moved.)
    cursor = fetch_arguments<true>(fn, descs, cursor, end, code, name, stop, lb, infix);
    if (stop) return cursor;
    if (native) call_native_unrefined(fn);
    else if (plan_bits(descs) & PLAN_REST) push_rest(descs, lb->tail_cell());
    return cursor;
}

// Runs a function (a copy, not a pointer into a series) whose frame holds
// its arguments; `body` is a copy of its body cell.
inline void run_function(const Cell* fn, const Cell* name, const Cell* body) {
    if (fn->header & (function::FLAG_NO_TRACE | function::FLAG_TRACE))
        call_function(fn, function::context(fn), name, 0);
    else run_body(fn, body, name);
}

// Ends a call: its frame is unwound and its result replaces the callable
// pushed below the frame (sub), or becomes the current result.
inline void finish(bool sub) {
    if (sub) {
        stack::unwind();
        Cell r = *(stack::top - 1);
        --stack::top;
        *(stack::top - 1) = r;
    } else {
        stack::unwind_last();
    }
}

// The same for a call whose result is the top cell.
inline void finish_from_top(bool sub) { stack::unwind_top(!sub, 1); }

// The body `body` of function `fn`, flagged FUNCTION_ROUTINE_BIT, its
// frame filled, in one step (block_plan.h's RoutineCall): the routine's
// frame way is handed the values of the words its call reads, its value
// written over the function's cell below the frame (which the value
// replaces at the call's end: the way writes it last, once done with
// what the cell keeps alive). routine_words finds those values: the way,
// or null, with nothing changed, where the
// plan is not in force (the body or its block of words written since, the
// body planned too often, another function's), the routine's word names
// another value now or a word has no value; where the way declines too,
// the body then runs the general way. The body is planned on its second call (its
// first run marks it SERIES_RAN), sparing a function called once the plan.
// (In its one caller's code: a call of its own cost a keep a thirtieth.)
// The function's own words are read from `frame`. IN_PLACE: the call has
// no frame (calls_in_place), and nothing may allocate: a body without a
// plan declines; the slots of the first `count` arguments are read where
// `args` points instead, the other slots from `frame`.
template <bool IN_PLACE>
[[gnu::always_inline]] inline routine_table::FrameWay routine_words(const Cell* fn, const Cell* body,
                                                                    const Cell* frame, const Cell* const* args,
                                                                    uint32_t count, RoutineValues& out) {
    Node block = series::node(body);
    SeriesBuffer* buf = node_table[block];
    Node ctx = function::context(fn);
    Node plan;
    if (buf->flags & SERIES_PLANNED) [[likely]] {
        plan = plan_in_force(block, buf);
    } else {
        if (IN_PLACE || !(buf->flags & SERIES_RAN) || series::index(body) != 0) return nullptr;
        plan = block_plan::plan_routine_body(block, ctx, static_cast<uint32_t>(stack::top - stack::arguments));
    }
    if (!plan || series::index(body) != 0) return nullptr;
    const block_plan::RoutineCall* call = block_plan::routine_call_of(plan);
    if (!call || call->control.ctx != ctx || !(node_table[call->words]->flags & SERIES_PLANNED)) return nullptr;
    // The head of each place a word is read from, its length checked once
    // against the furthest slot read there (the frame's when planned).
    const char* base[2 + block_plan::MAX_ROUTINE_CONTEXTS];
    base[0] = reinterpret_cast<const char*>(frame);
    base[1] = reinterpret_cast<const char*>(memory::watched_cells);
    if (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(memory::watched_tail) -
                              reinterpret_cast<uintptr_t>(memory::watched_cells)) < call->global_end)
        return nullptr;
    for (uint32_t k = 0; k < call->contexts_count; ++k) {
        uint32_t values = context::values_of(own_cells(node_table[call->contexts[k]]));
        if (!values) return nullptr;
        SeriesBuffer* vb = node_table[values];
        if (uint64_t{vb->tail} - vb->head < call->context_end[k]) return nullptr;
        base[2 + k] = reinterpret_cast<const char*>(vb->head_cell());
    }
    auto read = [&base](block_plan::RoutineWord w) {
        return reinterpret_cast<const Cell*>(base[w.from] + w.offset);
    };
    if (differs(read(call->routine), call->control.control)) return nullptr;
    for (uint32_t i = 0; i < call->count; ++i) {
        block_plan::RoutineWord w = call->word[i];
        uint32_t slot = w.offset / sizeof(Cell);
        out.values[i] = IN_PLACE && !w.from && slot < count ? args[slot] : read(w);
    }
    out.count = call->count;
    return call->way;
}

// A function: pushed (its value keeps its body and lists alive), its frame
// marked, its arguments fetched, its body run. The more block is visited
// once, for the body cell and the list. GENERAL: the function may be of no
// kind, whose tests are then made one by one. ROUTINE: it is flagged
// FUNCTION_ROUTINE_BIT, its body tried in one step first (routine_words).
template <bool GENERAL, bool ROUTINE = false>
[[gnu::always_inline]] inline Cell* function_call(const Cell* fn_in, Cell* cursor, Cell* end, const Cell* code,
                                                  bool sub, const Cell* name) {
    Cell fn = *fn_in;
    // (The more block is found from the caller's cell, not the copy: a load
    // of one field of a copy just stored waits for the store.)
    const Cell* more = more_of(fn_in);
    // With room for the function's cell and for the frame's result cell
    // above it, push and mark need no checks of their own (GCC drops the
    // mark's); else they meet the full stack one after the other, as they
    // always did.
    if (stack::call_top < stack::call_end && stack::top + 1 < stack::args_end) [[likely]] {
        // The top is written last: the argument fetch reads it next, which
        // the frame's stores before it would make GCC read again.
        Cell* at = stack::top;
        *at = fn;
        stack::open_frame_at(at + 1, word::symbol(name), word::context(name), FRAME_INTERP_FUNC);
        stack::top = at + 1;
    } else {
        stack::push(&fn);
        stack::mark_interp_func(name);
    }
    Cell body = more[0];
    bool stop = false;
    if (GENERAL) {
        cursor = fetch_by_list(&fn, more, cursor, end, code, name, false, stop);
        if (stop) return cursor;
        run_function(&fn, name, &body);
    } else {
        // The list is built, its summary simple. Its buffer is pinned only
        // while an argument's code runs: nothing else here can move it.
        SeriesBuffer* lb = series::buffer_of(series::node(more + 1));
        const Cell* descs = own_cells(lb);
        // (The frame's result cell, which marking it made room for, is the
        // first argument's.)
        cursor = fetch_arguments<true, 1>(&fn, descs, cursor, end, code, name, stop, lb);
        if (stop) return cursor;
        if (fn.header & FUNCTION_REST_BIT) push_rest(descs, lb->tail_cell());
        RoutineValues words;
        routine_table::FrameWay way;
        if (ROUTINE && (way = routine_words<false>(&fn, &body, stack::arguments, nullptr, 0, words)) &&
            way(words.values, words.count, stack::arguments - 1, false)) {
            // (The value is in the function's cell: the frame goes, the
            // top above that cell.)
            stack::unwind();
            --stack::top;
            return cursor;
        }
        if (run_block_body<true, true>(&fn, &body, name)) return cursor;
        // (Only a call whose result is pushed comes here: see
        // call_function_plain.)
        finish_from_top(true);
        return cursor;
    }
    if (pending) return cursor;
    finish(sub);
    return cursor;
}

// The ways of the call kinds (call_dispatch.h), each on its own so that
// call_plain, which picks one, passes its arguments on without a frame of
// its own: a plain jump, as long as their signatures stay as they are (GCC
// would pass the callable by value, unless told not to change them; clang
// keeps them anyway).
#define PLAIN_CALL [[ZEL_NOIPA]]

// A function of no kind.
PLAIN_CALL Cell* call_function_general(const Cell* fn_in, Cell* cursor, Cell* end, const Cell* code, bool sub,
                                       const Cell* name) {
    return function_call<true>(fn_in, cursor, end, code, sub, name);
}

}  // namespace

// A function of kind CALL_FUNCTION whose result is pushed (`sub` is true:
// every caller's call is an argument's, an operand's or a paren's; the
// rare other one goes the general way). Its ending, not `sub`, is then
// kept through the body's run.
template <>
PLAIN_CALL Cell* call_way<CALL_FUNCTION>(const Cell* fn_in, Cell* cursor, Cell* end, const Cell* code, bool sub,
                                         const Cell* name) {
    if (!FRONTS) return call_function_general(fn_in, cursor, end, code, sub, name);
    return function_call<false>(fn_in, cursor, end, code, sub, name);
}

bool body_call_shape(const Cell* fn, uint32_t count, block_plan::BodyCall& out) {
    if (!is_flagged_function(fn) || !(fn->header & FUNCTION_ROUTINE_BIT) || count == 0 ||
        count > block_plan::MAX_BODY_CALL_ARGS)
        return false;
    const Cell* descs = own_cells(series::buffer_of(series::node(more_of(fn) + 1)));
    uint32_t plan = plan_bits(descs);
    if (!(plan & PLAN_SIMPLE) || plan_first(descs) != 1 || plan_count(descs) != count) return false;
    // (The slots after the arguments as push_rest's one run writes them.)
    uint32_t rest = 0;
    if (fn->header & FUNCTION_REST_BIT) {
        rest = plan >> PLAN_REST_SHIFT;
        if (!(plan & PLAN_REST) || rest - 1 >= 4) return false;
    }
    out.fn = *fn;
    out.count = count;
    out.rest = rest;
    out.pattern = rest ? plan_rest(descs) & 15 : 0;
    // (The types fetch_arguments pushes unchecked: for one argument that
    // takes any value, told by the summary, its plain operands.)
    for (uint32_t k = 0; k < count; ++k)
        out.takes[k] = count == 1 && (plan & PLAN_ANY_FIRST) ? ANY_OPERAND_TYPES.takes[0] : plan_types(descs)[k];
    return true;
}

namespace {

// A BodyCall's call made ready (calls_in_place's guards): the routine's way
// and the values of its words, the arguments' read where their words' lie
// (a loop's counter set in place between calls is read so), the
// function's other slots from `frame`.
struct InPlace {
    RoutineValues words;
    routine_table::FrameWay way;
    Cell frame[2 * block_plan::MAX_BODY_CALL_ARGS];
};
// 1 when ready; 0 where a guard declines, nothing done; -1 where the
// function's word names another value now.
[[gnu::always_inline]] inline int ready_in_place(const block_plan::BodyCall& c, Cell* out, InPlace& run) {
    if (c.ctx && c.ctx != stack::running_ctx) return 0;
    // (Room for what the call's push, frame and slots would take, and some:
    // a stack that would be full is the walk's to report.)
    if (stack::call_top + 1 >= stack::call_end ||
        stack::args_end - out < static_cast<ptrdiff_t>(c.count + c.rest + 8))
        return 0;
    const Cell* globals = memory::watched_cells;
    const Cell* locals = stack::running_values;
    auto at = [&](block_plan::BodyPlace p) { return (p.local ? locals : globals) + p.index; };
    const Cell* fn = at(c.word);
    if (differs(fn, c.fn)) return -1;
    const Cell* args[block_plan::MAX_BODY_CALL_ARGS];
    for (uint32_t k = 0; k < c.count; ++k) {
        args[k] = at(c.arg[k]);
        if (!in_types(c.takes[k], cell::type(args[k]))) return 0;
    }
    const Cell* rest = REST_RUNS[c.pattern].cells;
    for (uint32_t k = 0; k < 4; ++k) run.frame[c.count + k] = rest[k];
    Cell body = more_of(fn)[0];
    run.way = routine_words<true>(fn, &body, run.frame, args, c.count, run.words);
    return run.way ? 1 : 0;
}

}  // namespace

int calls_in_place(const block_plan::BodyCall& c, Cell* out, uint64_t& run, uint64_t last, Cell* counter) {
    InPlace ready;
    if (int r = ready_in_place(c, out, ready); r <= 0) return r < 0 ? STRETCH_STALE : STRETCH_DECLINED;
    // Nothing a call does but write its value and append in place: no word
    // changes but the counter, no buffer moves, nothing runs code, so the
    // values found stay where they are through the stretch.
    uint64_t i = run;
    for (;;) {
        if (!ready.way(ready.words.values, ready.words.count, out, true)) {
            run = i;
            return STRETCH_DECLINED;
        }
        if (__builtin_expect(signalled(), 0) || i >= last) break;
        ++i;
        if (counter) set_integer_payload(counter, i);
    }
    run = i;
    return STRETCH_DONE;
}

namespace {

// A function flagged FUNCTION_ROUTINE_BIT whose result is pushed, as
// call_way<CALL_FUNCTION> takes it, its body tried in one step first.
PLAIN_CALL Cell* call_function_routine(const Cell* fn_in, Cell* cursor, Cell* end, const Cell* code, bool sub,
                                       const Cell* name) {
    return function_call<false, true>(fn_in, cursor, end, code, sub, name);
}

// A function's way by its kind, with a jump: in one function, the general
// one's calls would pay the other's prologue too (GCC does not put it off
// past the test). A function flagged FUNCTION_ROUTINE_BIT is told by the
// same test, apart: a function's other ways (a paren's, an operand's,
// which name the kind themselves) call it as any flagged function.
PLAIN_CALL Cell* call_function_plain(const Cell* fn_in, Cell* cursor, Cell* end, const Cell* code, bool sub,
                                     const Cell* name) {
    constexpr uint32_t shape = CELL_TYPE_MASK | kind_bits(CALL_FUNCTION) | FUNCTION_ROUTINE_BIT;
    if ((fn_in->header & shape) == (TYPE_FUNCTION | kind_bits(CALL_FUNCTION)) && sub)
        return call_way<CALL_FUNCTION>(fn_in, cursor, end, code, true, name);
    if (FRONTS && (fn_in->header & shape) == (TYPE_FUNCTION | kind_bits(CALL_FUNCTION) | FUNCTION_ROUTINE_BIT) && sub)
        return call_function_routine(fn_in, cursor, end, code, true, name);
    return call_function_general(fn_in, cursor, end, code, sub, name);
}

// A native or an action, no control native. Natives live in tables, not
// series: nothing keeps them alive on the stack, and the result lands where
// it would have been pushed. FLAGGED: it is of kind CALL_NATIVE (or
// CALL_INTRINSIC, which stands for it), as the caller found. Each kind is
// compiled apart (call_way<CALL_NATIVE>, call_native_general): the flagged
// one's way does not test the flag again, and the other one holds none of
// that way.
template <bool FLAGGED>
[[gnu::always_inline]] inline Cell* native_call(const Cell* fn_in, Cell* cursor, Cell* end, const Cell* code, bool sub,
                                                const Cell* name) {
    Cell fn = *fn_in;
    // A flagged native, with room on the call stack for its frame and on the
    // argument stack for as many leading arguments as a flagged native can
    // have (the first takes the frame's base cell): the frame is marked and
    // the arguments pushed with no checks of their own, its list and its
    // entry taken with none of the tests the flag stands for.
    if (FLAGGED && stack::call_top < stack::call_end && stack::top + PLAIN_NATIVE_ARGS <= stack::args_end)
        [[likely]] {
        stack::mark_frame_unchecked(word::symbol(name), word::context(name), FRAME_INTERP_NATIVE);
        SeriesBuffer* lb = series::buffer_of(series::node(more_of(&fn) + 1));
        const Cell* descs = own_cells(lb);
        // The list is pinned while an argument's code runs; nothing reads
        // it once the native is called.
        bool stop = false;
        cursor = fetch_arguments<true, PLAIN_NATIVE_ARGS, true>(&fn, descs, cursor, end, code, name, stop, lb);
        if (stop) return cursor;
        call_plain_native(&fn);
        if (pending) return cursor;
        if (sub) stack::unwind(); else stack::unwind_last();
        return cursor;
    }
    // Else (no flag, or a stack near its end) the general way, which meets
    // a full stack where it always did.
    stack::mark_interp_native(name);
    cursor = eval_arguments_plain(&fn, cursor, end, code, name, false);
    if (pending) return cursor;
    if (sub) stack::unwind(); else stack::unwind_last();
    return cursor;
}

// A native or an action of no kind.
PLAIN_CALL Cell* call_native_general(const Cell* fn, Cell* cursor, Cell* end, const Cell* code, bool sub,
                                     const Cell* name) {
    return native_call<false>(fn, cursor, end, code, sub, name);
}

}  // namespace

// A native or an action of kind CALL_NATIVE or CALL_INTRINSIC (which then
// goes CALL_NATIVE's way when its intrinsic way declines).
template <>
PLAIN_CALL Cell* call_way<CALL_NATIVE>(const Cell* fn, Cell* cursor, Cell* end, const Cell* code, bool sub,
                                       const Cell* name) {
    return native_call<FRONTS>(fn, cursor, end, code, sub, name);
}

namespace {

// The intrinsic way `way` of poke (PLAIN 2: a block and an index) or append
// (PLAIN 1: a series): those arguments taken as they are, then the value,
// which may be integer arithmetic (PLAIN_ARITHMETIC: `poke counts k 1 +
// pick counts k`, `append b i + j`); as intrinsic_call otherwise.
template <uint32_t PLAIN>
inline Cell* chain_last_call(Cell* cursor, Cell* end, Cell* out, actions::Intrinsic way) {
    const Cell* args[PLAIN + 1];
    if (cursor + PLAIN > end) return nullptr;
    for (uint32_t i = 0; i < PLAIN; ++i)
        if (!(args[i] = plain_operand(cursor + i))) return nullptr;
    Cell value;
    Cell* next = read_chain<PLAIN_ARITHMETIC>(cursor + PLAIN, end, &value);
    if (!next) return nullptr;
    args[PLAIN] = &value;
    return way(args, out) ? next : nullptr;
}

}  // namespace

// An action of kind CALL_INTRINSIC: its intrinsic way on arguments taken as
// they are, its result where the frame's base cell would have been; else
// the flagged native's way. (Apart, so that the other natives' calls pay
// nothing for it.)
template <>
PLAIN_CALL Cell* call_way<CALL_INTRINSIC>(const Cell* fn, Cell* cursor, Cell* end, const Cell* code, bool sub,
                                          const Cell* name) {
    if (stack::top < stack::args_end) {
        Cell* out = stack::top;
        // (pick, the commonest, is told by one test.)
        uint32_t slot = native::position(fn);
        Cell* next = slot == ACT_PICK     ? intrinsic_call(fn, cursor, end, out)
                     : slot == ACT_APPEND ? chain_last_call<1>(cursor, end, out, actions::append_in_place)
                     : slot == ACT_POKE   ? chain_last_call<2>(cursor, end, out, actions::poke_in_place)
                                          : intrinsic_call(fn, cursor, end, out);
        if (next) {
            if (sub) stack::top = out + 1; else stack::set_last_keep(out);
            return next;
        }
    }
    return call_way<CALL_NATIVE>(fn, cursor, end, code, sub, name);
}

namespace {

// A routine of no kind: pushed (its value keeps its lists alive), its
// frame marked, its arguments fetched by its list, its body run.
PLAIN_CALL Cell* call_routine_general(const Cell* fn_in, Cell* cursor, Cell* end, const Cell* code, bool sub,
                                      const Cell* name) {
    Cell fn = *fn_in;
    stack::push(&fn);
    stack::mark_interp_native(name);
    bool stop = false;
    cursor = fetch_by_list(&fn, more_of(&fn), cursor, end, code, name, false, stop);
    if (stop) return cursor;
    if (cell::type(&fn) == TYPE_ROUTINE) exec_routine(&fn);
    finish(sub);
    return cursor;
}

// A type predicate's call (a routine whose body tests its one argument's
// type: routine::tested_type) whose argument is taken as it is, or is a
// call of an intrinsic whose arguments are (`none? pick tree 1`): the test
// made here, its answer written into `out` (a cell at or above the stack's
// top, within the stack), with no frame marked and nothing pushed. Nothing
// it does can fail or run code, so no frame could be seen meanwhile. Its
// argument must take the value with no check (PLAN_ANY_FIRST: the
// predicates' `value [any-type!]`). Returns the cursor after the argument,
// or null (`out` unchanged) for any other shape: an argument to evaluate,
// an operator after it, a value the argument would have to check.
[[gnu::always_inline]] inline Cell* type_test_call(const Cell* descs, uint32_t type, Cell* cursor, Cell* end, Cell* out) {
    if (cursor >= end || !(plan_bits(descs) & PLAN_ANY_FIRST)) return nullptr;
    const Cell* v = cursor;
    Cell* next = cursor + 1;
    uint32_t t = cell::type(cursor);
    if (t == TYPE_WORD) {
        v = bound_value(cursor);
        if (!v) return nullptr;
        if (is_intrinsic(v)) {
            // (poke's own way is call_way<CALL_INTRINSIC>'s: left to it.)
            if (native::position(v) == ACT_POKE || !(next = intrinsic_call(v, next, end, out))) return nullptr;
            // (intrinsic_call has made sure that no operator follows.)
            v = out;
        } else if (!is_plain_value(cell::type(v)) || infix_follows(next, end)) {
            return nullptr;
        }
    } else if (!is_literal(t) || infix_follows(next, end)) {
        return nullptr;
    }
    uint32_t vt = cell::type(v);
    if (!in_types(ARG_TYPES, vt)) return nullptr;
    set_logic(out, vt == type);
    return next;
}

}  // namespace

// A routine of kind CALL_ROUTINE, with room on both stacks for its cell,
// its frame and its arguments: pushed and marked with no checks of their
// own, the arguments fetched as a flagged native's are (the list pinned
// only while an argument's code runs: the routine's cell, pushed, keeps it
// alive), the body taken from the registry's table. Else, or with no body
// registered, the general way, which meets a full stack where it always
// did.
template <>
PLAIN_CALL Cell* call_way<CALL_ROUTINE>(const Cell* fn_in, Cell* cursor, Cell* end, const Cell* code, bool sub,
                                        const Cell* name) {
    if (!FRONTS) return call_routine_general(fn_in, cursor, end, code, sub, name);
    Cell fn = *fn_in;
    const Cell* more = more_of(fn_in);  // (not the copy: see function_call)
    uint32_t number = static_cast<uint32_t>(cell::get_int(more + 2));
    if (uint32_t type = routine::tested_type(number); type && stack::top < stack::args_end) {
        Cell* out = stack::top;
        if (Cell* next = type_test_call(own_cells(series::buffer_of(series::node(more + 1))), type, cursor, end, out)) {
            if (sub) stack::top = out + 1; else stack::set_last_keep(out);
            return next;
        }
    }
    routine::Body body = routine::body_at(number);
    if (stack::call_top < stack::call_end && stack::top + 1 + PLAIN_NATIVE_ARGS <= stack::args_end && body)
        [[likely]] {
        SeriesBuffer* lb = series::buffer_of(series::node(more + 1));
        const Cell* descs = own_cells(lb);
        Cell* at = stack::top;
        *at = fn;
        stack::top = at + 1;
        stack::mark_frame_unchecked(word::symbol(name), word::context(name), FRAME_INTERP_NATIVE);
        bool stop = false;
        cursor = fetch_arguments<true, PLAIN_NATIVE_ARGS, true>(&fn, descs, cursor, end, code, name, stop, lb);
        if (stop) return cursor;
        Cell* base = stack::arguments;
        run_entry(body, base, static_cast<int>(stack::top - base));
        stack::top = base + 1;
        finish(sub);
        return cursor;
    }
    return call_routine_general(fn_in, cursor, end, code, sub, name);
}

namespace {

// Each type's general way. (In line in call_plain too: a native of no
// kind, such as append, then costs no second jump.)
[[gnu::always_inline]] inline Cell* general_way(const Cell* fn, Cell* cursor, Cell* end, const Cell* code, bool sub,
                                                const Cell* name) {
    uint32_t t = cell::type(fn);
    if (t == TYPE_FUNCTION) return call_function_general(fn, cursor, end, code, sub, name);
    if (!is_native_like(t)) return call_routine_general(fn, cursor, end, code, sub, name);
    return call_native_general(fn, cursor, end, code, sub, name);
}

}  // namespace

template <>
PLAIN_CALL Cell* call_way<CALL_GENERAL>(const Cell* fn, Cell* cursor, Cell* end, const Cell* code, bool sub,
                                        const Cell* name) {
    return general_way(fn, cursor, end, code, sub, name);
}

#undef PLAIN_CALL

Cell* fetch_plain(const Cell* fn, Cell* cursor, Cell* end, const Cell* code, const Cell* name, bool infix) {
    bool stop = false;
    return fetch_by_list(fn, more_of(fn), cursor, end, code, name, infix, stop);
}

// The one dispatch: each kind's way, told by the header's bits (one test
// each: cheaper than a switch's jump).
Cell* call_plain(const Cell* fn, Cell* cursor, Cell* end, const Cell* code, bool sub, const Cell* name) {
    // (Without fronts every call goes its type's general way: the frame
    // marked, the arguments fetched by eval_arguments.)
    if (!FRONTS) return call_way<CALL_GENERAL>(fn, cursor, end, code, sub, name);
    uint32_t t = cell::type(fn);
    if (t == TYPE_FUNCTION) return call_function_plain(fn, cursor, end, code, sub, name);
    // Natives and actions of a kind need no tests of their type or slot.
    uint32_t kind = fn->header;
    if (kind & kind_bits(CALL_NATIVE)) return call_way<CALL_NATIVE>(fn, cursor, end, code, sub, name);
    if (kind & kind_bits(CALL_INTRINSIC)) return call_way<CALL_INTRINSIC>(fn, cursor, end, code, sub, name);
    if (kind & kind_bits(CALL_EITHER)) {
        if ((kind & CALL_KIND_MASK) == kind_bits(CALL_EITHER))
            return call_way<CALL_EITHER>(fn, cursor, end, code, sub, name);
        return call_way<CALL_IF>(fn, cursor, end, code, sub, name);
    }
    // (Only a routine's kind holds this bit.)
    if (kind & kind_bits(CALL_ROUTINE)) return call_way<CALL_ROUTINE>(fn, cursor, end, code, sub, name);
    return general_way(fn, cursor, end, code, sub, name);
}

namespace {

// The refinement descriptor written with the same id as `sym` (the usual
// case), else the one find_refinement resolves, or -1.
inline int32_t refinement_at(const Cell* descs, int32_t count, uint32_t sym) {
    for (int32_t i = static_cast<int32_t>(plan_after(descs)); i < count; ++i)
        if (cell::type(descs + i) == TYPE_REFINEMENT && word::symbol(descs + i) == sym) return i;
    return find_refinement(descs, count, sym);
}

// The refinement descriptor named by the path's word `item`, when the word
// is bound to the context `ctx` of the function whose list is `descs`
// (`count` cells) at the slot of a refinement of the same id, as a call of
// that function leaves it (bind_refinement_word); null otherwise. A
// function's descriptors follow the summary in the order of its context's
// words (its return type, which has none, comes after its refinements).
inline const Cell* bound_refinement(const Cell* item, Node ctx, const Cell* descs, uint32_t count) {
    if (word::context(item) != ctx || word::index(item) >= count - 1) return nullptr;
    const Cell* r = descs + 1 + word::index(item);
    return cell::type(r) == TYPE_REFINEMENT && word::symbol(r) == word::symbol(item) ? r : nullptr;
}

// The refinement descriptor written with the id `sym` at or after `from`
// (those between are refinements left out, and their arguments), or null.
// A path that skips refinements but keeps the declared order is still in
// order: none of the refinements it names can have been given before.
inline const Cell* later_refinement(const Cell* from, const Cell* descs_tail, uint32_t sym) {
    for (; from < descs_tail; ++from)
        if (cell::type(from) == TYPE_REFINEMENT && word::symbol(from) == sym) return from;
    return nullptr;
}

// Whether the path's items from `p` up to `path_tail` are all words, as
// call_refined takes them.
inline bool words_from(const Cell* p, const Cell* path_tail) {
    for (; p < path_tail; ++p)
        if (cell::type(p) != TYPE_WORD) return false;
    return true;
}

// call_path's work, for the two ways in: a function and the path's items
// the caller has read, all words (words_from), the path's buffer `pb`
// ending at `path_tail`.
// PLAIN: the callable is a function of kind CALL_FUNCTION, whose list is
// built, its summary simple, and which is called as a plain call calls it;
// the list and the path are then kept only while an argument's code runs
// (PathKeep), the caller holding neither. Else any callable, the caller
// keeping the path rooted and pinned through the call.
template <bool PLAIN>
[[gnu::always_inline]] inline Cell* call_refined(const Cell* fn_in, Cell* cursor, Cell* end, const Cell* code,
                                                 const Cell* path, const Cell* name_pos, SeriesBuffer* pb,
                                                 const Cell* path_tail) {
    Cell fn = *fn_in;
    uint32_t t = cell::type(&fn);
    if (!PLAIN && t == TYPE_ROUTINE) return nullptr;
    // (A flagged function's list is built: it is pushed with its frame.)
    if (!PLAIN) stack::push(&fn);  // kept alive while its list may be built
    const Cell* more = more_of(fn_in);  // (not the copy: see function_call)
    Cell body = more[0];  // a function's, read before the list may be built
    SeriesBuffer* lb = series::buffer_of(PLAIN ? series::node(more + 1) : arg_list(&fn, more));
    const Cell* descs = own_cells(lb);
    if (!PLAIN && !(plan_bits(descs) & PLAN_SIMPLE)) {
        --stack::top;
        return nullptr;
    }
    PinIf<!PLAIN> pin_list(lb);
    const PathKeep keep{lb, pb, const_cast<Cell*>(path)};
    Cell name = *name_pos;
    cell::clear_new_line(&name);
    bool native = !PLAIN && is_native_like(t);
    if (PLAIN) {
        // As function_call: with room for the function's cell and the
        // frame's result cell, neither needs a check of its own; else they
        // meet the full stack one after the other.
        if (stack::call_top < stack::call_end && stack::top + 1 < stack::args_end) [[likely]] {
            Cell* at = stack::top;
            *at = fn;
            stack::open_frame_at(at + 1, word::symbol(&name), word::context(&name), FRAME_INTERP_FUNC);
            stack::top = at + 1;
        } else {
            stack::push(&fn);
            stack::mark_interp_func(&name);
        }
    } else if (native) {
        stack::mark_interp_native(&name);
    } else {
        stack::mark_interp_func(&name);
    }
    bool stop = false;
    cursor = fetch_arguments<PLAIN, PLAIN ? 1 : 0>(&fn, descs, cursor, end, code, &name, stop, keep);
    if (stop) return cursor;
    Cell* base = stack::arguments;
    const Cell* descs_tail = lb->tail_cell();
    int32_t refs[MAX_REFS];
    if (native) no_refinements(refs);
    else if (!PLAIN || (fn.header & FUNCTION_REST_BIT)) push_rest(descs, descs_tail);
    int32_t argc = static_cast<int32_t>(stack::top - base);
    // The refinements in the order the path gives them, each followed by its
    // arguments. They mostly come in the order the function declares them,
    // written as there: the descriptor after the previous refinement's
    // arguments is tried first, then the ones after it, for refinements left
    // out (a function's names are distinct, so an equal id is the only
    // match).
    // While they do, no refinement can come twice, and its slot is not read
    // back for the test: a load of part of a cell just written whole (by
    // push_rest) waits for the write.
    const Cell* guess = descs + plan_after(descs);
    bool ordered = true;
    for (const Cell* item = name_pos + 1; item < path_tail; ++item) {
        // The arguments' code may have changed the path's items since they
        // were checked.
        if (cell::type(item) != TYPE_WORD) {
            Cell el = *item;
            fire(ERR_SCRIPT, "bad-refine", &el);
        }
        uint32_t sym = word::symbol(item);
        const Cell* r = guess;
        if (r >= descs_tail || cell::type(r) != TYPE_REFINEMENT || word::symbol(r) != sym)
            r = later_refinement(r + 1, descs_tail, sym);
        if (!r) [[unlikely]] {
            // Out of the declared order: the word's binding from an earlier
            // call names it, else it is looked for.
            ordered = false;
            uint32_t listed = static_cast<uint32_t>(descs_tail - descs);
            r = native ? nullptr : bound_refinement(item, function::context(&fn), descs, listed);
            if (!r) {
                int32_t at = refinement_at(descs, static_cast<int32_t>(descs_tail - descs), sym);
                if (at < 0) {
                    Cell el = *item;
                    fire(ERR_SCRIPT, "no-refine", &name, &el);
                }
                r = descs + at;
            }
        }
        uint32_t slot = word::index(r);
        if (PLAIN) bind_refinement_word(item, function::context(&fn), slot);
        else if (!native) bind_refinement(item, &fn, slot);
        Cell* dst = base + slot;
        if (ordered && !native) set_logic(dst, true);
        else record_refinement(native, slot, true, refs, argc, base, path);
        // The refinement's flag, then its arguments (a function's).
        for (guess = r + 1; guess < descs_tail; ++guess) {
            const Cell* d = guess;
            if (cell::type(d) != TYPE_TYPESET || kind_of(d) == ARG_RETURN) break;
            Cell* before = stack::top;
            const Cell* v = kind_of(d) == ARG_EVAL && cursor < end ? plain_operand(cursor) : nullptr;
            if (v) {
                // A plain operand is taken in place, with the operators after it.
                const Cell* op = infix_follows(++cursor, end);
                if (native || op) {
                    stack::push(v);
                    if (op) {
                        {
                            PathKept<PLAIN> kept(keep);
                            cursor = infix_from(cursor, end, code, before, true, op);
                        }
                        if (pending) return cursor;
                    }
                    v = stack::top_cell();
                } else if (before >= stack::args_end) {
                    stack::overflow(5);  // where its push would have met a full stack
                }
            } else {
                {
                    PathKept<PLAIN> kept(keep);
                    cursor = fetch_arg_of(&fn, &name, code, cursor, end,
                                          {kind_of(d), spec_position(descs, static_cast<int32_t>(d - descs))});
                }
                end = end_now(code, end);
                if (pending) return cursor;
                v = stack::top_cell();
            }
            if (!typeset::contains(d, cell::type(v))) {
                if (stack::top == before) v = stack::push(v);  // reported from where it would have been pushed
                expect_arg(&name, &fn, v, spec_position(descs, static_cast<int32_t>(d - descs)));
            }
            if (native) {
                ++argc;
            } else {
                *++dst = *v;
                stack::top = before;
            }
        }
    }
    // As run_function, in line. A function's value is the top cell then
    // (call_function leaves it in the frame's result cell, the top one).
    if (native) call_native(&fn, refs);
    else if (PLAIN) run_block_body<true, false, true>(&fn, &body, &name);
    else if (fn.header & (function::FLAG_NO_TRACE | function::FLAG_TRACE))
        call_function(&fn, function::context(&fn), &name, 0);
    else run_body<true>(&fn, &body, &name);
    if (pending) return cursor;
    if (native) finish(true); else finish_from_top(true);
    return cursor;
}

}  // namespace

namespace {
// call_refined for any callable, out of line: call_sub_path, which puts all
// it calls in line, then holds one copy of the refinement walk (the flagged
// functions'), not two.
[[gnu::noinline]] Cell* call_refined_any(const Cell* fn_in, Cell* cursor, Cell* end, const Cell* code,
                                         const Cell* path, const Cell* name_pos, SeriesBuffer* pb) {
    return call_refined<false>(fn_in, cursor, end, code, path, name_pos, pb, pb->tail_cell());
}
}  // namespace

Cell* call_path(const Cell* fn_in, Cell* cursor, Cell* end, const Cell* code, const Cell* path, const Cell* name_pos) {
    SeriesBuffer* pb = series::buffer_of(path);
    if (!words_from(name_pos + 1, pb->tail_cell())) return nullptr;
    return call_refined_any(fn_in, cursor, end, code, path, name_pos, pb);
}

namespace {
// call_sub_path's way for any callable but a flagged function, or a path
// with other items than words, the path's head at `head` holding callable
// `fn_value`: the path's cell rooted and its buffer kept in place through
// the call. (It looks at the items itself: a seventh argument would go on
// the machine stack, and GCC would then keep a frame pointer through all
// of call_sub_path.)
[[gnu::noinline]] Cell* call_path_other(const Cell* path, const Cell* head, const Cell* fn_value, Cell* cursor,
                                        Cell* end, const Cell* code) {
    collector::Root keep_path(const_cast<Cell*>(path));
    SeriesBuffer* pb = series::buffer_of(path);
    bool words = words_from(head + 1, pb->tail_cell());
    Pin pin(pb);
    Cell fn = *fn_value;  // called after its list may be built
    Cell* saved_top = stack::top;
    Cell* next = words ? call_refined_any(&fn, cursor, end, code, path, head, pb) : nullptr;
    cursor = next ? next : eval_code(&fn, cursor, end, code, true, path, head, nullptr, 0, false);
    return end_path_call(cursor, path, saved_top, true);
}

// walk_path for call_sub_path, with no more arguments than it has: the way
// there is a jump.
[[gnu::noinline]] Cell* walk_sub_path(const Cell* path, Cell* cursor, Cell* end, const Cell* code) {
    return walk_path(path, cursor, end, code, false, false, true, false);
}
}  // namespace

// A path whose head word holds a callable is called here, its result
// pushed; the rest goes to walk_path. `at` may be the path's cell in the
// code: its head is looked up from there, then the call goes on with a copy
// of it, which stays as it is through the call: the call walks the path in
// the form it had when it began, that cell rooted and its buffer kept in
// place while code can run. (The lookup reads `at` rather than the copy: a
// load of a field of a copy just stored waits for the store, at the start
// of the chain of loads the call waits for.) Everything it calls in this
// file but call_path_other is put in line (flatten): GCC otherwise leaves
// the body's run and the frame's end out of line in a function this size.
// noipa keeps its arguments as they are, so that the calls to it are plain
// jumps.
[[gnu::flatten, ZEL_NOIPA]] Cell* call_sub_path(const Cell* at, Cell* cursor, Cell* end, const Cell* code) {
    const Cell* head;
    const Cell* fn_value;
    SeriesBuffer* pb;
    {
        // (The index is within the series: no clamping.)
        pb = node_table[series::node(at)];
        head = pb->head_cell() + series::index(at);
    }
    Cell copy = *at;
    const Cell* path = &copy;
    if (head >= pb->tail_cell() || cell::type(head) != TYPE_WORD || !(fn_value = bound_value(head)) ||
        !is_callable(cell::type(fn_value))) [[unlikely]]
        return walk_sub_path(path, cursor, end, code);
    // Flagged functions, the commonest, compiled apart. (Control natives
    // take the same flag bit: the type is tested with it.) Their call ends
    // the way end_path_call would end it: untraced here, it stays so through
    // the call, for tracing only begins and ends within a native's run.
    // A path with other items than words goes the general way.
    const Cell* path_tail = pb->tail_cell();
    if (is_flagged_function(fn_value) && words_from(head + 1, path_tail)) [[likely]]
        return call_refined<true>(fn_value, cursor, end, code, path, head, pb, path_tail);
    return call_path_other(path, head, fn_value, cursor, end, code);
}

Cell* call_named_path(const Cell* path, Cell* cursor, Cell* end, const Cell* code, bool sub, bool case_) {
    if (sub && !case_) [[likely]] return call_sub_path(path, cursor, end, code);
    SeriesBuffer* pb = series::buffer_of(path);
    if (static_cast<int64_t>((pb->tail - pb->head) / sizeof(Cell)) > static_cast<int64_t>(series::index(path))) {
        // The index is within the series: no clamping.
        const Cell* head = pb->head_cell() + series::index(path);
        const Cell* fn_value = cell::type(head) == TYPE_WORD ? bound_value(head) : nullptr;
        if (fn_value && is_callable(cell::type(fn_value))) {
            // call_sub_path makes the call (its result then made the
            // current result, unless sub).
            Cell* saved_top = stack::top;
            cursor = call_sub_path(path, cursor, end, code);
            if (!sub && !pending) {
                Cell r = *stack::top_cell();
                stack::top = saved_top;
                stack::set_last_keep(&r);
            }
            return cursor;
        }
    }
    return walk_path(path, cursor, end, code, false, false, sub, case_);
}

}  // namespace zel::interpreter
