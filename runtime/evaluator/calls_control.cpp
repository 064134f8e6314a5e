// Plain calls of the control natives if, unless and either, whose branches
// are mostly literal blocks: those are run straight from the code, neither
// pushed nor checked. Apart from the other plain calls, so that this code
// and theirs do not compete for GCC's inlining budget.
#include "runtime/cell.h"
#include "runtime/memory/collector.h"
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
// an if or unless). BRANCHES as for run_control.
template <int BRANCHES>
[[gnu::always_inline]] inline const Cell* branch_of(const Cell* fn, bool yes, const Cell* branches) {
    if (BRANCHES == 1 && native::position(fn) == natives::NATIVE_UNLESS) yes = !yes;
    return yes ? branches : BRANCHES == 2 ? branches + 1 : nullptr;
}
// The same for the condition's value.
template <int BRANCHES>
[[gnu::always_inline]] inline const Cell* branch_taken(const Cell* fn, const Cell* condition, const Cell* branches) {
    return branch_of<BRANCHES>(fn, natives::truthy(condition), branches);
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
template <int BRANCHES>
[[gnu::always_inline]] inline bool literal_branches(const Cell* cursor, const Cell* end) {
    const Cell* seen;
    return literal_branches<BRANCHES>(cursor, end, seen);
}

// if, unless and either whose branches are literal blocks: once the
// condition is fetched (any value will do), the branch taken is evaluated
// straight into the frame's result, the blocks neither pushed nor checked.
// Any other shape is finished the general way. BRANCHES is 2 for either, 1
// for the others (compiled apart). Returns the cursor.
template <int BRANCHES>
[[gnu::always_inline]] inline Cell* run_control(const Cell* fn, const Cell* descs, Cell* cursor, Cell* end,
                                                const Cell* code, const Cell* name) {
    if (cursor >= end || !(plan_bits(descs) & PLAN_CONTROL))
        return finish_control(fn, descs, 0, cursor, end, code, name);
    bool stop = false;
    // (The condition alone: the branches are looked at here.)
    cursor = fetch_arguments<false>(fn, descs, cursor, end, code, name, stop, nullptr, false, 0, 1);
    if (stop) return cursor;
    if (!literal_branches<BRANCHES>(cursor, end)) return finish_control(fn, descs, 1, cursor, end, code, name);
    if (const Cell* taken = branch_taken<BRANCHES>(fn, stack::arguments, cursor)) {
        // A branch of one value taken as it is, the commonest, gives that
        // value with no walk of its block, as the frameless way gives it
        // (and as it does, a collection asked for is left to the walk).
        SeriesBuffer* buf = node_table[series::node(taken)];
        Cell* head = buf->head_cell() + series::index(taken);
        const Cell* v = head + 1 == buf->tail_cell() && !tracing && stack::top < stack::args_end &&
                                !collector::attention
                            ? plain_operand(head)
                            : nullptr;
        if (v) {
            *stack::arguments = *v;
            stack::keep();
        } else {
            Cell blk = *taken;
            eval_block(&blk, true);
        }
    } else {
        set_none(stack::arguments);
        stack::keep();
    }
    return cursor + BRANCHES;
}

// The taken branch of a control call, a block of more than one value (or
// met where the stack or the collector asks for care), run in the native's
// frame, marked now at the frame's base-to-be `base`, the stack's top,
// where the condition lies. Both stacks were found with room for the frame
// when the call began, and are as they were: the frame needs no checks.
// `buf`, `head` and (either's only) `tail` are the branch's buffer, first
// value and buffer end as the caller found them (nothing has run since).
// In line in take_branch, whose callers save the registers it needs
// anyway: left out of line, it cost a tail call's moves and its own saves.
// (An if's is out of line: run_if_branch_framed.) (The general way pins
// the native's descriptors while it reads them by address; nothing reads
// them here.)
template <int CONTROL>
[[gnu::always_inline]] inline Cell* run_branch_framed(const Cell* taken, SeriesBuffer* buf, Cell* head, Cell* base,
                                                      Cell* after, bool sub, const Cell* name,
                                                      Cell* tail = nullptr) {
    stack::open_frame_at(base, word::symbol(name), word::context(name), FRAME_INTERP_NATIVE);
    stack::top = base + 1;
    // The branch's value is left as the top cell, then taken from there.
    // (Its cell is read in place: eval_block_at copies it before any code
    // runs, as it does a paren's.) Either's branch that starts with a paren
    // (`[(f n - 1) + f n - 2]`) goes to eval_branch_paren, which takes
    // eval_block_at's steps for it with the paren's and the operators' in
    // line. (Not an if's: its code grew for nothing.)
    if (CONTROL == 2 && head + 1 < tail && cell::type(head) == TYPE_PAREN) {
        eval_branch_paren(taken, buf, head, tail);
    } else {
        eval_block_at(taken, buf, head);
    }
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
template <int CONTROL>
[[ZEL_NOIPA]] Cell* call_control_framed(const Cell* fn_in, Cell* cursor, Cell* end, const Cell* code, bool sub,
                                         const Cell* name) {
    Cell fn = *fn_in;
    stack::mark_interp_native(name);
    SeriesBuffer* lb = series::buffer_of(arg_list(&fn));
    const Cell* descs = own_cells(lb);
    if (!(plan_bits(descs) & PLAN_SIMPLE)) {
        cursor = eval_arguments_plain(&fn, cursor, end, code, name, false);
    } else {
        // Descriptors are read by address while arguments are evaluated.
        Pin pin_list(lb);
        cursor = run_control<CONTROL>(&fn, descs, cursor, end, code, name);
    }
    if (pending) return cursor;
    if (sub) stack::unwind(); else stack::unwind_last();
    return cursor;
}

// The policy of a lookup of a branch's word (its function's own first):
// with NEAR, only the running function's and global words are looked up;
// any other sets `far` and gives null, its call left to the general way.
template <bool NEAR>
constexpr unsigned BRANCH_LOOKUP = (NEAR ? LOOKUP_NEAR : LOOKUP_ANY) | LOOKUP_RUNNING_FIRST;

// A branch's one value taken as it is, as plain_operand takes it, a word
// (the commoner) tested first. NEAR and `far` as for BRANCH_LOOKUP.
template <bool NEAR = false>
[[gnu::always_inline]] inline const Cell* branch_operand(const Cell* c, const Cell* top, bool& far) {
    uint32_t t = cell::type(c);
    if (t == TYPE_WORD) {
        const Cell* v = lookup<BRANCH_LOOKUP<NEAR>>(c, top, far);
        return v && is_plain_value(cell::type(v)) ? v : nullptr;
    }
    return is_literal(t) ? c : nullptr;
}

// A branch, from `head` to `tail`, done with no frame where it is one
// value taken as it is (branch_operand), its value left at `base`, the
// stack's top. False, nothing changed but `base`, for any other branch (to
// be run in the native's frame), a stack with no room above `base` (the
// general way pushes the branch's first value there), or a collection
// asked for.
[[gnu::always_inline]] inline bool frameless_branch(Cell* head, Cell* tail, Cell* base) {
    // (The shape is told first: a branch of another, run framed, tests
    // nothing more.)
    if (head + 1 != tail || base + 1 >= stack::args_end || collector::attention) return false;
    bool far;
    const Cell* v = branch_operand(head, base, far);
    if (!v) return false;
    *base = *v;
    return true;
}

// The branch of a control call `fn` (CONTROL its count of branches, the
// first at `at`) that the condition's truth `yes` takes, once the call is
// known to go no other way: none for an if's branch not given, one done
// with no frame where it runs no code (frameless_branch), its value left at
// `base`, the stack's top; null then. A branch that runs code is run in the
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
    Cell* tail = buf->tail_cell();
    // One value, done with no frame.
    if (frameless_branch(head, tail, base)) return nullptr;
    if (!in_place) set_logic(base, yes);
    if (CONTROL == 1) return run_if_branch_framed(taken, base, sub, name);
    return run_branch_framed<CONTROL>(taken, buf, head, base, at + CONTROL, sub, name, tail);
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
// With HAND, a branch that runs no code (none, a value) leaves in `handed`
// the value of the word after the call, read to make sure that no operator
// follows (see literal_branches), when that word has one: nothing ran since
// it was read. (Left alone otherwise.)
template <bool HAND>
[[gnu::always_inline]] inline Cell* control_fast(const Cell* fn, Cell* cursor, Cell* end, const Cell* code, bool sub,
                                                 const Cell* name, const Cell*& handed) {
    Cell* base = stack::top;
    if (cursor >= end || base >= stack::args_end || stack::call_top >= stack::call_end)
        return call_control_framed<1>(fn, cursor, end, code, sub, name);
    // (The integer operators leave an integer, a float or a logic: values
    // the condition accepts as its first operand was.)
    const Cell* v = condition_operand(cursor, base);
    if (!v) return call_control_framed<1>(fn, cursor, end, code, sub, name);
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
            return call_control_framed<1>(fn, cursor, end, code, sub, name);
        *base = *v;
    } else {
        at = condition_chain<0>(v, at, end, base, op);
        if (!at || !literal_branches<1>(at, end, next))
            return call_control_framed<1>(fn, cursor, end, code, sub, name);
        yes = natives::truthy(base);
    }
    Cell* after = at + 1;
    if (Cell* framed = take_branch<1>(fn, yes, true, at, base, sub, name)) return framed;
    if (sub) stack::top = base + 1; else stack::set_last_keep(base);
    if (HAND) handed = next;
    return after;
}

}  // namespace

// The way of kind CALL_EITHER: its branches taken in the native's frame
// (run_control). (Its commonest shape, a function's body of one either
// comparing two integers, is followed by the body's plan: follow_control.)
template <>
Cell* call_way<CALL_EITHER>(const Cell* fn, Cell* cursor, Cell* end, const Cell* code, bool sub, const Cell* name) {
    return call_control_framed<2>(fn, cursor, end, code, sub, name);
}
namespace {
// The same for an if or unless, where the quicker shapes of
// call_way<CALL_IF> do not hold.
[[gnu::flatten]] Cell* call_if_general(const Cell* fn, Cell* cursor, Cell* end, const Cell* code, bool sub,
                                       const Cell* name) {
    const Cell* handed;
    return control_fast<false>(fn, cursor, end, code, sub, name, handed);
}
}  // namespace

Cell* control_in_frame(int control, const Cell* fn, const Cell* descs, Cell* cursor, Cell* end, const Cell* code,
                       const Cell* name) {
    return control == 2 ? run_control<2>(fn, descs, cursor, end, code, name)
                        : run_control<1>(fn, descs, cursor, end, code, name);
}

namespace {
// planned_control's either branch that runs code (`taken`, its buffer
// `buf` and first value `head`), run in the native's frame as take_branch
// runs it: out of line, so that the branch of one value (`[n]`) is taken
// with no register saved.
[[gnu::noinline]] void planned_either_framed(const Cell* taken, SeriesBuffer* buf, Cell* head, bool yes, Cell* at,
                                             Cell* base, const Cell* name) {
    set_logic(base, yes);
    run_branch_framed<2>(taken, buf, head, base, at + 2, true, name, buf->tail_cell());
}
// The same for an if's or unless's.
[[gnu::noinline]] void planned_if(const Cell* fn, bool yes, Cell* at, Cell* base, const Cell* name) {
    if (!take_branch<1>(fn, yes, false, at, base, true, name)) stack::top = base + 1;
}
}  // namespace

namespace {
// planned_control's either: its branch as take_branch takes it, the one
// done with no frame first.
[[gnu::always_inline]] inline void planned_either(const Cell* fn, bool yes, Cell* at, const Cell* name) {
    Cell* base = stack::top;
    const Cell* taken = branch_of<2>(fn, yes, at);
    SeriesBuffer* buf = node_table[series::node(taken)];
    Cell* head = buf->head_cell() + series::index(taken);
    if (!frameless_branch(head, buf->tail_cell(), base))
        return planned_either_framed(taken, buf, head, yes, at, base, name);
    stack::top = base + 1;
}
}  // namespace

void planned_control(const block_plan::Control* c, bool yes, Cell* at, const Cell* name) {
    if (c->branches == 1) [[unlikely]] return planned_if(&c->control, yes, at, stack::top, name);
    planned_either(&c->control, yes, at, name);
}

namespace {

// What if_front found.
enum class IfFront { GENERAL, CHAIN, NOT_TAKEN, TAKEN };

// literal_branches_after for the branch before `after`: the value of the
// word there, read to make sure that no operator follows, left in `next`
// (null when it is no word or has no value); false when the call must go
// the general way (an operator follows, or the word is looked up there).
[[gnu::always_inline]] inline bool front_after(const Cell* after, const Cell* end, const Cell* base,
                                               const Cell*& next) {
    next = nullptr;
    if (after < end && cell::type(after) == TYPE_WORD) {
        bool far = false;
        next = lookup<LOOKUP_NEAR>(after, base, far);
        if (far) return false;
        if (next && cell::type(next) == TYPE_OP) return false;
    }
    return true;
}

// The commonest if or unless (`fn`), its condition one value at `c`
// (`if flag [...]`), its branch a literal block right after it, told from
// its own shape before anything is done, its words looked up only where
// they are the running function's or global (LOOKUP_NEAR). The condition is left at `base`, the stack's top, and `next` is
// the value of the word after the branch (front_after). CHAIN when the
// condition has more after it (if_chain's), GENERAL when the call must go
// the general way (control_fast's), which starts over: nothing was changed
// but the cell at `base`. Nothing here makes a call, so that its callers,
// which leave only by tail calls, need no register saved: the if not taken
// then costs no more than these tests.
[[gnu::always_inline]] inline IfFront if_front(const Cell* fn, Cell* c, Cell* end, Cell* base,
                                               const Cell*& next) {
    Cell* at = c + 1;
    if (at >= end) [[unlikely]] return IfFront::GENERAL;
    if (cell::type(at) != TYPE_BLOCK) return IfFront::CHAIN;
    if (base >= stack::args_end || stack::call_top >= stack::call_end) [[unlikely]] return IfFront::GENERAL;
    const Cell* v = condition_operand<true>(c, base);
    bool yes;
    if (!v || !condition_truth(v, yes)) return IfFront::GENERAL;
    if (native::position(fn) == natives::NATIVE_UNLESS) yes = !yes;
    // (Where control_fast leaves it, and where a taken branch needs it. Set
    // now, whatever the branch, so that no register holds it longer.)
    *base = *v;
    if (!front_after(at + 1, end, base, next)) return IfFront::GENERAL;
    return yes ? IfFront::TAKEN : IfFront::NOT_TAKEN;
}

// if_front's CHAIN: the condition at `c` is a value with integer operators
// after it (`n > 3`), combined in place at `base` as control_fast combines
// them (operator_step), then its branch a literal block, left in
// `branch`, once if_front has found something after the condition. The
// words are looked up as if_front looks them up; every other case goes the
// general way.
[[gnu::always_inline]] inline IfFront if_chain(const Cell* fn, Cell* c, Cell* end, Cell* base, const Cell*& next,
                                               Cell*& branch) {
    if (base >= stack::args_end || stack::call_top >= stack::call_end) [[unlikely]] return IfFront::GENERAL;
    const Cell* v = condition_operand<true>(c, base);
    if (!v) return IfFront::GENERAL;
    Cell* at = c + 1;
    const Cell* op = nullptr;
    if (cell::type(at) != TYPE_WORD || !(op = lookup<LOOKUP_NEAR>(at, base)) || cell::type(op) != TYPE_OP)
        return IfFront::GENERAL;
    // The chain's words looked up as `op` is; a paren of integer arithmetic
    // alone among its right operands (`0 = (i // 10)`) runs no code either.
    // Nothing is called (see if_front).
    at = condition_chain<LOOKUP_NEAR | CHAIN_PAREN>(v, at, end, base, op);
    if (!at || at >= end || cell::type(at) != TYPE_BLOCK) return IfFront::GENERAL;
    bool yes = natives::truthy(base);
    if (native::position(fn) == natives::NATIVE_UNLESS) yes = !yes;
    branch = at;
    if (!front_after(at + 1, end, base, next)) return IfFront::GENERAL;
    return yes ? IfFront::TAKEN : IfFront::NOT_TAKEN;
}

// An integer operand of a taken branch's one operator: a literal integer,
// or the value of a word, the running function's or global, when it is
// one; else null.
[[gnu::always_inline]] inline const Cell* integer_operand(const Cell* c, const Cell* top) {
    if (cell::type(c) == TYPE_WORD) {
        if (!(c = lookup<LOOKUP_NEAR | LOOKUP_RUNNING_FIRST>(c, top))) return nullptr;
    }
    return cell::type(c) == TYPE_INTEGER ? c : nullptr;
}

// The taken branch `taken` of an if whose condition lies at `base`, the
// stack's top, done with no frame in its commonest shapes: one value (`[n]`),
// one assignment of a value (`[n: 0]`) or of one operator's result (`[x: x
// * 2]`, `[x: x + n]`), told by their count of cells, so that no register
// holds the branch's end, nor a loop's: with the few values they need at
// once, the caller saves none. The value is left at `base` and the word
// set. False, with nothing changed but `base`, for any other branch, or
// one whose words are not all the running function's or global: it is
// then run in the native's frame. (The collector's attention is not
// looked at: nothing here allocates or runs code, and the walk serves its
// safe point right after the call, with nothing run in between; a caller
// not sure of that looks at it first.)
[[gnu::always_inline]] inline bool quick_branch(const Cell* taken, Cell* base) {
    // (The general way pushes the branch's first value above `base`.)
    if (base >= stack::args_end - 1) [[unlikely]] return false;
    SeriesBuffer* buf = node_table[series::node(taken)];
    uint64_t at = buf->head + uint64_t{series::index(taken)} * sizeof(Cell);
    // (A head past the tail makes a size past any below.)
    uint64_t size = buf->tail - at;
    Cell* head = reinterpret_cast<Cell*>(buf->data() + at);
    // (The operator's shape, the target's, is tested first.)
    if (size == 4 * sizeof(Cell)) {
        const Cell* op = nullptr;
        if (cell::type(head) != TYPE_SET_WORD || cell::type(head + 2) != TYPE_WORD ||
            !(op = lookup<LOOKUP_NEAR>(head + 2, base)) || cell::type(op) != TYPE_OP)
            return false;
        int kind = fast_op_kind(op);
        if (!kind) return false;
        const Cell* a = integer_operand(head + 1, base);
        if (!a) return false;
        const Cell* b = integer_operand(head + 3, base);
        if (!b) return false;
        int32_t r;
        if (integer_result(kind, cell::get_int(a), cell::get_int(b), r)) [[likely]] {
            // (Both written whole: the word's value is mostly read whole
            // next. The left operand's flags, its new-line marker, stay on
            // the result, as the operator's function leaves it.)
            __m128i v = whole_integer_from(a, r);
            store_whole(base, v);
            Cell* target = lookup<LOOKUP_NEAR | LOOKUP_RUNNING_FIRST>(head, base);
            if (!target) return false;
            store_whole(target, v);
            return true;
        }
        combine_integers(kind, base, a, cell::get_int(b));
    } else {
        // One value, or one assignment of a value, as branch_operand takes
        // it (a word not near leaves the branch to the frame, whatever
        // `far`).
        bool far;
        if (size == sizeof(Cell)) {
            const Cell* v = branch_operand<true>(head, base, far);
            if (!v) return false;
            *base = *v;
            return true;
        }
        const Cell* v = nullptr;
        if (size != 2 * sizeof(Cell) || cell::type(head) != TYPE_SET_WORD ||
            !(v = branch_operand<true>(head + 1, base, far)) || cell::type(v) == TYPE_UNSET)
            return false;
        *base = *v;
    }
    Cell* target = lookup<LOOKUP_NEAR | LOOKUP_RUNNING_FIRST>(head, base);
    if (!target) return false;
    *target = *base;
    return true;
}

// call_control_named's way for every shape but its front's: control_fast's,
// the call's name made here. (Flattened as call_way<CALL_EITHER> is.)
[[gnu::noinline, gnu::flatten]] WalkStep control_named_general(const Cell* fn, Cell* cursor, Cell* end,
                                                               const Cell* code) {
    Cell* start = stack::top;
    Cell w = *cursor;
    cell::clear_new_line(&w);
    const Cell* seen = nullptr;
    cursor = control_fast<true>(fn, cursor + 1, end, code, true, &w, seen);
    if (!seen) cursor = operators_after_call(start, cursor, end, code, seen);
    return {cursor, seen};
}

// The branch `branch` of the if or unless named by the word at `cursor`,
// run in the native's frame (run_if_branch_framed), the condition at the
// stack's top; then the operators after it.
[[gnu::always_inline]] inline WalkStep named_framed(Cell* cursor, Cell* end, const Cell* code, Cell* branch) {
    Cell* start = stack::top;
    Cell w = *cursor;
    cell::clear_new_line(&w);
    const Cell* seen = nullptr;
    Cell* after = run_if_branch_framed(branch, start, true, &w);
    return {operators_after_call(start, after, end, code, seen), seen};
}
// named_framed for if_front's branch, two cells after the call's word, and
// for if_chain's. (Their arguments as control_named_taken's and
// control_named_chain's, in the same registers for their jumps here: noipa
// keeps GCC from dropping those unused.)
[[ZEL_NOIPA]] WalkStep control_named_framed([[maybe_unused]] const Cell* fn, Cell* cursor, Cell* end,
                                             const Cell* code) {
    return named_framed(cursor, end, code, cursor + 2);
}
[[ZEL_NOIPA]] WalkStep control_chain_framed([[maybe_unused]] const Cell* fn, Cell* cursor, Cell* end,
                                             const Cell* code, [[maybe_unused]] const Cell* next, Cell* branch) {
    return named_framed(cursor, end, code, branch);
}

// The branch of the if or unless named by the word at `cursor` once
// if_front has found it taken, `next` as the front left it: quick_branch's,
// else run in the frame (control_named_framed). (The arguments are the
// front's, in the same registers: noipa keeps GCC from reordering them.)
[[ZEL_NOIPA, gnu::flatten]] WalkStep control_named_taken(const Cell* fn, Cell* cursor, Cell* end,
                                                          const Cell* code, const Cell* next) {
    Cell* base = stack::top;
    if (quick_branch(cursor + 2, base)) [[likely]] {
        stack::top = base + 1;
        return {cursor + 3, next};
    }
    return control_named_framed(fn, cursor, end, code);
}

// call_control_named's if_chain: the if or unless whose condition has
// operators after it. (Apart from its front, whose if not taken would
// otherwise save registers for this code.)
[[gnu::noinline]] WalkStep control_named_chain(const Cell* fn, Cell* cursor, Cell* end, const Cell* code) {
    Cell* base = stack::top;
    const Cell* next;
    Cell* branch;
    IfFront front = if_chain(fn, cursor + 1, end, base, next, branch);
    if (front == IfFront::GENERAL) [[unlikely]] return control_named_general(fn, cursor, end, code);
    if (front == IfFront::TAKEN) return control_chain_framed(fn, cursor, end, code, next, branch);
    set_none(base);
    stack::top = base + 1;
    return {branch + 1, next};
}

// call_way<CALL_IF>'s taken branch, the condition at `cursor`: quick_branch's,
// else run in the native's frame. (The collector's attention is looked at
// first, as frameless_branch looks at it: not every caller serves its safe
// point right after the call. noipa as control_named_taken.)
[[ZEL_NOIPA, gnu::flatten]] Cell* control_plain_taken([[maybe_unused]] const Cell* fn, Cell* cursor,
                                                       [[maybe_unused]] Cell* end, [[maybe_unused]] const Cell* code,
                                                       bool sub, const Cell* name) {
    Cell* base = stack::top;
    if (!collector::attention && quick_branch(cursor + 1, base)) [[likely]] {
        if (sub) stack::top = base + 1; else stack::set_last_keep(base);
        return cursor + 2;
    }
    return run_if_branch_framed(cursor + 1, base, sub, name);
}

// call_way<CALL_IF>'s way for a condition with operators after it, as
// control_named_chain takes it in a walk: if_chain's shape, its taken
// branch run in the native's frame; any other shape goes the general way,
// which starts over (nothing ran, and only the cell at the stack's top
// changed).
[[gnu::noinline]] Cell* control_plain_chain(const Cell* fn, Cell* cursor, Cell* end, const Cell* code, bool sub,
                                            const Cell* name) {
    Cell* base = stack::top;
    const Cell* next;
    Cell* branch;
    IfFront front = if_chain(fn, cursor, end, base, next, branch);
    if (front == IfFront::GENERAL) [[unlikely]] return call_if_general(fn, cursor, end, code, sub, name);
    if (front == IfFront::TAKEN) return run_if_branch_framed(branch, base, sub, name);
    set_none(base);
    if (sub) stack::top = base + 1; else stack::set_last_keep(base);
    return branch + 1;
}

}  // namespace

// An if or unless met in a walk: if_front's shape here, the branch not
// taken ending the call, with no register saved (only tail calls leave it).
// A taken branch goes on in control_named_taken, any other shape in
// control_named_general.
WalkStep call_control_named(const Cell* fn, Cell* cursor, Cell* end, const Cell* code) {
    Cell* base = stack::top;
    const Cell* next;
    IfFront front = if_front(fn, cursor + 1, end, base, next);
    if (front == IfFront::TAKEN) return control_named_taken(fn, cursor, end, code, next);
    if (front == IfFront::CHAIN) return control_named_chain(fn, cursor, end, code);
    if (front == IfFront::GENERAL) [[unlikely]] return control_named_general(fn, cursor, end, code);
    // No code ran: the operators after were looked for already.
    set_none(base);
    stack::top = base + 1;
    return {cursor + 3, next};
}

// The way of kind CALL_IF: if_front's shape, its commonest (`if flag
// [...]`), told first, apart from the general way's code and the registers
// it saves (call_if_general); the condition at `cursor`.
template <>
Cell* call_way<CALL_IF>(const Cell* fn, Cell* cursor, Cell* end, const Cell* code, bool sub, const Cell* name) {
    Cell* base = stack::top;
    const Cell* next;
    IfFront front = if_front(fn, cursor, end, base, next);
    if (front == IfFront::TAKEN) return control_plain_taken(fn, cursor, end, code, sub, name);
    if (front == IfFront::CHAIN) return control_plain_chain(fn, cursor, end, code, sub, name);
    if (front != IfFront::NOT_TAKEN) return call_if_general(fn, cursor, end, code, sub, name);
    set_none(base);
    if (sub) stack::top = base + 1; else stack::set_last_keep(base);
    return cursor + 2;
}

}  // namespace zel::interpreter
