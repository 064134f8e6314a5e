// Prepared code: the plan of a block run as a body.
//
// A plan reads a block's cells once and records, step by step, what a walk
// would otherwise recognise at every run: the kind of each step (a literal,
// an assignment, a call of a known kind and count of arguments, an
// operator, a word read as a value) and what its word named when the plan
// was made. It stops at the first step it cannot tell ahead of time (a
// path, a paren, a word naming nothing, a call whose arguments it cannot
// count): from there a run takes the general route.
//
// A plan is memory of the collector: a series of 32-bit words of its own
// (never scanned: the only series it names are its block's words'
// contexts, which the block itself keeps alive), found by its block's node
// in a table kept here. A collection keeps the plan of every block it kept
// and forgets the others', so a plan is freed with its block; it moves as
// any series moves (it is named by its node only), and it counts in
// `stats` as any series does.
//
// Before its steps, a plan keeps the records a loop's body follows
// (plan_walk.h, below): its leading assignments of number chains, kept as
// short programs. Their parens' nodes are named too: the block's cells
// keep them alive while its stamp holds, and a plan is read only then.
//
// The guard: a plan is followed only while its block's stamp holds
// (SERIES_PLANNED, cleared by every write to the block's cells) and, for
// each word it resolved, while the word still names a value of the kind
// planned (`names_as_planned`). Since a word's binding lives in the
// block's own cell, the stamp covers the binding: a bind of the block
// clears it. Builds with the sanitizer also keep a digest of the block's
// cells and stop on a block changed behind its stamp's back.
#pragma once
#include <cstdint>
#include <vector>
#include "runtime/cell.h"
#include "runtime/memory/memory.h"
#include "runtime/routine_table.h"

namespace zel::block_plan {

enum StepKind : uint32_t {
    STEP_LITERAL,  // a value taken as it is (a number, a string, a block...)
    STEP_ASSIGN,   // a set-word: the next expression is its value
    STEP_CALL,     // a word naming a callable of a known count of arguments
    STEP_OPERATOR, // a word naming an op!, after an operand
    STEP_VALUE,    // a word naming a plain value
};

// One step: its kind, its cell (from the block's head), a call's count of
// arguments, and the value its word named when planned (a literal's and an
// assignment's: none).
struct Step {
    uint32_t kind;
    uint32_t at;
    uint32_t arity;
    uint32_t spare;
    Cell named;
};
static_assert(sizeof(Step) == 32, "a step is eight words");

// The plan's first words: the block's length when planned, where the
// general route takes over (the cell of the first step not planned, or the
// length), the count of steps, the bytes of the records (which come first,
// a run's reads together), and the digest of the cells (sanitized builds;
// 0 elsewhere); where the body's control (below) lies, in bytes from the
// header's start (0: none), and how many plans the block had before this
// one (a body that keeps changing is planned a few times only).
struct Header {
    uint32_t cells;
    uint32_t general_from;
    uint32_t steps;
    uint32_t records_bytes;
    uint64_t digest;
    uint32_t control_at;
    uint32_t replans;
};
static_assert(sizeof(Header) == 32, "the header is eight words");

// Before the steps, the records a run follows (plan_walk.h): the block's
// leading assignments whose value is a chain of numbers, each done in one
// go, and among them plain calls of poke or append whose value is such a chain. A chain's operands are number literals, global words and words of
// the function running innermost when planned (each run checks that the
// word names a number then) and parens holding one such chain; its operators are global words naming an op! that adds,
// subtracts, multiplies or divides numbers in place. A chain is kept as a
// short program in the order a run combines it (a paren's operands before
// the operator that takes its value), its literals' values in it.
//
// What each run checks once, at its start, before any record: its guards
// (each operator word still names the op! it named; each global word that
// ends a chain still names no op!, else it would take the chain's value as
// its left operand) and the stamps of the parens read. Nothing a record
// does can set a word but its own, nor run code, nor change a series, so
// they hold for the whole run. A chain ends at the block's (or paren's)
// end, at a value that is no word (a set-word, mostly), or at such a
// global word (a call, mostly). The words set are global words or the
// running function's that named no op! nor callable when planned, and are
// set to numbers (or a record's made value, a text or a block): never a
// guard, never an operator. The running function's
// words are read where its values lie at the run (stack::running_values),
// and only while that function runs innermost: a run under another
// follows none of the records.
enum TermKind : uint8_t {
    TERM_INTEGER,   // an integer literal: `arg` is its value
    TERM_FLOAT,     // a float literal: `number` is its value
    TERM_GLOBAL,    // a global word naming a number: `arg` is its index
    TERM_OPERATOR,  // an operator on the two values before it: `fast` and `math` are its codes
    TERM_LOCAL,     // a word of the function running innermost (Records' `local_ctx`): `arg` is its index
    // A plain call of an intrinsic action (`pick counts k`, `to integer! c`)
    // on two global words' values, `arg` and `call.second`, its action's
    // slot `call.slot`: a right operand that ends its chain (an operator
    // after it would take its last argument), whose value must be an integer.
    TERM_INTRINSIC,
    // A call of a function whose body has a whole-function plan
    // (pure_chain.h), named by the global word `arg`: the `call.second`
    // terms after it are its frame's slots, each an integer literal, a
    // word, or a TERM_PURE_FLAG. An operand as an intrinsic's call is.
    TERM_PURE_CALL,
    TERM_PURE_FLAG,  // a slot's refinement state: `arg` 0 false, 1 true, 2 none
    // In a reduce record's block (MADE_REDUCE_CALLS), a copy of a string
    // literal with no refinement (`copy "kept"`): `arg` the literal's cell,
    // counted from the block's head.
    TERM_TEXT_COPY,
};
struct Term {
    uint8_t kind;
    uint8_t fast;  // arith::fast_op_kind
    uint8_t math;  // arith::op_math, plus one (0: none)
    uint8_t words;  // a TERM_PURE_CALL's: a bit per slot whose term is a word's value
    uint32_t arg;
    struct Call {
        uint32_t second;
        uint32_t slot;
    };
    union {
        double number;
        Call call;
        // A slot's value after a TERM_PURE_CALL, as the callee's run holds
        // it (pure_program.h's Value): a TERM_PURE_FLAG's, an integer literal's.
        uint64_t slot_value;
    };
};
static_assert(sizeof(Term) == 16, "a term is four words");
// A global word and the op! it named when planned (`op_named` 1), or a
// global word that ends a chain, which must name no op! (`op_named` 0).
// An intrinsic's word, called by a record, is guarded as an operator's
// word is: it must name the very action planned (`op`, of its type).
struct Guard {
    uint32_t index;
    uint32_t op_named;
    uint32_t spare[2];
    Cell op;
};
// The plain calls a record makes (Assignment's `poke`), and the count of
// global words each takes before its value.
enum RecordCall : uint32_t {
    RECORD_POKE = 1,
    RECORD_APPEND = 2,
    RECORD_IF = 3,  // an if or unless over a comparison (LONE_IF)
    // A call of append through the path `append/only` whose value is a
    // reduce's made block (LONE_MADE, `append/only live reduce [i copy
    // "kept"]`): the path stamped, its head word guarded as an intrinsic's.
    RECORD_APPEND_ONLY = 4,
};
constexpr uint32_t record_words(uint32_t kind) { return kind == RECORD_POKE ? 2 : 1; }
// An if record's (LONE_IF, below) branch that is one plain call of poke
// (`[poke live (i / 10) // 100000 + 1 b]`): its series the global word
// `series`, its index the chain of `terms` terms after the condition's,
// its value the global word `value`'s; no terms: a branch the walk runs.
struct IfPoke {
    uint32_t terms;
    uint32_t series;
    uint32_t value;
};
// An assignment: its set-word's global word (`target`, its index), its
// value's terms (`first`, `terms`), the cell after it `end`. A chain of
// two integer operands and an operator that adds, subtracts or multiplies,
// `i: i + 1`, the commonest, is told by `fast` (its operator's fast code;
// 0 for any other chain): a run combines its two operands with no look at
// the terms.
struct Assignment {
    uint32_t target;
    uint32_t first;
    uint32_t terms;
    uint32_t end;
    uint32_t fast;
    uint32_t local;  // 1: `target` is a word of the function running innermost, not a global one
    Term left;   // (only the kind and argument: an integer or a global word)
    // (An if record has no operands of its own: its branch's record in
    // their place.)
    union {
        Term right;
        IfPoke branch;
    };
    // Not 0: not an assignment but a plain call (RecordCall) of poke
    // (`poke counts k 1 + pick counts k`), its series and index the global
    // words `target` and `index`, or of append (`append b i + j`), its
    // series the global word `target`; its value the chain (or an append's
    // `text`), its word guarded as an intrinsic's.
    uint32_t poke;
    uint32_t index;
    // 1: the record calls (a poke, an append, or an intrinsic's call among its
    // terms), which a run does out of the assignments' way. Such a chain of
    // an integer operand and an intrinsic's call with an operator that
    // adds, subtracts or multiplies (`1 + pick counts k`) is told by
    // `call_fast` (as `fast`), its operands in `left` and `right`; a poke's
    // or an append's of two integer operands (`i + j`), by `words_fast`.
    uint32_t calls;
    uint32_t call_fast;
    uint32_t words_fast;
    // Not 0: an append's value is no chain but a string literal (`append s
    // "ab"`, LONE_TEXT), kept in `text`: the block's own cell, which it
    // holds while its stamp does; or a global word alone (`append s i`,
    // LONE_WORD), its index in `index`, whose value a run takes as it is
    // when plain (else the walk, which would call it or report it); or
    // LONE_MADE for an assignment whose value a call makes (`makes`).
    uint32_t lone;
    // Not 0: an assignment whose value a call makes (MadeValue) of the
    // literal `text`, its word guarded as an intrinsic's.
    uint32_t makes;
    Cell text;
};
enum LoneValue : uint32_t {
    LONE_TEXT = 1,
    LONE_WORD = 2,
    LONE_MADE = 3,  // an assignment's value made by a call (`makes`)
    LONE_IF = 4,    // a plain call of if or unless (RECORD_IF, below)
};
// A plain call of if or unless (`poke` RECORD_IF, `lone` LONE_IF) whose
// condition compares two number chains (`if 0 = (i // 10) [...]`, read as
// a while's condition is) and whose branch is a literal block: its terms
// the left chain's (`index` of them) then the right operand's, `text` the
// comparison's op!, `target` 1 for unless; its word guarded as an
// intrinsic's. A run computes the condition and, where the branch is not
// taken, leaves none at the slot as the native leaves it. A taken branch
// of one plain call of poke on a global word, a number chain and a global
// word (the branch block stamped, poke's word guarded as an intrinsic's,
// the value's word guarded to name no op!) is made by poke's way in
// place, its value left at the slot as the native's frame would leave it:
// no code runs, so no frame shows. Where any other branch is taken, or
// the condition, the index or the value declines, or poke's way does (a
// block it does not take, a position out of range), the walk takes the
// call from its word, nothing done, and runs the branch as it always
// does.

// The values a record's assignment may make by a call: a copy of a string
// literal with no refinement (`s: copy "abc"`, copy's action as its plain
// call copies a text), and reduce of a literal block of global words
// (`b: reduce [s i]`), made where each word names a plain value now, as
// reduce makes a block of values taken as they are (the block stamped, as
// a paren read is). A run's record allocates, then: no collection runs
// meanwhile (only a safe point collects), and the request it may leave is
// served where the run's walk goes on, as any signal is.
enum MadeValue : uint32_t {
    MADE_COPY = 1,
    MADE_REDUCE = 2,
    // reduce of a literal block whose values are global words' and copies
    // of string literals (`reduce [i copy "kept"]`: TERM_TEXT_COPY), each
    // copy's word guarded as an intrinsic's: made where each word names a
    // plain value and the copies are the series engine's, as reduce makes
    // it, the texts copied in the block's order after the block is made.
    MADE_REDUCE_CALLS = 3,
};
// The most words a reduce record's block holds.
constexpr uint32_t MAX_REDUCED_WORDS = 8;
// Runs record `a`, a reduce's (LONE_MADE, MADE_REDUCE or
// MADE_REDUCE_CALLS: its block's values are its terms) or an if's
// (LONE_IF): the block made written to `target`, or, under append/only
// (RECORD_APPEND_ONLY), appended to the block `target` names, where it has
// room, which is looked at before anything is made (its value left at
// `slot`), or an if whose branch is not taken, none left at `slot` (its
// terms from `terms`); false, nothing done, where the call would not be
// made so (the walk then takes the record). (A copy's record and an
// append's of a word, LONE_WORD, are made where the records run.)
bool run_lone(const Assignment& a, const Term* terms, Cell* slot, Cell* target);
// run_lone's two commonest, called where the records run without its
// dispatch: an if's record (LONE_IF), and a reduce's (MADE_REDUCE, not
// under append/only) whose block is written to `target`.
bool run_if(const Assignment& a, const Term* terms, Cell* slot);
bool reduced(const Assignment& a, const Term* terms, Cell* target);
// The count of each table, and where it starts (in bytes from the
// records' own start), in this order after the records: guards, the nodes
// of the parens read, terms, assignments. The deepest stack a chain's
// program needs (`depth`).
struct Records {
    uint32_t guards;
    uint32_t parens;
    uint32_t terms;
    uint32_t assignments;
    uint32_t parens_at;
    uint32_t terms_at;
    uint32_t assignments_at;
    uint32_t depth;
    // The context of the words read or set as the running function's
    // (TERM_LOCAL), or 0: a run follows the records only while that
    // function runs innermost.
    Node local_ctx;
    // How many of the records call (Assignment's `calls`).
    uint32_t calls;
    // Where the body's one call lies (BodyCall, below), in bytes from the
    // records' own start; 0: none (the body is no such call).
    uint32_t call_at;
    // How many of the records have no chain but a value made or a word's
    // (Assignment's `lone` past LONE_TEXT).
    uint32_t made;
};

// A loop's body made of one plain call of a function flagged
// interpreter::FUNCTION_ROUTINE_BIT, each of its arguments a word (`[keep
// i]`): the record a counted loop's stretch of runs follows instead of the
// walk (interpreter::calls_in_place); the runs of a foreach, or of a
// counter of a function's, follow none (called one at a time, they cost
// more than the walk's call). Each word is a global one or one
// of the function running innermost when planned (`ctx`: followed only
// while it runs innermost), read where its value lies (`local` 0 or 1, its
// index). The function's word must name the very function planned (`fn`,
// compared whole; another value drops the plan), each argument's a value
// of a type the argument takes as it is (`takes`: plain values whose push
// needs no check). The call is then made with no frame: the arguments and
// the function's slots after them (refinements off, locals none: `rest`
// of them, REST_RUNS pattern `pattern`) are handed to the routine's frame
// way in place (routine_table.h), which neither allocates nor fails, or
// declines; any run that declines is walked, nothing done.
constexpr uint32_t MAX_BODY_CALL_ARGS = 4;
struct BodyPlace {
    uint32_t local;
    uint32_t index;
};
struct BodyCall {
    Cell fn;
    Node ctx;
    uint32_t count;
    uint32_t rest;
    uint32_t pattern;
    BodyPlace word;
    BodyPlace arg[MAX_BODY_CALL_ARGS];
    uint64_t takes[MAX_BODY_CALL_ARGS];
};

// A function's body made of one if, unless or either alone, whose
// condition compares two integer operands (`either n < 2 [n] [...]`): the
// control's word and the comparison's are global words, each run checks
// that they still name the native and the op! planned (`control`, `op`,
// compared whole); each operand is an integer literal, a global word or a
// word of the function running when planned (`ctx`: followed only while it
// runs innermost), and must name an integer at the run. Then the
// comparison is made from the operands and the branch taken as the
// control's own call takes it; any other run goes the general way, which
// nothing done so far has changed.
struct Control {
    uint32_t branches;       // 0: a routine's call (RoutineCall), 1: if or unless, 2: either
    uint32_t control_index;  // the control word's global index
    uint32_t op_index;       // the comparison's
    uint32_t fast;           // the comparison's fast code (arith::fast_op_kind)
    Node ctx;                // the running function's context, or 0
    Cell control;
    Cell op;
    Term left;
    Term right;
};
// A function's body made of one call of a routine that has a frame way
// (routine_table.h's FrameWay), its arguments literal blocks its spec
// takes, the first a block of at most MAX_ROUTINE_WORDS words, each the
// function's own or bound to a context whose values are no call's (the
// global context, the library's, an object's), as the routine's word is:
// read_routine_call. Its control (`branches` 0) keeps the routine that
// word named (`control`) and the function's context (`ctx`); its `op` is
// of a type no value has, so that a general run of the body finds nothing
// to follow. A call of a function flagged for it
// (interpreter::FUNCTION_ROUTINE_BIT) follows it before the body's run is
// set up (interpreter::routine_words): while the stamps of the body and of
// the block of words hold, the function is the one planned and the
// routine's word names the routine planned, the way is handed the values
// the words name, each read where it was found with no look at the cells:
// a frame slot, or an index of one of the contexts, whose values' head is
// read once a call, their length checked once against the furthest slot
// the plan reads there (a frame's is checked when planned: every frame of
// the function's context has as many slots).
constexpr uint32_t MAX_ROUTINE_WORDS = 8;
constexpr uint32_t MAX_ROUTINE_CONTEXTS = 4;
// Where a word is read: `from` 0 the function's frame, 1 the global
// context, 2 + k the call's contexts[k]; `offset` its slot's there, in
// bytes.
struct RoutineWord {
    uint32_t from;
    uint32_t offset;
};
struct RoutineCall {
    Control control;
    routine_table::FrameWay way;
    Node words;              // the block of words, stamped
    uint32_t count;          // its words
    uint32_t contexts_count;
    Node contexts[MAX_ROUTINE_CONTEXTS];
    // Past the furthest slot read, in bytes, of the global context and of
    // each of the contexts (0: none read); in cells, of the frame. (Counted
    // wide: a `self` word's index is 2^32 - 1, which no place has.)
    uint64_t global_end;
    uint64_t context_end[MAX_ROUTINE_CONTEXTS];
    uint64_t frame_end;
    RoutineWord routine;     // the routine's word
    RoutineWord word[MAX_ROUTINE_WORDS];
};

// Whether a body of `bytes` bytes may be of a control's length (5 or 6
// cells).
constexpr bool control_length(uint64_t bytes) { return bytes >= 5 * sizeof(Cell) && bytes <= 6 * sizeof(Cell); }

// How many times a body is planned again after its block changed.
constexpr uint32_t MAX_REPLANS = 2;
// Plans a function's body on its run (the function running innermost)
// when it is made of a control (Control, above), unless it was planned
// MAX_REPLANS times already. May allocate.
void plan_body(Node block);

// Whether the block is made of one call of a routine with a frame way, as
// read_routine_call (block_plan.cpp) reads it for a function whose context
// is `ctx` (RoutineCall), the words of its block of words aside (read when
// it is planned). Reads only.
bool one_routine_call(Node block, Node ctx);
// Plans the body of the function whose context is `ctx`, made of one call
// of a routine with a frame way, on its second call or a call after it
// changed, unless it was planned MAX_REPLANS times already: its plan, or 0
// (also when a word would read past the `frame_cells` of the function's
// frame). May allocate.
Node plan_routine_body(Node block, Node ctx, uint32_t frame_cells);

// The plans by block node (0: none), grown on demand.
extern Node* plan_of;
extern uint32_t plan_table_size;

// Whether the block's stamp holds: no write since its plan was made.
[[gnu::always_inline]] inline bool stamp_holds(Node block) {
    return (series::buffer_of(block)->flags & SERIES_PLANNED) != 0;
}

// The block's plan while its stamp holds, else 0 (a plan never made, or one
// whose block changed since: the general route, and a new plan).
Node current(Node block);
// Plans the block (a body's first evaluation, or again after its stamp was
// cleared), replacing any plan it had, and sets its stamp; `routine`, when
// given, the block read as a routine's call (RoutineCall), kept as its
// control. May allocate.
Node make(Node block, const RoutineCall* routine = nullptr);
// Gives the block a place in the table (0: no plan), as every stamped
// block has: a paren a plan reads is stamped.
void make_room(Node block);
// Stops the block's plan being followed (its stamp cleared; the plan goes
// when the block is planned again or dies).
void drop(Node block);

// The plan's header and steps: valid until the next call that may allocate
// or evaluate (the plan's buffer moves like any other).
inline const Header* header_of(Node plan) { return reinterpret_cast<const Header*>(series::buffer_of(plan)->head_ptr()); }
inline const Step* steps_of(Node plan) {
    const Header* h = header_of(plan);
    return reinterpret_cast<const Step*>(reinterpret_cast<const char*>(h + 1) + h->records_bytes);
}

// The plan's control (block_plan.h's Control), or null (same validity as
// steps_of).
inline const Control* control_of(Node plan) {
    const Header* h = header_of(plan);
    return h->control_at ? reinterpret_cast<const Control*>(reinterpret_cast<const char*>(h) + h->control_at)
                         : nullptr;
}

// The plan's routine call (RoutineCall), or null (same validity).
inline const RoutineCall* routine_call_of(Node plan) {
    const Control* c = control_of(plan);
    return c && !c->branches ? reinterpret_cast<const RoutineCall*>(c) : nullptr;
}

// The plan's records and their tables (same validity as steps_of).
inline const Records* records_of(Node plan) { return reinterpret_cast<const Records*>(header_of(plan) + 1); }
template <class T>
inline const T* table_at(const Records* r, uint32_t at) {
    return reinterpret_cast<const T*>(reinterpret_cast<const char*>(r) + at);
}
inline const Guard* guards_of(const Records* r) { return reinterpret_cast<const Guard*>(r + 1); }
inline const Node* parens_of(const Records* r) { return table_at<Node>(r, r->parens_at); }
inline const Term* terms_of(const Records* r) { return table_at<Term>(r, r->terms_at); }
inline const Assignment* assignments_of(const Records* r) { return table_at<Assignment>(r, r->assignments_at); }
// The body's one call, or null.
inline const BodyCall* body_call_of(const Records* r) {
    return r->call_at ? table_at<BodyCall>(r, r->call_at) : nullptr;
}

// The deepest a chain's program stacks values: a paren nests a value.
constexpr uint32_t MAX_CHAIN_DEPTH = 8;

// The records of the block's leading assignments (above), appended to
// `out` as they lie in a plan; the parens they read are stamped. Reads the
// cells only (block_plan.cpp's make calls it).
void read_records(Node block, std::vector<uint8_t>& out);
// A callable's count of arguments, when its call kind says its list has
// the simple shape (its leading arguments only); -1 otherwise.
int32_t arity_of(const Cell* v);
// Whether the block has such records, or with `body_call` is one call a
// BodyCall serves, read with nothing stamped: a body with neither needs no
// plan.
bool has_records(Node block, bool body_call);
// The block read as a loop's body of one call (BodyCall), the words of
// the function running innermost read where they lie now; false for any
// other block. Reads only.
bool read_body_call(Node block, BodyCall& out);

// A loop's condition read as a comparison of two number chains
// (`i <= n`, `i * i < (n - 1)`): the left chain's terms, then the right
// operand's (a literal, a global word or a paren holding a chain), and the
// comparison's op! between them. Read from the cells as they are when a
// stretch of planned runs begins, and followed only through that stretch,
// in which nothing but planned assignments of numbers runs: its guards
// (each operator word still names the op! read, each global word after the
// right operand names no op!) are checked at the stretch's start alone.
struct Condition {
    static constexpr uint32_t MAX_TERMS = 16;
    static constexpr uint32_t MAX_GUARDS = 8;
    Term terms[MAX_TERMS];
    Guard guards[MAX_GUARDS];
    uint32_t left;    // the left chain's count of terms; the right operand's follow
    uint32_t right;
    uint32_t guard_count;
    // Whether each side is one integer literal or global word (`i < n`):
    // two integers are then compared with no program run.
    bool two_words;
    // Whether a term reads a word of the function running innermost.
    bool locals;
    Cell op;          // the comparison
};
// Reads the condition in the cells from `head`, before `tail`, into
// `out`; false when it is none of that shape (the general route then).
// Reads the cells only; stamps nothing.
bool read_condition(const Cell* head, const Cell* tail, Condition& out);

// Whether `now`, the value the step's word names at this run, is as
// planned: a callable or an operator the very one, a plain value one of
// the same datatype.
bool names_as_planned(const Step& step, const Cell* now);

// The bytes held by plans (their buffers' data areas), for the benchmarks'
// share of the heap.
uint64_t bytes_held();

// The collector's pass once the heap reachable from the roots is marked:
// the plans of kept blocks are kept, the others forgotten.
void after_mark();
// During that pass: whether node `n` (0: none) was kept, and whether the
// series a callable or an op! is made of all were (any other value: true).
// A plan that compares such a value whole with what a word names at a run
// is followed no more once they were freed: a new callable given their
// nodes would pass for the one planned.
bool node_kept(Node n);
bool value_kept(const Cell* c);

}  // namespace zel::block_plan
