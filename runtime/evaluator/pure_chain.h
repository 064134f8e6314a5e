// Calls of pure functions within a loop record's chain: `s: s + (f 1) +
// f/double 1`, each operand a paren holding one call, or a call that ends
// the chain, of a function whose body has a whole-function plan
// (pure_plan.h), its arguments integer literals or words, a path's
// refinement words resolved to the callee's slots when the record is read.
//
// Such a call does nothing observable but give its value: so the record's
// chain, run by plan_walk.h's run_chain, either gives the value the walk
// would set its word to, or declines (no plan that holds, an argument no
// integer now, a result no integer, any decline of the plan's own run),
// and the walk then runs the record from its start with nothing done. The
// record's guards hold the function's word to the very function planned
// and stamp the paren and the path (a path is a series of its own, which a
// write stamps as a block's); the callee's plan checks its own at each call.
#pragma once
#include <cstdint>
#include "runtime/cell.h"
#include "runtime/evaluator/block_plan.h"

namespace zel::pure_chain {

// The most slots of a callee's frame.
constexpr uint32_t MAX_SLOTS = 8;

// A call's frame as the general call fills it: per slot, a term for its
// value (an argument's left as TERM_INTEGER 0 until read, the others
// TERM_PURE_FLAG), and the slot of each argument given, in the order the
// call takes them.
struct Layout {
    uint32_t slots;
    uint32_t args;
    block_plan::Term slot[MAX_SLOTS];
    uint8_t arg_slot[MAX_SLOTS];
};

// The layout of a call of `fn` with the refinement words from `from` to
// `end` of a path (none: both null); false for a function no such call
// serves: not a function whose body may have a plan, an argument that is
// not evaluated or would refuse an integer, a refinement word the path's
// call would bind anew (it is bound so by its first general call), or
// given twice.
bool layout(const Cell* fn, const Cell* from, const Cell* end, Layout& out);

// Sets the slot's term `t` to the integer literal `n`.
void set_literal(block_plan::Term& t, int32_t n);

// The integer that call `call` (TERM_PURE_CALL, its slots' terms after
// it) gives, the global words' values from `values`, the running
// function's from `locals`; false, nothing done, where it declines: where
// the callee's body has no plan made already whose guards hold (with its
// `call.slot`, the plan whose guards the record took as its own:
// pure_plan::plan_to_fold; while it is the body's plan, made at the
// stamping's count it was, they are not looked at again), or its run
// declines. (In pure_run.cpp, which makes the callee's run in line.)
bool call_integer(const block_plan::Term* call, int32_t& n, const Cell* values, const Cell* locals);

}  // namespace zel::pure_chain
