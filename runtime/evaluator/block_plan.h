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
// The guard: a plan is followed only while its block's stamp holds
// (SERIES_PLANNED, cleared by every write to the block's cells) and, for
// each word it resolved, while the word still names a value of the kind
// planned (`names_as_planned`). Since a word's binding lives in the
// block's own cell, the stamp covers the binding: a bind of the block
// clears it. Builds with the sanitizer also keep a digest of the block's
// cells and stop on a block changed behind its stamp's back.
#pragma once
#include <cstdint>
#include "runtime/cell.h"
#include "runtime/memory/memory.h"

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
// length), the count of steps, and the digest of the cells (sanitized
// builds; 0 elsewhere).
struct Header {
    uint32_t cells;
    uint32_t general_from;
    uint32_t steps;
    uint32_t spare;
    uint64_t digest;
};
static_assert(sizeof(Header) == 24, "the header is six words");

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
// cleared), replacing any plan it had, and sets its stamp. May allocate.
Node make(Node block);
// Stops the block's plan being followed (its stamp cleared; the plan goes
// when the block is planned again or dies).
void drop(Node block);

// The plan's header and steps: valid until the next call that may allocate
// or evaluate (the plan's buffer moves like any other).
inline const Header* header_of(Node plan) { return reinterpret_cast<const Header*>(series::buffer_of(plan)->head_ptr()); }
inline const Step* steps_of(Node plan) { return reinterpret_cast<const Step*>(header_of(plan) + 1); }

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

}  // namespace zel::block_plan
