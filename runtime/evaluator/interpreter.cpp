// Evaluation of blocks and expressions.
#include "runtime/evaluator/interpreter.h"
#include <algorithm>
#include "runtime/actions.h"
#include "runtime/actions_stack.h"
#include "runtime/evaluator/block_front.h"
#include "runtime/evaluator/calls_internal.h"
#include "runtime/evaluator/fixed_records.h"
#include "runtime/evaluator/foreach_step.h"
#include "runtime/evaluator/plan_walk.h"
#include "runtime/natives/natives.h"
#include "runtime/memory/collector.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/word.h"
#include "runtime/evaluator/trace.h"
#include "runtime/evaluator/values.h"
#include "runtime/memory/gc.h"
#include "runtime/memory/memory.h"
#include "runtime/stack.h"
#include "runtime/words.h"

namespace zel::interpreter {

CodeFrame* code_frame = nullptr;
Assigning* assignments = nullptr;
bool tracing = false;
bool trace_run = false;
uint32_t tracing_switches = 0;

void switch_tracing(bool on) {
    if (!trace_run) return;
    tracing = on;
    ++tracing_switches;
}

Cell current_code() {
    Cell c = {TYPE_UNSET, 0, 0, 0};
    if (code_frame) {
        c = code_frame->code;
        series::set_index(&c, series::index(&c) + static_cast<uint32_t>(code_frame->cursor - code_frame->head));
    }
    return c;
}

const Assigning* assignment_in(const CodeFrame* cf) {
    for (const Assigning* a = assignments; a; a = a->prev)
        if (a->frame == cf) return a;
    return nullptr;
}

void set_word_slow(Cell* w, const Cell* v) { context::set_in(w, v, word::context(w), true); }

void init() {
    install_callbacks();
    gc::add_marker(mark_own_arguments);
    errors::set_near_namer([](Cell* out) { *out = current_code(); });
    pending = 0;
    code_frame = nullptr;
    assignments = nullptr;
    tracing = false;
    trace_run = false;
}

namespace {

// The safe point after each expression: collects when asked and honours an
// interrupt. The word is cleared before the switches are read, so that an
// interrupt arriving meanwhile sets it again and is seen at the next one.
[[gnu::noinline, gnu::cold]] void serve_safe_point() {
    collector::attention = collector::stress;
    collector::safe_point();
    if (sys::interrupt_pending) sys::honour_interrupt();
}
inline void safe_point() {
    if (collector::attention) serve_safe_point();
}
// After an expression of a block, once signalled() told that an exit is
// pending or a safe point has work: true when an exit is pending (the
// block returns at once), else the safe point is served. It is served with
// the stack and the code frame as the expression left them, as it is after
// a block's last expression: nothing it does depends on the next one.
inline bool exit_or_safe_point() {
    if (pending) return true;
    serve_safe_point();
    return false;
}

// Stores a value as sub says: pushed, or made the current result.
inline void emit(const Cell* v, bool sub) {
    if (sub) stack::push(v); else stack::set_last_keep(v);
}

// Turns a copy of an op! value into the function it applies: the type and
// flags it had before the op! took it over.
inline void op_function(Cell* fn) {
    fn->header = ((fn->header >> 16) & 0xFF) | (fn->header & native::FLAG_FOREIGN_SPEC);
}

// Applies the operators (if any) that follow the left operand at `slot`,
// the value left pushed. Kept out of line: eval_block's common case, a value
// with no operator after it, stays small.
[[gnu::noinline]] Cell* operators_after(Cell* cursor, Cell* end, const Cell* code, Cell* slot) {
    if (const Cell* op = infix_follows(cursor, end)) return infix_from_plain(cursor, end, code, slot, true, op);
    return cursor;
}

// A value taken as it is (a literal, or the plain value of a word) as an
// expression (untraced): pushed at `slot`, then the operators that follow
// apply to it. `next` is after the value's cell.
inline Cell* simple_operand(const Cell* value, Cell* next, Cell* end, const Cell* code, Cell* slot) {
    stack::push(value);
    // Only a word can be an operator.
    if (next >= end || cell::type(next) != TYPE_WORD) return next;
    return operators_after(next, end, code, slot);
}

// A set-word with no value to assign. No frame is marked for an assignment
// itself: one is marked only when it fails, so the report names the set-word.
[[noreturn]] void need_value(const Cell* set_word) {
    Cell sw = *set_word;
    stack::mark_interp_native(&sw);
    fire(ERR_SCRIPT, "need-value", &sw);
}

// Sets the word of the set-word `sw` to the value pushed last, at `slot`,
// and leaves the value pushed. Kept out of line: the assignments in line
// take a global word's slot themselves.
[[gnu::noinline]] void set_pushed(Cell* sw, Cell* slot) {
    // The value is not on the stack while the word is set (a word of a
    // function's frame is then read below it).
    stack::top = slot;
    if (Cell* target = slot_to_set(sw)) {
        // Stored in place, the value stays pushed where it is.
        *target = *slot;
        stack::top = slot + 1;
    } else {
        // The general path may use the stack above: the value is set from a copy.
        Cell v = *slot;
        set_word_slow(sw, &v);
        stack::push(&v);
    }
}

// Sets the word of the set-word at `at` to the value pushed last, at `slot`,
// when no code ran since the set-word was read: its cell is as it was.
[[gnu::always_inline]] inline void set_unchanged(const Cell* at, Cell* slot) {
    // A global word's value, or one of the function running innermost
    // (below the value), is written in place, the value left pushed.
    if (Cell* target = lookup<LOOKUP_NEAR>(at, slot)) {
        // (In halves, as combined integers are written: a loop that sets a
        // word from itself, `n: n + 1`, then reads back each store whole.)
        copy_halves(slot, target);
        return;
    }
    // Setting may run code (an object's field): the set-word is copied.
    Cell sw = *at;
    set_pushed(&sw, slot);
}

// push_simple with a word tested first (the value of an assignment is more
// often a word's than a literal), the value written at `slot`, the top, and
// the top left there: the caller moves it when it needs the value pushed.
// With `ROOM`, the caller knows that the stack has room at `slot`.
template <bool ROOM = false>
[[gnu::always_inline]] inline bool put_operand(const Cell* cursor, Cell* slot) {
    uint32_t t = cell::type(cursor);
    const Cell* v = cursor;
    if (t == TYPE_WORD) {
        v = bound_value(cursor);
        if (!v) return false;
        // An integer, the commonest, is tested first.
        uint32_t vt = cell::type(v);
        if (vt != TYPE_INTEGER && !is_plain_value(vt)) return false;
    } else if (!is_literal(t)) {
        return false;
    }
    if (!ROOM && slot >= stack::args_end) stack::overflow(5);
    // (In halves, as set_unchanged writes a word and a counted loop its
    // counter: the value is read back as it was stored.)
    copy_halves(v, slot);
    return true;
}

// A paren or a path as an expression, out of line (nested, below).
Cell* eval_nested(Cell* cursor, Cell* end, const Cell* code, bool prefix);

// Evaluates the expression after the set-word at `cursor` and assigns its
// value (untraced); the value is left in the cell that is the top, `slot`.
// Returns the cursor after it. The top is then `slot + 1`, or `slot` when
// the value was written to the word in place (no code ran: it is an integer
// or a value the word keeps alive), which saves a store: the callers take
// the value from `slot`. `ROOM` as for put_operand. An intrinsic's call as
// the first operator's right operand is made in place too (CHAIN_INTRINSIC).
template <bool ROOM = false>
[[gnu::always_inline]] inline Cell* assign(Cell* cursor, Cell* end, const Cell* code, Cell* slot) {
    const Cell* at = cursor++;
    if (cursor >= end) need_value(at);
    // The set-word is copied before code runs for its value: that code may
    // change the cell. A value taken as it is, with integer operators
    // combined in place, runs none.
    Cell sw;
    if (put_operand<ROOM>(cursor, slot)) {
        const Cell* op = infix_follows(++cursor, end);
        if (!op) {
            // A literal may be an unset value (reported as set_pushed's
            // callers report it, the value off the stack).
            if (cell::type(slot) == TYPE_UNSET) {
                stack::top = slot;
                need_value(at);
            }
            set_unchanged(at, slot);
            return cursor;
        }
        // (The first operator is taken before the loop: GCC then keeps the
        // loop's end test out of the commonest case, one operator.)
        const Cell* read;
        if (Cell* next = operator_step<AFTER_VALUE>(cursor, end, slot, op, read)) {
            for (;;) {
                cursor = next;
                if (!(op = infix_follows(cursor, end))) {
                    // Combined integers: never unset.
                    set_unchanged(at, slot);
                    return cursor;
                }
                if (!(next = operator_step<AFTER_VALUE>(cursor, end, slot, op, read))) break;
            }
        } else if (read && is_intrinsic(read)) [[unlikely]] {
            // No operator follows an intrinsic's call (it would be its last
            // argument's): the value is complete.
            if ((next = intrinsic_step<0>(cursor, end, slot, op, slot, read))) {
                set_unchanged(at, slot);
                return next;
            }
        }
        sw = *at;
        stack::top = slot + 1;
        // (The right operand's word, mostly a callable's, is not read again.)
        cursor = apply_infix_read(cursor, end, code, slot, op, read);
    } else {
        sw = *at;
        if (cell::type(cursor) == TYPE_PAREN) {
            // (As eval_expression takes it, without its other cases' tests.)
            cursor = eval_nested(cursor, end, code, false);
        } else {
            Cell* after = call_word(cursor, end, code, false);
            cursor = after ? after : eval_expression(cursor, end, code, false, true, false);
        }
    }
    if (pending) return cursor;
    stack::top = slot;
    if (cell::type(slot) == TYPE_UNSET) need_value(&sw);
    set_pushed(&sw, slot);
    return cursor;
}

// A paren or a path as an expression (untraced), as eval_expression takes
// them: the value is left pushed, then, unless `prefix`, the operators that
// follow apply to it. With FRONT (a paren starting an expression of a
// block's walk), a paren's first call is made in line (eval_block_front):
// the operators' right operands and loops' bodies do without, whose callers
// would save more registers for it than it saves. PATH: the value is a
// path, as the caller found.
template <bool FRONT = false, bool PATH = false>
[[gnu::always_inline]] inline Cell* nested(Cell* cursor, Cell* end, const Cell* code, bool prefix) {
    // They nest with no frame marked: the machine stack bounds their depth.
    stack::check_machine_stack();
    Cell* slot = stack::top;
    if (!PATH && cell::type(cursor) == TYPE_PAREN) {
        if (FRONT) {
            // (A front that met the paren's end with no exit pending says so.)
            if (eval_block_front<true>(cursor) && pending) return cursor;
        } else {
            SeriesBuffer* buf = node_table[series::node(cursor)];
            Cell* head = buf->head_cell() + series::index(cursor);
            Cell* tail = buf->tail_cell();
            // (Integer arithmetic alone, the commonest paren here, needs no
            // code frame: eval_block_at's own test of it comes after its
            // registers are saved.)
            if (integer_paren(head, tail)) {
                if (__builtin_expect(signalled(), 0)) serve_block_end();
            } else {
                eval_block_other<true>(cursor, buf, head, tail);
            }
            if (pending) return cursor;
        }
        ++cursor;
    } else {
        // eval_path's own way for a path neither set nor get, untraced
        // (it copies the path itself).
        cursor = call_sub_path(cursor, cursor + 1, end, code);
        if (pending) return cursor;
    }
    if (prefix) return cursor;
    if (const Cell* op = infix_after_eval(code, cursor, end)) {
        // A literal integer after an integer is combined here in place, as
        // infix_from_plain would; apply_infix takes the rest. (It combines
        // integers in place as well, a word's value among them, once their
        // right operand is pushed: a stack with no room left for it goes
        // the way that needs none. A word is not looked up here: when it
        // names a function, the commoner case, apply_infix reads it anyway.)
        Cell* rc = cursor + 1;
        int kind = fast_op_kind(op);
        if (rc < end && cell::type(rc) == TYPE_INTEGER && cell::type(slot) == TYPE_INTEGER && kind) {
            combine_integers(kind, slot, cell::get_int(rc));
            stack::top = slot + 1;
            cursor = rc + 1;
            if (infix_follows(cursor, end)) cursor = operators_after(cursor, end, code, slot);
        } else {
            cursor = slot + 1 < stack::args_end ? apply_infix(cursor, end, code, slot, true, op)
                                                : operators_after(cursor, end, code, slot);
        }
    }
    return cursor;
}
// The same out of line (eval_block takes its commoner parens in line).
[[gnu::noinline]] Cell* eval_nested(Cell* cursor, Cell* end, const Cell* code, bool prefix) {
    return nested(cursor, end, code, prefix);
}

}  // namespace

namespace {
// The paren `paren` as nested runs one that starts an expression of a
// block's walk (its value pushed, no operator after it applied), its buffer
// `buf`, `head` and `tail` as the caller read them: for the operators'
// paren operands, out of line, so that their own code keeps fewer values
// live across its calls.
[[gnu::noinline]] void eval_paren_other(const Cell* paren, SeriesBuffer* buf, Cell* head, Cell* tail) {
    stack::check_machine_stack();
    eval_block_front_at<true>(paren, buf, head, tail);
}
}  // namespace

void eval_paren_path(const Cell* code, SeriesBuffer* buf, Cell* head) {
    Cell* tail = buf->tail_cell();
    Cell* slot = stack::top;
    // As eval_block_at: the pin keeps the buffer alive and in place, the
    // code frame names the paren; the path is its walk's first step.
    Pin pin(buf);
    CodeScope scope(*code, head);
    walk_on(scope.frame, buf, nested<false, true>(head, tail, &scope.frame.code, false), tail, slot, nullptr);
}

namespace {
// eval_block under do/trace: the same steps with their events. Kept out of
// line, so that eval_block itself stays small.
[[gnu::noinline]] void eval_block_traced(const Cell* code_in, bool chain) {
    Cell code = *code_in;
    SeriesBuffer* buf = node_table[series::node(&code)];
    Pin pin(buf);
    stack::mark_interp_eval(&words::_body_tag);
    Cell* tail = buf->tail_cell();
    Cell* head = buf->head_cell() + series::index(&code);
    if (head > tail) head = tail;
    trace::event(trace::EV_ENTER, &code, head, nullptr, nullptr);
    if (head == tail) {
        set_unset(stack::arguments);
        stack::keep();
    } else {
        CodeScope scope(code, head);
        Cell* cursor = head;
        while (cursor < tail) {
            scope.frame.cursor = cursor;
            cursor = eval_expression(cursor, tail, &code, false, false, false);
            if (pending) return;
            tail = pin.end_within(tail);
            if (cursor < tail) stack::reset();
            safe_point();
        }
    }
    if (tracing) trace::event(trace::EV_EXIT, &code, tail, nullptr, stack::arguments);
    if (chain) stack::unwind_last(); else stack::unwind();
}
}  // namespace

namespace {
// The step of block_step for the word at `cursor` whose value is `v` (null
// when it has none), read with no code run since. `seen` as for block_step.
template <bool LOOSE>
[[gnu::always_inline]] inline Cell* word_step(Cell* cursor, const Cell* v, Cell* tail, const Cell* code, Cell* slot,
                                              const Cell*& seen) {
    uint32_t vt = v ? cell::type(v) : TYPE_NULL;
    if (is_callable(vt)) {
        // (A loop's body does without: see walk_body.)
        if constexpr (LOOSE) return call_named(cursor, v, tail, code, false);
        return call_named(cursor, v, tail, code, false, seen);
    }
    if (is_plain_value(vt) && v) return simple_operand(v, cursor + 1, tail, code, slot);
    return eval_expression(cursor, tail, code, false, true, false);
}
// block_step's way for the expressions it does not tell apart: a get-word
// whose value is plain pushed as a word's is (`:v`), the rest evaluated by
// eval_expression. (Out of line: the walk's code for the commoner steps
// stays as it was.)
[[gnu::noinline]] Cell* other_step(Cell* cursor, Cell* tail, const Cell* code, Cell* slot) {
    if (const Cell* v = FRONTS && cell::type(cursor) == TYPE_GET_WORD ? got_value(cursor) : nullptr)
        return simple_operand(v, cursor + 1, tail, code, slot);
    return eval_expression(cursor, tail, code, false, true, false);
}
// Evaluates the expression at `cursor`, before `tail`, of a block under
// evaluation (untraced): its value is pushed at `slot`. Returns the cursor
// after it. The commonest expressions are taken directly: an assignment, a
// call, a value taken as it is, a paren, a path. With `LOOSE`, the
// caller takes the value from `slot` whatever the top (a loop's body): an
// assignment may then leave the top at `slot`. A call sets `seen` to the
// value of the word after it when it looked for an operator there and found
// none (and leaves it alone otherwise): the next step may take it (word_step).
// With `ROOM`, the stack has room at `slot`.
template <bool LOOSE, bool ROOM>
[[gnu::always_inline]] inline Cell* block_step(Cell* cursor, Cell* tail, const Cell* code, Cell* slot,
                                               const Cell*& seen) {
    uint32_t t = cell::type(cursor);
    if (t == TYPE_WORD) {
        cursor = word_step<LOOSE>(cursor, bound_value(cursor), tail, code, slot, seen);
    } else if (t == TYPE_SET_WORD) {
        cursor = assign<ROOM>(cursor, tail, code, slot);
        // (An exit met while the value was evaluated left the stack as it
        // wants it: a return's value at its function's base, the top above.)
        if (!LOOSE && !pending) stack::top = slot + 1;
    } else if (t == TYPE_PAREN) {
        cursor = nested<!LOOSE>(cursor, tail, code, false);
    } else if (is_literal(t)) {
        cursor = simple_operand(cursor, cursor + 1, tail, code, slot);
    } else if (t == TYPE_PATH) {
        cursor = eval_nested(cursor, tail, code, false);
    } else {
        cursor = other_step(cursor, tail, code, slot);
    }
    return cursor;
}
// Walks the expressions of a block (eval_block's, or a loop's body) from
// `cursor`, its head (the frame linked, its cursor there), up to `tail`,
// its buffer `buf` pinned; each value is pushed at `slot`. Returns whether
// an exit is pending. With LOOSE (a loop's body, whose callers take the
// last value from `slot`, whatever the top), an assignment leaves the top
// alone (block_step). (`buf` is read where the caller keeps it: a counted
// loop's pin then holds it in one register for its runs and their walks,
// rather than a copy of its own.) With STEPPED, the first expression has
// been evaluated (eval_block_front): the walk goes on from `cursor` after
// it, `seen` as that step left it. With ROOM, the caller made room at `slot`.
template <bool LOOSE, bool STEPPED = false, bool ROOM = false>
[[gnu::always_inline]] inline bool walk_body(CodeFrame& frame, SeriesBuffer* const& buf, Cell* cursor, Cell* tail,
                                             Cell* slot, const Cell* seen_in = nullptr) {
    // `seen`: the value of the word at `cursor` when the step before read
    // it, after its call, looking for an operator: no code has run since, so
    // the word is not looked up again (null otherwise). Not kept in a loop's
    // body (LOOSE), mostly one expression: the counted loops paid an
    // instruction at each run for it (its null set where the steps join).
    // (Null unless STEPPED, rather than the argument's default: GCC then
    // lays out the loops' walks as before.)
    const Cell* seen = STEPPED ? seen_in : nullptr;
    if constexpr (STEPPED) goto stepped;
    for (;;) {
        cursor = block_step<LOOSE, ROOM>(cursor, tail, &frame.code, slot, seen);
    stepped: __attribute__((unused));
        for (;;) {
            // The end the walk began with is tested first: the buffer's own
            // end is read only when the walk is short of it. (Before the
            // exit's test: the step's own test of the end, when it looked
            // for an operator there, then leads here directly.)
            if (cursor >= tail) return __builtin_expect(signalled(), 0) && exit_or_safe_point();
            if (__builtin_expect(signalled(), 0)) {
                if (exit_or_safe_point()) return true;
                // A safe point may run code or move values: the word is read again.
                seen = nullptr;
            }
            // (Pin::end_within, with the walk short of its end already: the
            // buffer's end is taken only when it has moved below that.)
            if (Cell* now = buf->tail_cell(); now < tail) [[unlikely]] {
                tail = now;
                if (cursor >= tail) return false;
            }
            stack::top = slot;
            frame.cursor = cursor;
            if (__builtin_expect(!seen, 1)) break;
            const Cell* v = seen;
            seen = nullptr;
            cursor = word_step<LOOSE>(cursor, v, tail, &frame.code, slot, seen);
        }
    }
}
}  // namespace

namespace {
// A block's walk the general way (built without the fronts): every
// expression by eval_expression, its value pushed at `slot`; the end, the
// exits and the safe points met as walk_body meets them.
[[gnu::noinline]] void walk_general(CodeFrame& frame, SeriesBuffer* buf, Cell* cursor, Cell* tail, Cell* slot) {
    for (;;) {
        cursor = eval_expression(cursor, tail, &frame.code, false, true, false);
        if (cursor >= tail) {
            if (__builtin_expect(signalled(), 0)) exit_or_safe_point();
            return;
        }
        if (__builtin_expect(signalled(), 0) && exit_or_safe_point()) return;
        if (Cell* now = buf->tail_cell(); now < tail) {
            tail = now;
            if (cursor >= tail) return;
        }
        stack::top = slot;
        frame.cursor = cursor;
    }
}
}  // namespace

namespace {
// The value of a block's last expression at `cursor` when it is taken as it
// is, with no operator possible after it: a literal, or a word's or a
// get-word's plain value (`seen`, when not null, the word's value as read
// by the step before); null otherwise.
[[gnu::always_inline]] inline const Cell* last_operand(const Cell* cursor, const Cell* seen) {
    uint32_t t = cell::type(cursor);
    if (t == TYPE_WORD) {
        const Cell* v = seen ? seen : bound_value(cursor);
        return v && is_plain_value(cell::type(v)) ? v : nullptr;
    }
    if (is_literal(t)) return cursor;
    return t == TYPE_GET_WORD ? got_value(cursor) : nullptr;
}
// walk_rest's walk, apart: its set-up is not paid by the last values
// walk_rest takes itself.
[[gnu::noinline]] void walk_steps(CodeFrame& frame, SeriesBuffer* buf, Cell* cursor, Cell* tail, Cell* slot,
                                  const Cell* seen) {
    walk_body<false, true>(frame, buf, cursor, tail, slot, seen);
}
}  // namespace

void walk_rest(CodeFrame& frame, SeriesBuffer* buf, Cell* cursor, Cell* tail, Cell* slot, const Cell* seen) {
    // A last expression taken as it is, the commonest end of a body after
    // its first call (`... :v`, `... result`), is pushed with none of the
    // walk's set-up, where the walk would take it as its next step: no exit
    // pending nor safe point due, the block not cut short meanwhile.
    if (FRONTS && cursor + 1 == tail && !__builtin_expect(signalled(), 0) && slot < stack::args_end &&
        buf->tail_cell() >= tail) {
        if (const Cell* v = last_operand(cursor, seen)) {
            *slot = *v;
            stack::top = slot + 1;
            if (__builtin_expect(signalled(), 0)) exit_or_safe_point();
            return;
        }
    }
    walk_steps(frame, buf, cursor, tail, slot, seen);
}

void serve_block_end() { exit_or_safe_point(); }

void eval_block_at(const Cell* code_in, SeriesBuffer* buf, Cell* cursor) {
    Cell* tail = buf->tail_cell();
    Cell* slot = stack::top;
    // (One test keeps blocks of more values, the commoner, clear of both
    // short cases below.)
    if (cursor + 1 >= tail) {
        if (FRONTS && cursor + 1 == tail && slot < stack::args_end && push_simple(cursor)) {
            // A block of one value taken as it is, such as `[n]`: nothing in
            // it can fail (the stack has room), so it needs no code frame nor pin.
            safe_point();
            return;
        }
        if (cursor >= tail) {
            set_unset(stack::push_new());
            // A loop of an empty body still stops on an interrupt.
            safe_point();
            return;
        }
    }
    // No frame is marked: each expression pushes its value at `slot`, above
    // everything below, and the next one replaces it. Exits unroll to frames
    // that the natives and functions marked, whose bases this leaves alone.
    // Blocks run by natives (do, a framed branch) can recurse with frames
    // too small on the call stack to reach its limit before the machine
    // stack's, in builds whose machine frames are large.
    stack::check_machine_stack();
    // The pin keeps the buffer alive and in place: cursors below point into it.
    Pin pin(buf);
    CodeScope scope(*code_in, cursor);
    if (!FRONTS) return walk_general(scope.frame, buf, cursor, tail, slot);
    walk_body<false>(scope.frame, buf, cursor, tail, slot);
}

void eval_block(const Cell* code_in, bool chain) {
    if (tracing) {
        eval_block_traced(code_in, chain);
        return;
    }
    if (!chain) return eval_block_plain(code_in);
    // The value is left at the top, where the stack's top was; an exit
    // leaves the stacks as it unrolled them.
    Cell* slot = stack::top;
    eval_block_plain(code_in);
    if (!pending) stack::set_last_keep(slot);
}

namespace {
// A loop's body's runs: eval_block's steps, in the code frame the loop keeps
// for its body, each run's value chained into the current frame's result
// slot. Its block is read again at each run (the runs before may have
// changed it). The frame is linked only while the body runs, so that the
// loop's own steps between runs are reported at the loop's code.

// A run of a body with no values (its value unset). With `KEPT`, the loop
// keeps the frame linked: it is unlinked meanwhile.
template <bool KEPT>
[[gnu::noinline]] void run_empty(CodeFrame& frame, Cell* slot) {
    if constexpr (KEPT) code_frame = frame.prev;
    set_unset(stack::push_new());
    stack::set_last_keep(slot);
    safe_point();
    if constexpr (KEPT) code_frame = &frame;
}

// Links a code frame kept across evaluations (a loop's body's) for one
// evaluation, and unlinks it on every way out.
struct CodeLink {
    CodeFrame& frame;
    explicit CodeLink(CodeFrame& f) : frame(f) {
        frame.prev = code_frame;
        frame.entry_top = stack::call_top;
        code_frame = &frame;
    }
    ~CodeLink() { code_frame = frame.prev; }
    CodeLink(const CodeLink&) = delete;
    CodeLink& operator=(const CodeLink&) = delete;
};

// The runs of a counted loop up to `last` set a global counter's value cell
// in place: the cell `cell` bytes past the global values' head (see
// CountedSteps).
struct QuickRuns {
    uint64_t last;
    uint64_t cell;
    // The counter's value cell.
    Cell* counter() const { return reinterpret_cast<Cell*>(reinterpret_cast<char*>(memory::watched.cells) + cell); }
    // Sets the counter to the run's number `i` (below 2^31, its own payload).
    void set(uint64_t i) const { set_integer_payload(counter(), i); }
};

// A loop's code frame, where a counted loop's runs set their counter in
// place, and the last run a stretch of its planned runs may reach
// (run_counted_planned: 0 while none may).
struct CountedFrame {
    CodeFrame frame;
    QuickRuns quick;
    uint64_t stretch;
    // The runs without a plan since the last one was made, and the plans
    // made (see plan_stepped); PLAN_NEVER: none is tried again.
    uint8_t unplanned = 0;
    uint8_t plans = 0;
};
constexpr uint8_t PLAN_NEVER = 255;

// A counted loop's or a foreach's body is planned as LoopBody::run plans a body, from its
// buffer's head, twice at most, and only when a run would follow some of
// its records (a plan of none is not made; a body of one call, BodyCall,
// only where stretches of runs may follow it); but on its eighth run without
// a plan, not its second: the short loops, the library's commonest, then
// pay nothing for it. (Out of line: the runs keep their registers.)
constexpr uint8_t PLAN_RUN = 8;
[[gnu::noinline]] void plan_stepped(CountedFrame& counted, SeriesBuffer* buf, const Cell* head) {
    if (++counted.unplanned < PLAN_RUN) return;
    Node block = series::node(&counted.frame.code);
    // (A body that starts with no record's first cell has none; one planned
    // as often as a block is, by this loop's calls before, is left alone.)
    uint32_t first = cell::type(head);
    if (head != buf->head_cell() || (first != TYPE_SET_WORD && first != TYPE_WORD && first != TYPE_PATH) ||
        counted.plans == 2 ||
        (block < block_plan::plan_table_size && block_plan::plan_of[block] &&
         block_plan::header_of(block_plan::plan_of[block])->replans >= block_plan::MAX_REPLANS) ||
        !block_plan::has_records(block, counted.stretch != 0)) {
        counted.unplanned = PLAN_NEVER;
        return;
    }
    ++counted.plans;
    counted.unplanned = 0;
    block_plan::make(block);
}

// Whether a loop's runs from its eighth on follow its body's plan (its
// runs before follow none): the body has one, or gets one now.
[[gnu::noinline]] bool plans_followed(CountedFrame& counted) {
    SeriesBuffer* buf = node_table[series::node(&counted.frame.code)];
    if (buf->flags & SERIES_PLANNED) return true;
    counted.unplanned = PLAN_RUN - 1;
    plan_stepped(counted, buf, buf->head_cell() + series::index(&counted.frame.code));
    return counted.unplanned != PLAN_NEVER;
}

// The walk of a foreach's run on from `cursor`, after its plan's records.
[[gnu::noinline]] bool walk_planned_rest(CodeFrame& frame, SeriesBuffer* const& buf, Cell* cursor, Cell* tail,
                                         Cell* slot) {
    return walk_body<true, true, true>(frame, buf, cursor, tail, slot, nullptr);
}

// A run of a foreach's body that starts by its plan's records, where it
// has one (its stamp set): the records done, the walk goes on from the
// first step they left (`cursor` is the body's head, its buffer `buf`,
// pinned, its end `tail`). Returns -1 when no record was done (the caller
// walks the run), else whether an exit is pending.
[[gnu::noinline]] int run_stepped_planned(CodeFrame& frame, SeriesBuffer* const& buf, Cell* cursor, Cell* tail,
                                          Cell* slot) {
    Node block = series::node(&frame.code);
    Node plan = plan_in_force(block, buf);
    uint32_t done = plan && cursor == buf->head_cell() ? follow_plan(plan, slot) : 0;
    if (__builtin_expect(done == plan_run::STALE, 0)) {
        block_plan::drop(block);
        return -1;
    }
    if (!done) return -1;
    if (cursor + done >= tail && !__builtin_expect(signalled(), 0)) return 0;
    return walk_planned_rest(frame, buf, cursor + done, tail, slot);
}

// The runs of a stretch (run_counted_planned) from run `run` up to run
// `last` at most, by records `r`, which hold; `counter`, when not null, is
// the counter's value cell, set before each run after the first (nothing in
// the runs collects nor makes a word: the global values stay where they
// are). With CALLS,
// records call (a poke's or an append's value left at `slot`), as
// run_assignments_with takes it. Returns the record that declined (null:
// none), `run` then the last run's.
template <bool LOCALS, int CALLS>
[[gnu::noinline]] const block_plan::Assignment* run_stretch(const block_plan::Records* r, uint64_t& run,
                                                            uint64_t last, Cell* counter, Cell* slot) {
    uint64_t i = run;
    const block_plan::Assignment* a;
    const RecordTables tables(r);
    while (!(a = run_assignments_with<LOCALS, CALLS>(tables, slot)) && !__builtin_expect(signalled(), 0) &&
           i < last) {
        ++i;
        if (counter) set_integer_payload(counter, i);
    }
    run = i;
    return a;
}

// A counted loop's runs by its body's plan made of one call (block_plan.h's
// BodyCall) from run `i`, whose counter is set, in a stretch: `i` is then
// the last run's (see calls_in_place). Answers as run_counted_planned. A
// stretch whose first call declines drops the plan, as a failed guard
// does: a body whose calls keep declining (a buffer of another kind, or
// watched) is planned again twice at most, then walked alone; one that
// declines later (mostly where its buffer is full, which the walk grows)
// keeps it.
[[gnu::noinline]] int run_calls_planned(CountedFrame& counted, const block_plan::BodyCall& call, Node block,
                                        Cell* slot, uint64_t& i) {
    Cell* counter = counted.quick.last ? counted.quick.counter() : nullptr;
    uint64_t first = i;
    int end = calls_in_place(call, slot, i, counted.stretch, counter);
    if (end == STRETCH_STALE || (end == STRETCH_DECLINED && i == first)) block_plan::drop(block);
    if (end != STRETCH_DONE) return -1;
    return __builtin_expect(signalled(), 0) && exit_or_safe_point();
}

// A counted loop's runs by its body's plan from run `i`, whose counter is
// set (arguments as for run_stepped_planned). While the body is made of
// planned records alone, nothing its runs do can run code, collect, fail
// or set a word but its targets and the counter (a record's
// intrinsic call reads a series, or writes a cell or the room left of a
// series that neither an owner nor a plan watches: no guard nor stamp),
// so the guards are checked once for a stretch of runs, each run
// after the first setting its counter in place, up to `counted.stretch`.
// A pending signal ends the stretch after its run (the walk's end serves
// it), and a record that declines ends it within its run, the walk going on
// from it; `i` is then the last run's number. A body of another shape is
// left to run_stepped_planned, and no stretch is tried again.
[[gnu::noinline]] int run_counted_planned(CountedFrame& counted, SeriesBuffer* const& buf, Cell* cursor, Cell* tail,
                                          Cell* slot, uint64_t& i) {
    Node block = series::node(&counted.frame.code);
    Node plan = plan_in_force(block, buf);
    const block_plan::Records* r = plan ? block_plan::records_of(plan) : nullptr;
    if (r && r->call_at && cursor == buf->head_cell())
        return run_calls_planned(counted, *block_plan::body_call_of(r), block, slot, i);
    if (!r || cursor != buf->head_cell() || !r->assignments ||
        block_plan::assignments_of(r)[r->assignments - 1].end != static_cast<uint32_t>(tail - cursor)) {
        counted.stretch = 0;
        return run_stepped_planned(counted.frame, buf, cursor, tail, slot);
    }
    // (A full stack is the general walk's to report.)
    if (slot >= stack::args_end || !locals_in_reach(r)) return -1;
    if (!records_hold(r)) {
        block_plan::drop(block);
        return -1;
    }
    const block_plan::Assignment* first = block_plan::assignments_of(r);
    Cell* counter = counted.quick.last ? counted.quick.counter() : nullptr;
    auto stretch = [&]<bool LOCALS>() {
        return r->made    ? run_stretch<LOCALS, 2>(r, i, counted.stretch, counter, slot)
               : r->calls ? run_stretch<LOCALS, 1>(r, i, counted.stretch, counter, slot)
                          : run_stretch<LOCALS, 0>(r, i, counted.stretch, counter, slot);
    };
    if (const block_plan::Assignment* a = r->local_ctx ? stretch.operator()<true>() : stretch.operator()<false>()) {
        if (a == first) return -1;
        return walk_planned_rest(counted.frame, buf, cursor + a[-1].end, tail, slot);
    }
    const block_plan::Assignment* end = first + r->assignments - 1;
    if (!end->poke) copy_halves((end->local ? stack::running_values : memory::watched_cells) + end->target, slot);
    return __builtin_expect(signalled(), 0) && exit_or_safe_point();
}

// The end of a stretch whose runs were all done, `last` the records' last:
// its value left at `slot` (a poke's is there), a pending signal served.
inline int finish_stretch(const block_plan::Assignment* last, Cell* slot) {
    if (!last->poke) copy_halves((last->local ? stack::running_values : memory::watched_cells) + last->target, slot);
    return __builtin_expect(signalled(), 0) && exit_or_safe_point();
}

// A foreach's stretch by its records `r` resolved as `fixed` (`count` of
// them: fixed_records.h), the step's quick way between runs. A record that
// fails a check hands its run to the record way from that record, and the
// fixed runs go on after it where it did the run. Returns the record that
// declined (null: none), as run_assignments_with.
[[gnu::noinline]] const block_plan::Assignment* run_fixed(natives::ForeachStep& step,
                                                          const fixed_records::Record* fixed, uint32_t count,
                                                          const block_plan::Records* r, Cell* slot) {
    const block_plan::Assignment* first = block_plan::assignments_of(r);
    natives::ForeachStep::HeldText text{};
    bool held = step.hold_text(text);
    for (;;) {
        uint32_t failed = held ? fixed_records::run_runs(fixed, count, slot, [&] { return step.step_held(text); })
                               : fixed_records::run_runs(fixed, count, slot, [&] { return step.step_quick(); });
        if (failed == count) return nullptr;
        if (const block_plan::Assignment* a = run_assignments_with<false, 1>(r, slot, first + failed)) return a;
        if (__builtin_expect(signalled(), 0) || !step.step_quick()) return nullptr;
    }
}

// Whether a foreach's quick steps (`step`) leave the guards of records `r`
// as they are: they set characters, which a guard takes as it takes any
// value but an op!, or the loop word is none of the guards' words.
inline bool loop_word_apart(const natives::ForeachStep& step, const block_plan::Records* r) {
    if (step.sets_chars()) return true;
    const block_plan::Guard* g = block_plan::guards_of(r);
    for (const block_plan::Guard* end = g + r->guards; g < end; ++g)
        if (memory::watched_cells + g->index == step.word_cell()) return false;
    return true;
}

// A foreach's runs by its body's plan, the loop's word set by `step`'s
// quick way before each run after the first (arguments as for
// run_stepped_planned). As a counted loop's stretch (run_counted_planned):
// while the body is made of planned records alone, nothing its runs do can
// change a guard or a stamp, nor can the step: it sets the loop's word
// alone, to a character (never an op!), or to a block's value where that
// word is none of the guards' words, and reads the series' buffer as it is
// at each step, as its own runs would (the records may poke the series, or
// append to it in its room). So the guards are checked once for a stretch
// of runs, ended at the series' tail (left for the loop's next step to
// find), at a pending signal after its run, or within a run at a record
// that declines, the walk going on from it. Records of integer sums alone
// are resolved once for the stretch where they can be (fixed_records.h,
// run_fixed). A body of another shape, or a step that is not quick, is
// left to run_stepped_planned, and no stretch is tried again (`stretches`
// cleared).
[[gnu::noinline]] int run_foreach_planned(natives::ForeachStep& step, bool& stretches, CodeFrame& frame,
                                          SeriesBuffer* const& buf, Cell* cursor, Cell* tail, Cell* slot) {
    Node block = series::node(&frame.code);
    Node plan = plan_in_force(block, buf);
    const block_plan::Records* r = plan ? block_plan::records_of(plan) : nullptr;
    if (!r || !step.quick() || r->call_at || cursor != buf->head_cell() || !r->assignments ||
        block_plan::assignments_of(r)[r->assignments - 1].end != static_cast<uint32_t>(tail - cursor) ||
        !loop_word_apart(step, r)) {
        stretches = false;
        return run_stepped_planned(frame, buf, cursor, tail, slot);
    }
    // (A full stack is the general walk's to report.)
    if (slot >= stack::args_end || !locals_in_reach(r)) return -1;
    if (!records_hold(r)) {
        block_plan::drop(block);
        return -1;
    }
    const block_plan::Assignment* first = block_plan::assignments_of(r);
    fixed_records::Record fixed[fixed_records::MAX_RECORDS];
    if (uint32_t count = fixed_records::resolve(r, step.word_cell(), fixed)) {
        if (const block_plan::Assignment* a = run_fixed(step, fixed, count, r, slot)) {
            if (a == first) return -1;
            return walk_planned_rest(frame, buf, cursor + a[-1].end, tail, slot);
        }
        return finish_stretch(first + r->assignments - 1, slot);
    }
    auto stretch = [&]<bool LOCALS, int CALLS>() {
        const block_plan::Assignment* a;
        const RecordTables tables(r);
        while (!(a = run_assignments_with<LOCALS, CALLS>(tables, slot)) && !__builtin_expect(signalled(), 0) &&
               step.step_quick()) {
        }
        return a;
    };
    // (As run_stretch's: records that make a value run by the instantiation
    // that takes them.)
    auto with_locals = [&]<bool LOCALS>() {
        return r->made    ? stretch.template operator()<LOCALS, 2>()
               : r->calls ? stretch.template operator()<LOCALS, 1>()
                          : stretch.template operator()<LOCALS, 0>();
    };
    if (const block_plan::Assignment* a = r->local_ctx ? with_locals.operator()<true>() : with_locals.operator()<false>()) {
        if (a == first) return -1;
        return walk_planned_rest(frame, buf, cursor + a[-1].end, tail, slot);
    }
    return finish_stretch(first + r->assignments - 1, slot);
}

// One run of a loop's body, whose frame the loop links, with its `prev` and
// `entry_top` set, for all its runs, and unlinks around any step of its own
// that can report; `pin` holds the body's buffer, in which the frame's head
// is kept from run to run. Returns whether an exit is pending. A body with
// a plan starts by its records (run_stepped_planned; a loop's by stretches
// of runs where `steps` takes them, Steps::planned, after which `i` is the
// last run's), and a body without one is planned (plan_stepped); with
// PLANS alone (see run_steps_in).
template <bool TRACED, bool PLANS, class Steps>
[[gnu::always_inline]] inline bool run_kept(CountedFrame& counted, KeptPin& pin, Cell* slot, uint64_t& i,
                                            Steps& steps) {
    CodeFrame& frame = counted.frame;
    if constexpr (TRACED) {
        code_frame = frame.prev;
        eval_block(&frame.code, true);
        code_frame = &frame;
        return pending != 0;
    }
    SeriesBuffer* buf = pin.buffer();
    if (__builtin_expect(pin.abandoned(), 0)) {
        buf = node_table[series::node(&frame.code)];
        frame.head = pin.move_to(buf, series::index(&frame.code));
    }
    // (A cell of the pinned buffer, read where the frame keeps it.)
    Cell* cursor = const_cast<Cell*>(frame.head);
    Cell* tail = buf->tail_cell();
    if (cursor >= tail) {
        run_empty<true>(frame, slot);
        return false;
    }
    frame.cursor = cursor;
    if constexpr (PLANS && FRONTS) {
        if (__builtin_expect(buf->flags & SERIES_PLANNED, 0)) {
            int exit = steps.planned(counted, pin.buffer_ref(), cursor, tail, slot, i);
            if (exit >= 0) return exit != 0;
        } else if (counted.unplanned != PLAN_NEVER) [[unlikely]] {
            plan_stepped(counted, buf, cursor);
        }
    }
    // The value is at the frame's base: the loop resets the stack before
    // the next run and takes the last run's value from the base
    // (stack::unwind_last), whatever the top.
    // (The loop's frame has room for the value: LoopBody::run_counted.)
    return walk_body<true, false, true>(frame, pin.buffer_ref(), cursor, tail, slot);
}

// Puts back the code frame a counted loop found, on every way out.
struct CodeRestore {
    CodeFrame* outer;
    ~CodeRestore() { code_frame = outer; }
};

// Sets a counted loop's counter word to the run's number, the general way,
// reported at the loop's code if it fails. True when the word is global:
// `cell` is then its value cell's offset in bytes from the global values'
// head. (Out of line: the runs set a global counter in place.)
[[gnu::noinline]] bool set_counter(CodeFrame& frame, Cell* word, int32_t number, uint64_t& cell) {
    code_frame = frame.prev;
    Cell value;
    set_integer(&value, number);
    set_word(word, &value);
    code_frame = &frame;
    KeptSlot kept;
    if (!keep_slot(word, kept) || !kept.global()) return false;
    cell = kept.offset;
    return true;
}

// What sets a counted loop's counter before each run, and ends its runs.
// The runs up to `last`, and those up to `quick.last` set a global
// counter's value cell in place, found by the first run's set_word. The
// values only grow (and live as long as the global context), so the cell
// stays where set_word would find it. (The body cannot rebind `word`, a
// copy.) Other words take set_word at each run, no counter nothing: their
// `quick.last` is 0. One test of the run's number thus serves the counter
// and the loop's end. A stretch of planned runs may go on to `last` but
// where a counter is set by set_word.
struct CountedSteps {
    const Cell* counter;
    Cell word;
    uint64_t last;
    CountedSteps(int64_t n, const Cell* counter_in) : counter(counter_in) {
        if (counter) word = *counter;
        last = n < 0 ? UINT64_MAX : static_cast<uint64_t>(n);
    }
    // Before run `i`: false when the runs are over.
    [[gnu::always_inline]] bool operator()(CountedFrame& counted, uint64_t i) {
        QuickRuns& quick = counted.quick;
        if (__builtin_expect(i <= quick.last, 1)) {
            quick.set(i);
            return true;
        }
        if (i > last) return false;
        if (counter && set_counter(counted.frame, &word, static_cast<int32_t>(i), quick.cell)) quick.last = last;
        if (i == 1 && (!counter || quick.last)) counted.stretch = last;
        return true;
    }
    // A planned run, or a stretch of them up to `counted.stretch`.
    [[gnu::always_inline]] static int planned(CountedFrame& counted, SeriesBuffer* const& buf, Cell* cursor,
                                              Cell* tail, Cell* slot, uint64_t& i) {
        return counted.stretch > i ? run_counted_planned(counted, buf, cursor, tail, slot, i)
                                   : run_stepped_planned(counted.frame, buf, cursor, tail, slot);
    }
};

// foreach's step before each run; the general way is reported at the loop's
// code if it fails (the quick way cannot).
struct SeriesSteps {
    natives::ForeachStep& step;
    // Whether a stretch of planned runs may follow (run_foreach_planned).
    bool stretches = true;
    [[gnu::always_inline]] bool operator()(CountedFrame& counted, uint64_t) const {
        if (__builtin_expect(step.quick(), 1)) return step.step_quick();
        code_frame = counted.frame.prev;
        bool more = step.step();
        code_frame = &counted.frame;
        return more;
    }
    // A planned run, or a stretch of them up to the series' tail.
    [[gnu::always_inline]] int planned(CountedFrame& counted, SeriesBuffer* const& buf, Cell* cursor, Cell* tail,
                                       Cell* slot, uint64_t&) {
        return stretches ? run_foreach_planned(step, stretches, counted.frame, buf, cursor, tail, slot)
                         : run_stepped_planned(counted.frame, buf, cursor, tail, slot);
    }
};

// run_steps_in's runs from `i`, up to the loop's end, or with UNTIL up to
// run `until` (false: the loop's runs are over, else `i` is `until`); with
// PLANS, run by plan where the body has one.
template <bool TRACED, bool PLANS, bool UNTIL = false, class Steps>
[[gnu::always_inline]] inline bool run_steps_to(CountedFrame& counted, KeptPin& pin, Cell* base, Steps& steps,
                                                uint64_t& i, uint64_t until = 0) {
    CodeFrame& frame = counted.frame;
    // (The run's number is the phase's own: the stretches take its address,
    // and the runs without plans then keep it in a register.)
    for (uint64_t run = i; !UNTIL || run < until; ++run) {
        if (!steps(counted, run)) return false;
        stack::top = base;
        bool exit;
        try {
            exit = run_kept<TRACED, PLANS>(counted, pin, base, run, steps);
        } catch (const Thrown& t) {
            take_loop_exit(t);
            exit = true;
        }
        if (__builtin_expect(exit, 0)) {
            if (pending != THROWN_CONTINUE) return false;
            pending = 0;
            frame.entry_top = stack::call_top;
            code_frame = &frame;
        }
        if (UNTIL) i = run + 1;
    }
    return true;
}

// A loop's runs (LoopBody::run_counted, run_stepped), traced or not: before
// each run `steps` sets its words (false ends the runs). Tracing cannot
// begin or end meanwhile (a traced run, and a function's own switch of it,
// begin and end within one call). The runs before the one a body is
// planned on (plan_stepped) check no plan: a loop whose body gets none
// then pays nothing for plans.
template <bool TRACED, class Steps>
void run_steps_in(const CodeFrame& body, Steps& steps) {
    CountedFrame counted{body, {0, 0}, 0};
    CodeFrame& frame = counted.frame;
    // Every run starts with the call stack, the arguments base and the code
    // frames as the loop found them: a run that ends normally leaves them
    // so, and a continue unwinds to them. A run that ends otherwise is
    // followed by linking the frame again.
    frame.prev = code_frame;
    frame.entry_top = stack::call_top;
    CodeRestore restore{code_frame};
    code_frame = &frame;
    Cell* base = stack::arguments;
    KeptPin pin;
    if constexpr (!TRACED) frame.head = pin.move_to(node_table[series::node(&frame.code)], series::index(&frame.code));
    uint64_t i = 1;
    if (TRACED || !FRONTS) {
        run_steps_to<TRACED, false>(counted, pin, base, steps, i);
        return;
    }
    if (!run_steps_to<false, false, true>(counted, pin, base, steps, i, PLAN_RUN)) return;
    if (plans_followed(counted)) run_steps_to<false, true>(counted, pin, base, steps, i);
    else run_steps_to<false, false>(counted, pin, base, steps, i);
}
}  // namespace

LoopBody::LoopBody(const Cell* body) : frame_{*body, nullptr, nullptr, nullptr, nullptr} {}

void LoopBody::run() {
    if (!FRONTS || tracing) {
        eval_block(&frame_.code, true);
        return;
    }
    SeriesBuffer* buf = node_table[series::node(&frame_.code)];
    Cell* tail = buf->tail_cell();
    Cell* cursor = buf->head_cell() + series::index(&frame_.code);
    Cell* slot = stack::top;
    if (cursor >= tail) {
        run_empty<false>(frame_, slot);
        return;
    }
    if (__builtin_expect(buf->flags & SERIES_PLANNED, 0)) {
        // The planned assignments run no code and cannot fail: they need
        // neither the pin nor the code frame, which the rest of the walk
        // takes (and the safe point, when one has work).
        Node plan = plan_in_force(series::node(&frame_.code), buf);
        uint32_t done = plan && cursor == buf->head_cell() ? follow_plan(plan, slot) : 0;
        if (__builtin_expect(done == plan_run::STALE, 0)) {
            block_plan::drop(series::node(&frame_.code));
        } else if (done) {
            if (cursor + done >= tail && !__builtin_expect(signalled(), 0)) {
                stack::set_last_keep(slot);
                return;
            }
            return run_planned_rest(buf, cursor, done, tail, slot);
        }
    } else if (unplanned_ < 3) [[unlikely]] {
        plan_later(buf, cursor);
    }
    Pin pin(buf);
    {
        CodeLink link(frame_);
        frame_.head = cursor;
        frame_.cursor = cursor;
        if (walk_body<true>(frame_, buf, cursor, tail, slot)) return;
    }
    stack::set_last_keep(slot);
}

void LoopBody::run_planned_rest(SeriesBuffer* buf, Cell* head, uint32_t done, Cell* tail, Cell* slot) {
    Pin pin(buf);
    {
        CodeLink link(frame_);
        frame_.head = head;
        frame_.cursor = head + done;
        if (walk_body<true, true>(frame_, buf, head + done, tail, slot, nullptr)) return;
    }
    stack::set_last_keep(slot);
}

void LoopBody::plan_later(SeriesBuffer* buf, const Cell* head) {
    // A body is planned on its second run without a plan (its first sets
    // its words; a block that changes at every run is planned twice at
    // most), from its buffer's head (a body at another index has none).
    if (++unplanned_ < 2) return;
    if (head != buf->head_cell()) {
        unplanned_ = 3;
        return;
    }
    Node block = series::node(&frame_.code);
    if (block_plan::records_of(block_plan::make(block))->assignments) return;
    // Nothing a run would follow: the body's runs take the walk alone.
    block_plan::drop(block);
    unplanned_ = 3;
}

void LoopBody::run_counted(int64_t n, const Cell* counter) {
    CountedSteps steps(n, counter);
    if (!FRONTS || tracing) run_steps_in<true>(frame_, steps);
    else run_steps_in<false>(frame_, steps);
}

void LoopBody::run_stepped(natives::ForeachStep& step) {
    SeriesSteps steps{step};
    if (!FRONTS || tracing) run_steps_in<true>(frame_, steps);
    else run_steps_in<false>(frame_, steps);
}

Cell* eval_next(const Cell* code, Cell* cursor, Cell* end, bool sub) {
    stack::mark_interp_native(&words::_body_tag);
    Cell* next = eval_expression(cursor, end, code, false, false, false);
    if (pending) return next;
    if (sub) stack::unwind(); else stack::unwind_last();
    return next;
}

int32_t eval_next_index(Cell* blk) {
    Cell code = *blk;
    Pin pin(&code);  // the cursors below point into the block across the evaluation
    Cell* head = block::rs_head(&code);
    Cell* tail = block::rs_tail(&code);
    if (head >= tail) {
        set_unset(stack::arguments);
        return static_cast<int32_t>(series::index(&code));
    }
    Cell* next = eval_next(&code, head, tail, false);
    return static_cast<int32_t>(series::index(&code) + (next - head));
}

Cell* eval_expression(Cell* cursor, Cell* end, const Cell* code, bool prefix, bool sub, bool passive) {
    // Every nesting that marks no frame (parens, assignments, blocks run in
    // a native's frame) passes here: the machine stack bounds it.
    stack::check_machine_stack();
    Cell* start_top = stack::top;
    const Cell* value = cursor;
    if (tracing) trace::event(trace::EV_FETCH, code, cursor, nullptr, value);
    switch (cell::type(value)) {
        case TYPE_PAREN: {
            // Chained, the paren's value lands in the current result slot;
            // unchained it is left pushed, which is what sub asks for. (A
            // paren pushed, untraced, is run as nested runs one.)
            if (FRONTS && sub && !tracing) {
                if (eval_block_front<true>(value) && pending) return cursor;
            } else {
                eval_block(value, !sub);
                if (pending) return cursor;
            }
            ++cursor;
            break;
        }
        case TYPE_SET_WORD: {
            if (FRONTS && !tracing) {
                // Not necessarily at the start of an expression of the
                // innermost block (do/next, any, all): recorded there.
                Cell sw = *value;
                Assigning assigning(&sw);
                cursor = assign(cursor, end, code, stack::top);
                if (pending) return cursor;
                // The value is at the top the assignment began with.
                if (sub) {
                    stack::top = start_top + 1;
                } else {
                    Cell v = *start_top;
                    stack::top = start_top;
                    stack::set_last_keep(&v);
                }
                break;
            }
            Cell sw = *value;
            // (Traced here, but for a build without the fronts.)
            if (FRONTS || tracing) trace::event(trace::EV_PUSH, code, cursor, nullptr, &sw);
            ++cursor;
            Cell* slot = stack::top;
            if (cursor >= end) need_value(&sw);
            Assigning assigning(&sw);
            cursor = eval_expression(cursor, end, code, false, true, false);
            if (pending) return cursor;
            Cell v = *slot;
            if (FRONTS || tracing) trace::event(trace::EV_SET, code, cursor, &sw, &v);
            stack::top = slot;
            if (cell::type(&v) == TYPE_UNSET) need_value(&sw);
            set_word(&sw, &v);
            emit(&v, sub);
            break;
        }
        case TYPE_SET_PATH: {
            Cell sp = *value;
            if (tracing) trace::event(trace::EV_PUSH, code, cursor, nullptr, &sp);
            ++cursor;
            if (cursor >= end) fire(ERR_SCRIPT, "need-value", &sp);
            stack::mark_interp_native(&words::_set_path);
            cursor = eval_expression(cursor, end, code, false, true, false);
            if (pending) return cursor;
            if (tracing) trace::event(trace::EV_SET, code, cursor, &sp, stack::arguments);
            eval_path(&sp, cursor, end, code, true, false, true, false);
            if (pending) return cursor;
            if (sub) stack::unwind(); else stack::unwind_last();
            break;
        }
        case TYPE_GET_WORD: {
            Cell v = *word_value(value);
            if (tracing) trace::event(trace::EV_PUSH, code, cursor, nullptr, &v);
            emit(&v, sub);
            ++cursor;
            break;
        }
        case TYPE_LIT_WORD: {
            Cell v = *value;
            cell::set_type(&v, TYPE_WORD);
            cell::clear_new_line(&v);
            if (tracing) trace::event(trace::EV_PUSH, code, cursor, nullptr, &v);
            emit(&v, sub);
            ++cursor;
            break;
        }
        case TYPE_WORD: {
            Cell w = *value;
            ++cursor;
            const Cell* v = word_value(&w);
            switch (cell::type(v)) {
                case TYPE_UNSET: fire(ERR_SCRIPT, "no-value", &w);
                case TYPE_NATIVE:
                case TYPE_ACTION:
                case TYPE_FUNCTION:
                case TYPE_ROUTINE: {
                    Cell fn = *v;
                    cell::clear_new_line(&w);
                    cursor = tracing ? eval_code(&fn, cursor, end, code, sub, nullptr, &w, nullptr, 0, false)
                                     : call_plain(&fn, cursor, end, code, sub, &w);
                    if (pending) return cursor;
                    break;
                }
                case TYPE_OP: fire(ERR_SCRIPT, "no-op-arg", &w);
                default: {
                    Cell copy = *v;
                    if (tracing) trace::event(trace::EV_PUSH, code, cursor, nullptr, &copy);
                    emit(&copy, sub);
                }
            }
            break;
        }
        case TYPE_PATH:
        case TYPE_GET_PATH: {
            Cell p = *value;
            cursor = eval_path(&p, cursor + 1, end, code, false, cell::type(&p) == TYPE_GET_PATH, sub, false);
            if (pending) return cursor;
            break;
        }
        case TYPE_LIT_PATH: {
            Cell v = *value;
            cell::set_type(&v, TYPE_PATH);
            cell::clear_new_line(&v);
            series::set_extra(&v, 0);
            if (tracing) trace::event(trace::EV_PUSH, code, cursor, nullptr, &v);
            emit(&v, sub);
            ++cursor;
            break;
        }
        case TYPE_OP: fire(ERR_INTERNAL, "not-done");
        case TYPE_NATIVE:
        case TYPE_ACTION:
        case TYPE_FUNCTION:
        case TYPE_ROUTINE: {
            Cell fn = *value;
            if (passive) {
                if (tracing) trace::event(trace::EV_PUSH, code, cursor, nullptr, &fn);
                emit(&fn, sub);
                ++cursor;
                break;
            }
            ++cursor;
            cursor = eval_code(&fn, cursor < end ? cursor : end, end, code, sub, nullptr, nullptr, nullptr, 0, false);
            if (pending) return cursor;
            break;
        }
        case TYPE_ISSUE: {
            if (cursor + 1 < end && cell::type(cursor + 1) == TYPE_BLOCK) {
                uint32_t sym = symbol::resolve(word::symbol(value));
                if (sym == words::system_ || sym == words::system_global) fire(ERR_INTERNAL, "zel-system");
            }
            Cell v = *value;
            if (tracing) trace::event(trace::EV_PUSH, code, cursor, nullptr, &v);
            emit(&v, sub);
            ++cursor;
            break;
        }
        default: {
            Cell v = *value;
            if (tracing) trace::event(trace::EV_PUSH, code, cursor, nullptr, &v);
            emit(&v, sub);
            ++cursor;
        }
    }

    if (const Cell* op = prefix ? nullptr : infix_after_eval(code, cursor, end)) {
        cursor = infix_from(cursor, end, code, start_top, sub, op);
        if (pending) return cursor;
    }
    if (tracing && !sub) trace::event(trace::EV_EXPR, code, cursor, nullptr, stack::arguments);
    return cursor;
}

namespace {
inline bool both_integers(const Cell* left) {
    return cell::type(left) == TYPE_INTEGER && cell::type(left + 1) == TYPE_INTEGER;
}

// Marks the operator's frame, which holds its left operand in its first
// cell (as stack::mark_interp_native would with the top at `left`), and
// sets the top to `top`. The left operand is pushed, so the frame's result
// cell needs no room: only the call stack is checked.
[[gnu::always_inline]] inline void mark_operator(const Cell* name, Cell* left, Cell* top) {
    if (__builtin_expect(stack::call_top >= stack::call_end, 0)) {
        stack::top = left;
        stack::overflow(5);
    }
    stack::open_frame_at(left, word::symbol(name), word::context(name), FRAME_INTERP_NATIVE);
    stack::top = top;
}

// Unwinds the operator's frame, the top one, its result in its first cell
// at `left` (as stack::unwind or, unless `sub`, stack::unwind_last). The
// frame is read back rather than kept: across the right operand's call,
// the callers keep fewer values in registers.
[[gnu::always_inline]] inline void unwind_operator(Cell* left, bool sub) {
    CallFrame* f = stack::top_frame();
    Cell* base = stack::prev_base(f);
    stack::call_top = f;
    stack::arguments = base;
    if (sub) {
        stack::top = left + 1;
    } else {
        *base = *left;
        stack::top = base + 1;
    }
}

// The operator's own function called on the two operands in its frame,
// which is then unwound. Kept out of line: integers, the common case, are
// combined in place. False when a pending code is left (read here, so that
// the callers keep no address of it across their own calls).
[[gnu::noinline]] bool call_operator(Cell* fn, const Cell* name, bool sub) {
    op_function(fn);
    check_operands(fn, name);
    int32_t refs[MAX_REFS];
    std::fill_n(refs, MAX_REFS, -1);  // the operator's source may read refinements
    call_native(fn, refs);
    if (sub) stack::unwind(); else stack::unwind_last();
    return !pending;
}

// Evaluates an operator's right operand at `rc`, pushed with no further
// operator: `v`, when given, is the callable value of its word (with
// FLAGGED, a function flagged for the plain way, is_flagged_function's:
// the commonest right operand that is called, it is called with none of
// call_plain's tests). Returns the cursor after it.
// With NATIVE, a native or an action flagged for the plain way
// (is_flagged_native), likewise.
template <bool FLAGGED = false, bool NATIVE = false>
[[gnu::always_inline]] inline Cell* right_operand(Cell* rc, Cell* end, const Cell* code, const Cell* v) {
    if (v) {
        Cell w = *rc;
        cell::clear_new_line(&w);
        if (NATIVE) return dispatch_call<CALL_NATIVE>(v, rc + 1, end, code, true, &w);
        return FLAGGED || is_flagged_function(v) ? dispatch_call<CALL_FUNCTION>(v, rc + 1, end, code, true, &w)
                                                 : dispatch_call(v, rc + 1, end, code, true, &w);
    }
    uint32_t t = cell::type(rc);
    if (t == TYPE_PAREN || t == TYPE_PATH) return nested(rc, end, code, true);
    return eval_expression(rc, end, code, true, true, false);
}

// An operator's right operand that is a paren, at `rc`, as nested takes it;
// one whose first value is a word has its call made in line, as a paren
// that starts an expression of a block's walk has (eval_paren_other: out of
// line, the operator's own code saves no more registers for it; it reads
// the paren's buffer, head and tail from here). Returns the cursor after
// the paren, or at it when an exit is pending. (The machine stack is
// checked before the paren's code frame is linked, so that its overflow is
// reported at the operator's code: eval_paren_other checks it first itself.)
[[gnu::always_inline]] inline Cell* paren_operand(Cell* rc) {
    SeriesBuffer* buf = node_table[series::node(rc)];
    Cell* head = buf->head_cell() + series::index(rc);
    Cell* tail = buf->tail_cell();
    uint32_t t = head < tail ? cell::type(head) : TYPE_NULL;
    if (t == TYPE_WORD) {
        eval_paren_other(rc, buf, head, tail);
    } else {
        stack::check_machine_stack();
        eval_block_other<true>(rc, buf, head, tail);
    }
    return pending ? rc : rc + 1;
}

// Completes the operator whose frame is the top one once its right operand
// is pushed after the left one: two integers are combined in place and the
// frame unwound; anything else goes to the operator's own function. False
// when that left a pending code. With LEFT_INTEGER, the left operand was
// found an integer before the right one was evaluated: it is not tested
// again (no code changes a cell below the frames it runs in).
template <bool LEFT_INTEGER = false>
[[gnu::always_inline]] inline bool operator_done(Cell* fn, const Cell* name, Cell* left, bool sub, int kind) {
    if (LEFT_INTEGER ? cell::type(left + 1) == TYPE_INTEGER : kind && both_integers(left)) {
        combine_integers(kind, left, cell::get_int(left + 1));
        unwind_operator(left, sub);
        return true;
    }
    if (combine_numbers(fn, left)) {
        unwind_operator(left, sub);
        return true;
    }
    return call_operator(fn, name, sub);
}

// Applies the operator named at `cursor` to the left operand at `left`: the
// right operand is evaluated (no further operator inside it); two integers
// are combined here, anything else goes to the operator's own function in a
// frame. `fn` is a copy of the op! value. `cursor` moves past the right
// operand; false when the evaluation left a pending code (the cursor is then
// where it stopped).
[[gnu::always_inline]] inline bool infix_call(Cell* fn, const Cell* name, Cell*& cursor, Cell* end,
                                              const Cell* code, Cell* left, bool sub, int kind) {
    Cell* right = left + 1;
    Cell* rc = cursor + 1;
    stack::top = right;
    // The right operand's word is read once, whether its value is taken or called.
    uint32_t t = cell::type(rc);
    const Cell* v = rc;
    bool plain, call;
    if (t == TYPE_WORD) {
        v = bound_value(rc);
        uint32_t vt = v ? cell::type(v) : TYPE_UNSET;  // (neither plain nor callable)
        plain = is_plain_value(vt);
        call = is_callable(vt);
    } else {
        plain = is_literal(t);
        call = false;
    }
    // (A full stack takes the marked way, so its overflow names the operator.)
    if (right < stack::args_end && plain) {
        *right = *v;
        cursor = rc + 1;
        // Nothing here can fail or call out: the frame is not needed.
        if (kind && both_integers(left)) {
            combine_integers(kind, left, cell::get_int(right));
            if (sub) stack::top = right; else stack::set_last_keep(left);
            return true;
        }
        if (combine_numbers(fn, left)) {
            if (sub) stack::top = right; else stack::set_last_keep(left);
            return true;
        }
        mark_operator(name, left, right + 1);
        return call_operator(fn, name, sub);
    }
    mark_operator(name, left, right);
    // Each argument is checked as it is fetched: a left operand of the
    // wrong type fails before the right one is evaluated. (An operator
    // that takes numbers takes an integer! or a float!.)
    if (uint32_t tl = cell::type(left);
        tl != TYPE_INTEGER && !(tl == TYPE_FLOAT && (fn->header & op::FLAG_NUMBER_OPERANDS))) {
        Cell f = *fn;
        op_function(&f);
        check_operands(&f, name, 1);
        // Checking may build the operator's list, which may move the
        // values the word was read from.
        if (call) v = bound_value(rc);
    }
    cursor = right_operand(rc, end, code, call ? v : nullptr);
    if (pending) return false;
    return operator_done(fn, name, left, sub, kind);
}

// One operator applied: untraced with a fast operator, by infix_call;
// else its own function is called as eval_code calls one. As apply_infix's
// step, with the cursor at the operator word.
// The operator's own function called, as a traced run and a build without
// the fronts call every operator: the latter thus computes each by its
// datatype's action, never by the kernels combined in place, so that the
// comparison of the two builds holds the one against the other.
[[gnu::noinline, gnu::cold]] Cell* apply_operator_general(Cell* cursor, Cell* end, const Cell* code, Cell* left,
                                                          bool sub, const Cell* op) {
    Cell opw = *cursor;
    // Copied before the event: the tracer may move the values `op` points into.
    Cell fn = *op;
    if (tracing) trace::event(trace::EV_FETCH, code, cursor, nullptr, &opw);
    stack::top = left;  // the left operand sits exactly here
    op_function(&fn);
    return eval_code(&fn, cursor + 1, end, code, sub, nullptr, &opw, nullptr, 0, true);
}

[[gnu::noinline]] Cell* apply_operator(Cell* cursor, Cell* end, const Cell* code, Cell* left, bool sub,
                                       const Cell* op) {
    if (!FRONTS || tracing) return apply_operator_general(cursor, end, code, left, sub, op);
    Cell opw = *cursor;
    int fast = fast_op_kind(op);
    // The op! value is copied before the right operand can change it;
    // its function is taken from it only where it is called.
    Cell fn = *op;
    if ((fast || (op->header & op::FLAG_NUMBER_OPERANDS)) && cursor + 1 < end) {
        infix_call(&fn, &opw, cursor, end, code, left, sub, fast);
        return cursor;
    }
    stack::top = left;  // the left operand sits exactly here
    op_function(&fn);
    return eval_code(&fn, cursor + 1, end, code, sub, nullptr, &opw, nullptr, 0, true);
}

// One operator applied, as apply_infix's step, with the cursor at the
// operator word, moved past its right operand; false when a pending code
// ends the evaluation. With LEAN, the caller evaluates untraced and the
// stack has room above `left`: a literal integer right operand is then
// combined here too, as infix_call would combine it. Without, a paren
// right operand goes by paren_operand (LEAN's callers, either's branches,
// keep nested's way: their code was laid out for it). `read`, when not
// null, is the value of the right operand's word as the caller read it.
template <bool LEAN = false>
[[gnu::always_inline]] inline bool infix_step(Cell*& cursor, Cell* end, const Cell* code, Cell* left, bool sub,
                                              const Cell* op, const Cell* read = nullptr) {
    // The commonest case, a fast operator after an integer whose right
    // operand runs code (a flagged function's word, a paren, a path), is
    // taken here, as infix_call would take it: few values stay live across
    // that code, so few registers are saved. A flagged native's word, next
    // in line, likewise. The rest goes to apply_operator.
    Cell* rc = cursor + 1;
    const Cell* v = nullptr;
    if (FRONTS && (LEAN || !tracing) && fast_op_kind(op) && rc < end && cell::type(left) == TYPE_INTEGER) {
        uint32_t rt = cell::type(rc);
        if (rt == TYPE_WORD ? (v = read ? read : bound_value(rc)) && is_flagged_function(v)
                            : rt == TYPE_PAREN || rt == TYPE_PATH) {
            Cell opw = *cursor;
            Cell fn = *op;
            mark_operator(&opw, left, left + 1);
            // (Without a word's value, the operand is a paren or a path:
            // past paren_operand, a path unless LEAN.)
            if (v) cursor = right_operand<true>(rc, end, code, v);
            else if (!LEAN && rt == TYPE_PAREN) cursor = paren_operand(rc);
            else cursor = nested<false, !LEAN>(rc, end, code, true);
            return !pending && operator_done<true>(&fn, &opw, left, sub, fast_op_kind(&fn));
        }
        if (v && is_flagged_native(v)) {
            Cell opw = *cursor;
            Cell fn = *op;
            // An intrinsic's result needs no frame around it (intrinsic_call):
            // the operator's is marked only if its own function is called.
            if (call_kind(v) == CALL_INTRINSIC && left + 1 < stack::args_end) {
                if (Cell* next = intrinsic_call(v, rc + 1, end, left + 1)) {
                    cursor = next;
                    if (cell::type(left + 1) == TYPE_INTEGER) {
                        combine_integers(fast_op_kind(&fn), left, cell::get_int(left + 1));
                        if (sub) stack::top = left + 1; else stack::set_last_keep(left);
                        return true;
                    }
                    mark_operator(&opw, left, left + 2);
                    return operator_done<true>(&fn, &opw, left, sub, fast_op_kind(&fn));
                }
            }
            mark_operator(&opw, left, left + 1);
            cursor = right_operand<false, true>(rc, end, code, v);
            return !pending && operator_done<true>(&fn, &opw, left, sub, fast_op_kind(&fn));
        }
        if (LEAN && rt == TYPE_INTEGER) {
            // (Nothing here can fail or call out: no frame is needed.)
            combine_integers(fast_op_kind(op), left, cell::get_int(rc));
            stack::top = left + 1;
            cursor = rc + 1;
            return true;
        }
    }
    cursor = apply_operator(cursor, end, code, left, sub, op);
    return !pending;
}
// The loop for the other cases (values not pushed, or null code), rare:
// each operator goes to apply_operator, which takes infix_step's fast case
// as well (infix_call).
[[gnu::noinline]] Cell* infix_loop_other(Cell* cursor, Cell* end, const Cell* code, Cell* left, bool sub,
                                         const Cell* op) {
    do {
        cursor = apply_operator(cursor, end, code, left, sub, op);
        if (pending) return cursor;
    } while ((op = infix_after_eval(code, cursor, end)));
    return cursor;
}
}  // namespace

Cell* apply_infix(Cell* cursor, Cell* end, const Cell* code, Cell* left, bool sub, const Cell* op) {
    // The commonest case, values pushed (sub) in code that is a block, is
    // tested once, not after each operand, and neither takes a register
    // across the operands' calls. (`code` is a copy that no evaluation
    // changes: a code frame's, which nothing assigns, or a native's local
    // copy of its block; or null.)
    if (!sub || !code_block(code)) [[unlikely]] return infix_loop_other(cursor, end, code, left, sub, op);
    // Infix operators apply left to right, with no precedence.
    while (infix_step(cursor, end, code, left, true, op) && (op = infix_after_eval<true>(code, cursor, end))) {
    }
    return cursor;
}

Cell* apply_infix_read(Cell* cursor, Cell* end, const Cell* code, Cell* left, const Cell* op, const Cell* read) {
    if (!code_block(code)) [[unlikely]] return infix_loop_other(cursor, end, code, left, true, op);
    while (infix_step(cursor, end, code, left, true, op, read) && (op = infix_after_eval<true>(code, cursor, end)))
        read = nullptr;
    return cursor;
}

}  // namespace zel::interpreter
