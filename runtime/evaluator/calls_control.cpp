// Plain calls of the control natives if, unless and either. An if's or an
// unless's literal branch, and a planned control's, is run straight from
// the code, neither pushed nor checked. Apart from the other plain calls, so that this code
// and theirs do not compete for GCC's inlining budget.
#include "runtime/cell.h"
#include "runtime/evaluator/block_front.h"
#include "runtime/evaluator/call_dispatch.h"
#include "runtime/evaluator/calls_fetch.h"
#include "runtime/evaluator/calls_internal.h"
#include "runtime/evaluator/condition.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/natives/natives.h"
#include "runtime/natives/natives_support.h"
#include "runtime/evaluator/values.h"
#include "runtime/memory/memory.h"
#include "runtime/stack.h"

namespace zel::interpreter {

namespace {

// The branch taken: the block at `taken`, or none (the branch not given of
// an if or unless). BRANCHES is 2 for either, 1 for the others.
template <int BRANCHES>
[[gnu::always_inline]] inline const Cell* branch_of(const Cell* fn, bool yes, const Cell* branches) {
    if (BRANCHES == 1 && native::position(fn) == natives::NATIVE_UNLESS) yes = !yes;
    return yes ? branches : BRANCHES == 2 ? branches + 1 : nullptr;
}

// True when the literal blocks of the branches start at `cursor`, nothing
// after them taking them as an operand. The value of the word after them,
// read to see that, is left in `seen` (as infix_op leaves it).
// (literal_branches_after: the same once the first is known to be a block.)
template <int BRANCHES>
[[gnu::always_inline]] inline bool literal_branches_after(const Cell* cursor, const Cell* end, const Cell*& seen) {
    const Cell* after = cursor + BRANCHES;
    return (BRANCHES == 1 || (after <= end && cell::type(cursor + 1) == TYPE_BLOCK)) &&
           (after < end ? infix_op(after, seen) : nullptr) == nullptr;
}
template <int BRANCHES>
[[gnu::always_inline]] inline bool literal_branches(const Cell* cursor, const Cell* end, const Cell*& seen) {
    return cursor + BRANCHES <= end && cell::type(cursor) == TYPE_BLOCK &&
           literal_branches_after<BRANCHES>(cursor, end, seen);
}
// The taken branch of a control call, a block of more than one value (or
// met where the stack or the collector asks for care), run in the native's
// frame, marked now at the frame's base-to-be `base`, the stack's top,
// where the condition lies. Both stacks were found with room for the frame
// when the call began, and are as they were: the frame needs no checks.
// `buf` and `head` are the branch's buffer and first value as the caller
// found them (nothing has run since).
// In line in take_branch, whose callers save the registers it needs
// anyway: left out of line, it cost a tail call's moves and its own saves.
// (An if's is out of line: run_if_branch_framed.) (The general way pins
// the native's descriptors while it reads them by address; nothing reads
// them here.)
template <int CONTROL>
[[gnu::always_inline]] inline Cell* run_branch_framed(const Cell* taken, SeriesBuffer* buf, Cell* head, Cell* base,
                                                      Cell* after, bool sub, const Cell* name) {
    stack::open_frame_at(base, word::symbol(name), word::context(name), FRAME_INTERP_NATIVE);
    stack::top = base + 1;
    // The branch's value is left as the top cell, then taken from there.
    // (Its cell is read in place: eval_block_at copies it before any code
    // runs, as it does a paren's.)
    eval_block_at(taken, buf, head);
    if (pending) return after;
    stack::unwind_top(!sub);
    return after;
}

// run_branch_framed for the one branch of an if or unless, out of line: in
// line, its call made call_if_general save more values on the machine
// stack for every if, most of whose branches (none, a value, an
// assignment) run no code. A branch that does pays this call instead.
[[gnu::noinline]] Cell* run_if_branch_framed(const Cell* taken, Cell* base, bool sub, const Cell* name) {
    SeriesBuffer* buf = node_table[series::node(taken)];
    Cell* head = buf->head_cell() + series::index(taken);
    return run_branch_framed<1>(taken, buf, head, base, const_cast<Cell*>(taken) + 1, sub, name);
}

// As native_call (calls_plain.cpp) for a control native, the frame
// marked first: nothing keeps it alive on the stack, and the result lands
// where it would have been pushed.
// (Its arguments as call_way's, so that it is reached by a jump.)
[[ZEL_NOIPA]] Cell* call_control_framed(const Cell* fn_in, Cell* cursor, Cell* end, const Cell* code, bool sub,
                                         const Cell* name) {
    Cell fn = *fn_in;
    stack::mark_interp_native(name);
    cursor = fetch_plain(&fn, cursor, end, code, name, false);
    if (pending) return cursor;
    if (sub) stack::unwind(); else stack::unwind_last();
    return cursor;
}

// The branch of a control call `fn` (CONTROL its count of branches, the
// first at `at`) that the condition's truth `yes` takes, once the call is
// known to go no other way: none for an if's branch not given, its value
// left at `base`, the stack's top; null then. A branch given is run in the
// native's frame marked at `base` (the condition's value written there
// first unless `in_place`, as the general way leaves it), and the cell
// after the branches returned.
template <int CONTROL>
[[gnu::always_inline]] inline Cell* take_branch(const Cell* fn, bool yes, bool in_place, Cell* at, Cell* base,
                                                bool sub, const Cell* name) {
    const Cell* taken = branch_of<CONTROL>(fn, yes, at);
    if (!taken) {
        set_none(base);
        return nullptr;
    }
    SeriesBuffer* buf = node_table[series::node(taken)];
    Cell* head = buf->head_cell() + series::index(taken);
    if (!in_place) set_logic(base, yes);
    if (CONTROL == 1) return run_if_branch_framed(taken, base, sub, name);
    return run_branch_framed<CONTROL>(taken, buf, head, base, at + CONTROL, sub, name);
}

// The commonest if or unless: its condition a value taken as it is, with
// only the integer operators combined in place after it (`n > 3`, `flag`),
// its branch a literal block. Nothing in the condition can fail nor run
// code, so it is tried with no frame marked: the condition lands at the
// frame's base-to-be. The native's frame is marked only when the branch
// runs code (run_if_branch_framed); a branch of one value taken as it is
// (`[n]`), as eval_block takes it, needs none, nor does the branch not
// given. Any other shape goes the general way (call_control_framed), which
// starts over: nothing was changed but the cell above the stack's top. The
// frame is then marked where and with the checks it would have been marked
// first: whatever reports, or counts the stack's room, sees what it would
// have seen. `fn` is read in place: nothing here runs code, and the cell the
// condition lands in lies above every value. (Flattened: a word's lookup
// left out of line would cost a call, and the registers saved for it.)
[[gnu::always_inline]] inline Cell* control_fast(const Cell* fn, Cell* cursor, Cell* end, const Cell* code, bool sub,
                                                 const Cell* name) {
    Cell* base = stack::top;
    if (cursor >= end || base >= stack::args_end || stack::call_top >= stack::call_end)
        return call_control_framed(fn, cursor, end, code, sub, name);
    // (The integer operators leave an integer, a float or a logic: values
    // the condition accepts as its first operand was.)
    const Cell* v = condition_operand(cursor, base);
    if (!v) return call_control_framed(fn, cursor, end, code, sub, name);
    Cell* at = cursor + 1;
    // (An if's condition is mostly one value, its branch right after it:
    // no operator then follows, and the branch need not be tested again.)
    bool block_at = at < end && cell::type(at) == TYPE_BLOCK;
    const Cell* op = block_at ? nullptr : infix_follows(at, end);
    bool yes;
    // The value of the word after the branch, once read.
    const Cell* next = nullptr;
    if (!op) {
        // One value, the commonest condition of an if (`flag`).
        if (!condition_truth(v, yes) ||
            !(block_at ? literal_branches_after<1>(at, end, next) : literal_branches<1>(at, end, next)))
            return call_control_framed(fn, cursor, end, code, sub, name);
        *base = *v;
    } else {
        at = condition_chain<0>(v, at, end, base, op);
        if (!at || !literal_branches<1>(at, end, next))
            return call_control_framed(fn, cursor, end, code, sub, name);
        yes = natives::truthy(base);
    }
    Cell* after = at + 1;
    if (Cell* framed = take_branch<1>(fn, yes, true, at, base, sub, name)) return framed;
    if (sub) stack::top = base + 1; else stack::set_last_keep(base);
    return after;
}

}  // namespace

// The way of kind CALL_EITHER: the native called in its frame as any
// other (call_control_framed). (Its commonest shape, a function's body of
// one either comparing two integers, is followed by the body's plan:
// follow_control.)
template <>
Cell* call_way<CALL_EITHER>(const Cell* fn, Cell* cursor, Cell* end, const Cell* code, bool sub, const Cell* name) {
    return call_control_framed(fn, cursor, end, code, sub, name);
}
// The same for an if or unless (control_fast, the condition at `cursor`).
template <>
[[gnu::flatten]] Cell* call_way<CALL_IF>(const Cell* fn, Cell* cursor, Cell* end, const Cell* code, bool sub,
                                         const Cell* name) {
    return control_fast(fn, cursor, end, code, sub, name);
}

namespace {
// planned_control's branch of an if or unless, taken as take_branch takes it.
[[gnu::noinline]] void planned_if(const Cell* fn, bool yes, Cell* at, Cell* base, const Cell* name) {
    if (!take_branch<1>(fn, yes, false, at, base, true, name)) stack::top = base + 1;
}
}  // namespace

void planned_control(const block_plan::Control* c, bool yes, Cell* at, const Cell* name) {
    if (c->branches == 1) [[unlikely]] return planned_if(&c->control, yes, at, stack::top, name);
    // (Either's branch is always given: run in the native's frame.)
    take_branch<2>(&c->control, yes, false, at, stack::top, true, name);
}


}  // namespace zel::interpreter
