// The front of a block's evaluation, in line in its callers: a function's
// body and a paren mostly start with a call, which is then made without
// eval_block_at's own call and register saves.
#pragma once
#include <cstring>
#include "runtime/cell.h"
#include "runtime/evaluator/call_dispatch.h"
#include "runtime/evaluator/call_flags.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/evaluator/plan_walk.h"
#include "runtime/evaluator/values.h"
#include "runtime/memory/guards.h"
#include "runtime/memory/memory.h"
#include "runtime/signals.h"
#include "runtime/stack.h"

namespace zel::interpreter {

// A block's walk after its first expression, made before it (by a front):
// the walk goes on from `cursor` when the block has more, its code frame
// `frame` and its pinned buffer `buf` as eval_block_at makes them, `slot`
// where each value lands and `seen` as walk_rest takes it; else the block's
// end is met as the walk meets it. False when the end was met with
// signalled() clear (no exit pending), as eval_block_front tells it.
[[gnu::always_inline]] inline bool walk_on(CodeFrame& frame, SeriesBuffer* buf, Cell* cursor, Cell* tail, Cell* slot,
                                           const Cell* seen) {
    if (cursor >= tail) [[likely]] {
        if (!__builtin_expect(signalled(), 0)) return false;
        serve_block_end();
        return true;
    }
    walk_rest(frame, buf, cursor, tail, slot, seen);
    return true;
}

// eval_block_at(code, buf, head), `tail` the end of the block's buffer; with
// PATHS (a paren), a block whose first value is a path goes to eval_paren_path.
template <bool PATHS>
[[gnu::always_inline]] inline void eval_block_other(const Cell* code, SeriesBuffer* buf, Cell* head, Cell* tail) {
    if (PATHS && head < tail && cell::type(head) == TYPE_PATH) eval_paren_path(code, buf, head);
    else eval_block_at(code, buf, head);
}

// eval_block_at(code, buf, head) for a block whose first value, at `head`,
// is a word whose value `v` is no callable. A block of that word alone
// whose value is taken as it is (`[x]`) pushes `v`, as eval_block_at would
// push it (nothing can fail: the stack has room). Out of line: the
// callers' own code stays as it was for their commoner blocks.
// So is a block of integer arithmetic alone whose first value is that word
// (`(i // 10)`: integer_paren).
template <bool PATHS>
[[gnu::noinline]] void eval_block_word(const Cell* code, SeriesBuffer* buf, Cell* head, Cell* tail, const Cell* v) {
    if (head + 1 != tail || !is_plain_value(cell::type(v)) || stack::top >= stack::args_end) [[unlikely]] {
        if (!integer_paren(head, tail)) return eval_block_other<PATHS>(code, buf, head, tail);
    } else {
        *stack::top++ = *v;
    }
    if (__builtin_expect(signalled(), 0)) serve_block_end();
}

// eval_block_plain(code). A block whose first value is a word naming a
// callable (no value taken as it is, so it needs the code frame and the
// pin) has that call made here, as eval_block_at's walk would make it; the
// expressions after it, when there are any, are walked by walk_rest. One
// whose first value is another word goes to eval_block_word, with the
// word's value. Any other block goes to eval_block_at; with PATHS (a
// paren), one whose first value is a path to eval_paren_path. A function's
// body (not PATHS) mostly starts with if, unless or either, and a paren
// with a function's call: of those kinds, they go their kinds' ways
// (dispatch_call) here, with no call_plain between. `head` and `tail` are the block's
// in `buf`, as the caller read them.
template <bool PATHS>
[[gnu::always_inline]] inline bool eval_block_front_at(const Cell* code, SeriesBuffer* buf, Cell* head, Cell* tail) {
    const Cell* v;
    if (head < tail && cell::type(head) == TYPE_WORD && (v = bound_value(head))) [[likely]] {
        uint32_t vt = cell::type(v);
        if (!is_callable(vt)) [[unlikely]] {
            eval_block_word<PATHS>(code, buf, head, tail, v);
            return true;
        }
        // (The header is read before the pin's and the code frame's stores.)
        constexpr uint32_t either = TYPE_NATIVE | kind_bits(CALL_EITHER);
        constexpr uint32_t if_ = TYPE_NATIVE | kind_bits(CALL_IF);
        constexpr uint32_t function = TYPE_FUNCTION | kind_bits(CALL_FUNCTION);
        uint32_t shape = v->header & (CELL_TYPE_MASK | CALL_KIND_MASK);
        Cell* slot = stack::top;
        Pin pin(buf);
        CodeScope scope(*code, head);
        const Cell* seen = nullptr;
        Cell* cursor;
        if (!PATHS && shape == either)
            cursor = call_named<CALL_EITHER>(head, v, tail, &scope.frame.code, false, seen);
        else if (!PATHS && shape == if_)
            cursor = call_named<CALL_IF>(head, v, tail, &scope.frame.code, false, seen);
        else if (PATHS && (shape & (CELL_TYPE_MASK | kind_bits(CALL_FUNCTION))) == function)
            cursor = call_named<CALL_FUNCTION>(head, v, tail, &scope.frame.code, false, seen);
        else
            cursor = call_named(head, v, tail, &scope.frame.code, false, seen);
        return walk_on(scope.frame, buf, cursor, tail, slot, seen);
    }
    eval_block_other<PATHS>(code, buf, head, tail);
    return true;
}
template <bool PATHS>
[[gnu::always_inline]] inline bool eval_block_front(const Cell* code, SeriesBuffer* buf) {
    return eval_block_front_at<PATHS>(code, buf, buf->head_cell() + series::index(code), buf->tail_cell());
}
template <bool PATHS>
[[gnu::always_inline]] inline bool eval_block_front(const Cell* code) {
    return eval_block_front<PATHS>(code, node_table[series::node(code)]);
}

// Nonzero where a word's value `now` is not the value `planned`: compared
// whole, two machine words at a time, so that two such results can be told
// by one test (the header's line break aside: a value set again from other
// code may carry its own).
inline uint64_t differs(const Cell* now, const Cell& planned) {
    uint64_t a[2], b[2];
    std::memcpy(a, now, sizeof a);
    std::memcpy(b, &planned, sizeof b);
    return ((a[0] ^ b[0]) & ~uint64_t{FLAG_NEW_LINE}) | (a[1] ^ b[1]);
}

// A function's body by its plan's control (block_plan.h's Control), its
// cells from `head`: -1 when the plan has none or a guard or an operand
// declines (nothing done: the general way then), else what
// eval_block_front would answer (1: an exit or signal pending at the
// end).
[[gnu::always_inline]] inline int follow_control(Node plan, Cell* head) {
    const block_plan::Control* c = block_plan::control_of(plan);
    if (!c) return -1;
    if (stack::top >= stack::args_end || stack::call_top >= stack::call_end) return -1;
    if (c->ctx && c->ctx != stack::running_ctx) return -1;
    const plan_run::Bases at = plan_run::bases_now();
    int32_t x, y;
    if (differs(at.values + c->control_index, c->control) | differs(at.values + c->op_index, c->op) ||
        !plan_run::integer_operand<true>(c->left, x, at) || !plan_run::integer_operand<true>(c->right, y, at))
        return -1;
    bool yes = arith::comparison_holds(static_cast<int>(c->fast), x, y);
    // (The control and its word are read in place: the branch's way reads
    // them before any code runs, the word's symbol and context only.)
    planned_control(c, yes, head + 4, head);
    if (!__builtin_expect(signalled(), 0)) return 0;
    serve_block_end();
    return 1;
}

// A function's body `body` (its buffer `buf`, the function running
// innermost) by its plan: follow_control's answer, or -1 for the general
// way. A body is planned on its second run (`SERIES_RAN` marks its first),
// again after its block changed, up to block_plan::MAX_REPLANS times (one
// found of no shape a plan serves is marked SERIES_UNPLANNED and left);
// `buf` is read again after a plan is made (which allocates).
[[gnu::always_inline]] inline int run_planned_body(const Cell* body, SeriesBuffer*& buf) {
    uint32_t flags = buf->flags;
    if (flags & SERIES_UNPLANNED) return -1;
    if (!(flags & SERIES_PLANNED)) [[unlikely]] {
        if (!(flags & SERIES_RAN)) {
            // (A body of another length than a control's is marked at
            // once: no look at its shape at its next run.)
            uint32_t bytes = buf->tail - buf->head;
            buf->flags = flags | SERIES_RAN | (block_plan::control_length(bytes) ? 0 : SERIES_UNPLANNED);
            return -1;
        }
        if (series::index(body) != 0) return -1;
        block_plan::plan_body(series::node(body));
        buf = node_table[series::node(body)];
        if (!(buf->flags & SERIES_PLANNED)) return -1;
    }
    Node plan = plan_in_force(series::node(body), buf);
    if (!plan || series::index(body) != 0) return -1;
    return follow_control(plan, buf->head_cell());
}

}  // namespace zel::interpreter
