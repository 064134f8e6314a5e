// The interpreter: evaluates blocks of values, one expression at a time.
//
// Every expression leaves its value either pushed on the argument stack
// (sub: an argument being fetched) or stored in the current frame's result
// slot. Non-local exits that need no C++ frame between their origin and
// their target (break in a loop body, return in a function body) travel as
// a pending code: the native that asks for the exit unrolls the stacks to
// the target frame and sets `pending`; every evaluating routine returns at
// once when it sees a pending code, touching neither stack; the target
// (a loop native, a function call) takes it. Where C++ code that cannot
// handle a pending code calls the evaluator, `throw_pending()` turns it into
// a `Thrown` exception, which the same targets also take.
#pragma once
#include <cstdint>
#include "runtime/cell.h"
#include "runtime/errors.h"
#include "runtime/evaluator/fronts.h"
#include "runtime/signals.h"
#include "runtime/stack.h"

namespace zel::block_plan {
struct Control;
struct BodyCall;
}

namespace zel::natives {
class ForeachStep;
}

namespace zel::interpreter {

// 0, or the thrown code of a non-local exit in progress (next to the
// collector's attention word: see signals.h).
inline constexpr uint32_t& pending = signals.each.pending;
// The blocks under evaluation, innermost first: each block evaluation keeps
// one of these on the machine stack and moves its cursor as it goes.
struct CodeFrame {
    Cell code;
    const Cell* head;
    const Cell* cursor;
    CodeFrame* prev;
    // The call stack's top when the block began. An expression of the block
    // that is an assignment is reported as a call named by its set-word,
    // inner to the frames marked before the block began; assignments mark
    // no frame of their own, for speed. (Every expression starts with the
    // call stack as the block found it.)
    const CallFrame* entry_top;
};
extern CodeFrame* code_frame;
// Links a block's code frame for its evaluation and unlinks it on every way out.
struct CodeScope {
    CodeFrame frame;
    CodeScope(const Cell& code, const Cell* head) : frame{code, head, head, code_frame, stack::call_top} {
        code_frame = &frame;
    }
    ~CodeScope() { code_frame = frame.prev; }
    CodeScope(const CodeScope&) = delete;
    CodeScope& operator=(const CodeScope&) = delete;
};
// An assignment that does not start an expression of the block evaluated
// innermost (one run by do/next, any, all...), recorded while it runs: its
// set-word, the call stack's top when it began, and that block's code
// frame. The records chain, innermost first, apart from the code frames:
// a block's evaluation then has fewer fields to fill when it begins.
struct Assigning;
extern Assigning* assignments;
struct Assigning {
    const Cell* set_word;
    const CallFrame* top;
    const CodeFrame* frame;
    Assigning* prev;
    explicit Assigning(const Cell* sw)
        : set_word(sw), top(stack::call_top), frame(code_frame), prev(assignments) {
        assignments = this;
    }
    ~Assigning() { assignments = prev; }
    Assigning(const Assigning&) = delete;
    Assigning& operator=(const Assigning&) = delete;
};
// The innermost assignment recorded in code frame `cf`, or null.
const Assigning* assignment_in(const CodeFrame* cf);
// The innermost block under evaluation, positioned at the expression being
// evaluated (error reports); unset when nothing is evaluated.
Cell current_code();
// Tracing switches (do/trace).
extern bool tracing;
extern bool trace_run;
// Counts the switches of `tracing` asked for by the code a run traces
// (switch_tracing). A call that put tracing back as it found it leaves it
// as switched when the count moved during the call.
extern uint32_t tracing_switches;
// Within a do/trace run, turns its events on or off from now on; outside a
// run, nothing changes.
void switch_tracing(bool on);

void init();
// Installs the calls into user code that other modules make (the lexer's
// callbacks).
void install_callbacks();

// Evaluates a block or paren from its head to its tail, each expression's
// value pushed above the cells already there (untraced, no frame is marked;
// traced, an eval frame); with `chain` the result lands in the current
// frame's result slot, else it is left as the top cell of the argument stack.
void eval_block(const Cell* code, bool chain);
// eval_block_plain(code) (below) for a caller that has found the block's
// buffer, `buf`, and its first value there, `head`.
void eval_block_at(const Cell* code, SeriesBuffer* buf, Cell* head);
// eval_block(code, false) for a caller that evaluates untraced (tracing
// cannot begin meanwhile: a traced run, and a function's own switch of it,
// begin and end within one call).
inline void eval_block_plain(const Cell* code) {
    SeriesBuffer* buf = node_table[series::node(code)];
    eval_block_at(code, buf, buf->head_cell() + series::index(code));
}
// eval_block_plain(code) for a caller that includes block_front.h, where
// it is defined: the call that starts the block, the commonest first
// expression, is made in line. False when the block's end was met right
// after that call with signalled() clear (no exit pending); true
// otherwise, the pending code then to be looked at.
template <bool PATHS = false>
inline bool eval_block_front(const Cell* code);
// The same for a caller that has looked up the block's buffer, `buf`.
template <bool PATHS = false>
inline bool eval_block_front(const Cell* code, SeriesBuffer* buf);
// The call of the control native of plan `c` (if, unless or either: its
// `branches` their count, the first at `at`) whose condition's truth is
// `yes`, the condition read with no frame: the branch taken as the call's
// own way takes it, its value pushed (calls_control.cpp). `c` and `name`
// are read before any code runs.
void planned_control(const block_plan::Control* c, bool yes, Cell* at, const Cell* name);
// A function's body by its plan, where block_front.h is included (its
// definition there says what it answers).
inline int run_planned_body(const Cell* body, SeriesBuffer*& buf);
// eval_block_at(code, buf, head) for a paren whose first value, at `head`,
// is a path: its call is made with one call level less (eval_block_at's
// walk would reach it through eval_nested).
void eval_paren_path(const Cell* code, SeriesBuffer* buf, Cell* head);
// Whether function `fn` can be a loop's body's one call with `count` word
// arguments (block_plan.h's BodyCall: flagged FUNCTION_ROUTINE_BIT, its
// leading arguments right after its summary, at most four slots after
// them): the parts of `out` its list tells filled (calls_plain.cpp).
bool body_call_shape(const Cell* fn, uint32_t count, block_plan::BodyCall& out);
// The calls of a counted loop's stretch of runs from run `run` up to run
// `last`, each by BodyCall `c` with no frame, its value at `out` (a cell
// at or above the stack's top), its counter's
// value cell `counter` (null: none) set in place before each run after
// the first; its guards checked once, at the stretch's start (nothing the
// calls do can change what they read). A pending signal ends the stretch
// after its run. STRETCH_DONE: `run` is the last run made, its value at
// `out`; STRETCH_DECLINED: run `run` was not made (nothing done of it: the
// walk makes it), those before were; STRETCH_STALE: the function's word
// names another value now (the plan no longer holds), no run made.
enum StretchEnd { STRETCH_DONE, STRETCH_DECLINED, STRETCH_STALE };
int calls_in_place(const block_plan::BodyCall& c, Cell* out, uint64_t& run, uint64_t last, Cell* counter);
// The walk of a block under evaluation (untraced) on from `cursor`, before
// `tail`, after its first expression, evaluated by eval_block_front: `frame`
// is its code frame, `buf` its pinned buffer, `slot` where each value lands;
// `seen` is the value of the word at `cursor` when that expression's call
// read it, looking for an operator (null otherwise).
void walk_rest(CodeFrame& frame, SeriesBuffer* buf, Cell* cursor, Cell* tail, Cell* slot, const Cell* seen);
// After the last expression of a block, once signalled() told that an exit
// is pending or a safe point has work: serves the safe point unless an exit
// is pending.
[[gnu::cold]] void serve_block_end();
// A loop's body, run again and again in the loop's frame (the current
// frame): each run is eval_block(body, true), its code frame made once for
// the loop rather than once per run. The body's cell is copied; its block
// is read as it is at each run.
class LoopBody {
public:
    explicit LoopBody(const Cell* body);
    // One run; returns at once when an exit is pending.
    void run();
    // Runs the body `n` times (without end when n < 0), first setting the
    // word `counter`, when given, to the run's number from 1. A continue,
    // pending or thrown, ends its run only; any other exit ends the runs
    // and is left pending (a thrown break too). The current frame has room
    // for a value at its base (each run's value lands there).
    void run_counted(int64_t n, const Cell* counter);
    // Runs the body after each step of foreach's `step` (its words set, its
    // series moved on) while the step finds values; exits as for run_counted.
    void run_stepped(natives::ForeachStep& step);
    // What run_while_planned did: nothing (PLANNED_NONE), runs up to the
    // one whose condition turned out false (PLANNED_ENDED), runs up to the
    // one whose condition is left to the general route (PLANNED_ON), or
    // runs up to one whose body the walk ended (PLANNED_WALKED: its exit,
    // if any, pending).
    enum Planned { PLANNED_NONE, PLANNED_ENDED, PLANNED_ON, PLANNED_WALKED };
    // While's runs made by plan (planned_while.cpp): while the body is made
    // of planned assignments alone and its condition `cond` compares two
    // number chains, the runs follow both with the guards checked once, not
    // per run, since nothing in them can change a guard. Leaves at a
    // pending signal, where an operand declines, and where the condition
    // is false. The current frame is the loop's, its top reset.
    Planned run_while_planned(const Cell* cond) {
        return planned_tries_ ? run_while_planned_at(cond) : PLANNED_NONE;
    }
    LoopBody(const LoopBody&) = delete;
    LoopBody& operator=(const LoopBody&) = delete;

private:
    [[gnu::noinline]] Planned run_while_planned_at(const Cell* cond);
    // Plans the body (plan_walk.h) on the runs that allow one, while none holds.
    [[gnu::noinline]] void plan_later(SeriesBuffer* buf, const Cell* head);
    // The walk of a run on from the cell `done` past its head, after the
    // assignments its plan took.
    [[gnu::noinline]] void run_planned_rest(SeriesBuffer* buf, Cell* head, uint32_t done, Cell* tail, Cell* slot);
    CodeFrame frame_;
    uint8_t unplanned_ = 0;
    // How many more times a stretch of planned runs is tried that found no
    // plan to follow or made no run.
    uint8_t planned_tries_ = 3;
};
// Evaluates one expression from `cursor` (then applies infix operators
// unless `prefix`); returns the cursor after it.
Cell* eval_expression(Cell* cursor, Cell* end, const Cell* code, bool prefix, bool sub, bool passive);
// Applies the infix operators that follow a left operand sitting at `left`
// (the top cell), the first being `op`, the op! value of the word at
// `cursor`; returns the cursor after the last one.
Cell* apply_infix(Cell* cursor, Cell* end, const Cell* code, Cell* left, bool sub, const Cell* op);
// The same for a left operand pushed (sub) before an operator that
// operator_step found no integer one: `read` is the value of its right
// operand's word as it was read there (null when none was), not looked up
// again. Nothing may run between the two.
Cell* apply_infix_read(Cell* cursor, Cell* end, const Cell* code, Cell* left, const Cell* op, const Cell* read);
// One expression with infix look-ahead in a frame of its own.
Cell* eval_next(const Cell* code, Cell* cursor, Cell* end, bool sub);
// One expression from a block value's position; the new index.
int32_t eval_next_index(Cell* block);
// Calls a callable value met in code (or reached through a path).
Cell* eval_code(const Cell* value, Cell* cursor, Cell* end, const Cell* code, bool sub, const Cell* path,
                const Cell* name, const Cell* owner, int mode, bool infix);
// Calls a callable met in code, untraced, with no path and no apply mode,
// by its call kind (call_dispatch.h); `name` is the word that named it (no
// new-line flag).
Cell* call_plain(const Cell* fn, Cell* cursor, Cell* end, const Cell* code, bool sub, const Cell* name);
// Calls a callable named by the first word of a path whose other items are
// refinement words, untraced, its result pushed; null (nothing done) when
// the call is not that simple.
Cell* call_path(const Cell* fn, Cell* cursor, Cell* end, const Cell* code, const Cell* path, const Cell* name_pos);
// eval_path of a path neither set nor get, untraced, whose head word holds
// a callable: the call, its refinements the path's other items, the result
// pushed (sub) or made the current result. Any other path goes to walk_path.
// `path` is a copy the caller keeps, unchanged, through the call (no cell of
// a series, which the call's code could change): the call roots it while
// code runs.
Cell* call_named_path(const Cell* path, Cell* cursor, Cell* end, const Cell* code, bool sub, bool case_);
// call_named_path(path, cursor, end, code, true, false), but `at` may be
// the path's cell in its series: it is copied before any code runs.
Cell* call_sub_path(const Cell* at, Cell* cursor, Cell* end, const Cell* code);
// Evaluates a path, a get-path (get) or a set-path's assignment (set). A
// path neither set nor get is a copy the caller keeps (as call_named_path).
Cell* eval_path(const Cell* path, Cell* cursor, Cell* end, const Cell* code, bool set, bool get, bool sub,
                bool case_);
// eval_path the general way, for any path.
Cell* walk_path(const Cell* path, Cell* cursor, Cell* end, const Cell* code, bool set, bool get, bool sub,
                bool case_);

// Builds, summarises and keeps a callable's argument descriptor list (in
// cell 1 of its more block). Callables are given theirs when they are made:
// the list must describe the frame their context was made for, whatever
// later happens to the spec block they share.
Node build_arg_list(const Cell* fn);
// Gives routine `r`, just made (its list built), its call kind when its
// list has the shape of the routines' plain way.
void set_routine_kind(Cell* r);
// Records a native or action just made: while the boot library loads, its
// argument list becomes its slot's own; later, false when the list names
// fewer arguments than the own one (the entry would read past the call's
// frame), and the value is flagged when the list's types differ.
bool note_native_spec(Cell* fn);
// The boot library is loaded: the slots' own argument lists are final.
void freeze_native_specs();
// The collector's marker of the own argument lists of the natives' and
// actions' slots, which outlive the values they were made for.
void mark_own_arguments();
// Whether a callable's first two arguments both accept integer!: an
// operator made from it may then combine two integers in place.
bool takes_integers(const Cell* fn);
// Whether they both accept float! as well: an operator made from it may
// then combine integers and floats in place.
bool takes_floats(const Cell* fn);

// Checks the first `count` operands at the arguments base against an
// operator's argument types (expect-arg on a miss).
void check_operands(const Cell* fn, const Cell* name, int count = 2);

// Runs a function's body (the frame is marked and the arguments pushed);
// `kind` is the callback kind bit (0 for none).
void call_function(const Cell* fn, Node ctx, const Cell* name, uint32_t kind);

// Calls a user function with the given arguments (any that the spec does
// not take are dropped, missing ones are none) in a frame named `name_sym`;
// the result is left at the frame's base and returned (valid until the next
// call). Throws a pending exit as an exception. `taken`, when given, gets
// how many of the arguments the spec took. With `refinements` the
// arguments give each refinement's state (a logic!) and then its arguments,
// in the order of the spec.
Cell* call_with(const Cell* fn, const Cell* args, int count, uint32_t name_sym, uint32_t kind,
                int* taken = nullptr, bool refinements = false);

// In a loop's handler of a Thrown exception: a break or continue (thrown by
// C++ code that could not return it) becomes the pending code, as if it had
// not been thrown; any other goes on.
inline void take_loop_exit(const Thrown& t) {
    if (t.code != THROWN_BREAK && t.code != THROWN_CONTINUE) throw;
    pending = t.code;
}

// Turns a pending code into a Thrown exception (for C++ callers of the
// evaluator that cannot return it).
inline void throw_pending() {
    if (pending) {
        uint32_t c = pending;
        pending = 0;
        throw Thrown{c};
    }
}

}  // namespace zel::interpreter
