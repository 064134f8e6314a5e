// Whole-function plans for functions that compute without side effects.
//
// A function whose body, and every block it runs as code, holds only
// integer literals, its own arguments, global words naming an integer or a
// logic value, operators adding, subtracting, multiplying or comparing
// integers, either, if and unless with literal branches, parens, and calls
// of functions of that same make (itself included, or each other), is run
// from the frame of its outermost call with no frame for the calls it
// makes: its body is read once into a small program of its own (kept as a
// byte series beside the body block: collector memory, freed and moved
// with its block), and the programs of the functions it calls with it.
//
// Nothing such a run does can write outside its own frames, allocate,
// print, or change a word or a block, so its guards are checked once, at
// the outermost call's entry: the stamp of every block it reads as code
// (SERIES_PURE, cleared by every write to a block with the plans' stamp),
// each global word it reads naming the very value planned, the function
// running the one planned, its arguments integers or logic values with no
// flags. Anything the general route would do otherwise (an operand of
// another type, an integer overflow, which gives a float there, a
// recursion nearing the depth the general route would stop at, a pending
// signal such as a halt or the collector's request) abandons the whole run,
// and the outermost call runs the general way from its start, with the
// plans of the calls inside it set aside: nothing observable was done, and
// a decline costs at most the work done so far, once. Traced runs and the
// build without the fronts never follow these plans.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>
#include "runtime/cell.h"
#include "runtime/memory/memory.h"

namespace zel::pure_plan {

// The outermost call of a function whose plan declined runs the general
// way with this set, so that the calls inside it run so too.
extern bool set_aside;

// The body `body` (its buffer `buf`) of `fn`, running innermost with its
// arguments in place, by its plan: -1 when it has none that holds (the
// general way then, nothing done), else what eval_block_front answers
// (1: an exit or signal pending at the end), its value pushed. Out of
// line; `buf` is read again when a plan was made (which allocates).
int follow(const Cell* fn, const Cell* body, SeriesBuffer*& buf);

// The same, from where a function's body is run: a body is planned on its
// second run (SERIES_RAN marks its first: with MARK_RAN, for a route that
// marks none itself) and again after its block changed; a body found of
// no shape a plan serves is marked SERIES_IMPURE and left.
template <bool MARK_RAN>
[[gnu::always_inline]] inline int follow_body(const Cell* fn, const Cell* body, SeriesBuffer*& buf) {
    uint32_t flags = buf->flags;
    uint32_t state = flags & (SERIES_PURE | SERIES_RAN | SERIES_IMPURE);
    // (The commonest body, one found of another shape, told by one test.)
    if (state == (SERIES_RAN | SERIES_IMPURE)) [[likely]] return -1;
    if (!state) {
        if (MARK_RAN) buf->flags = flags | SERIES_RAN;
        return -1;
    }
    return follow(fn, body, buf);
}

// The plan of `fn`'s body made already, its guards holding now, when none
// of them names a value whole: its node, the blocks it reads as code and
// its global words with the values they name (a loop record's guards
// then, checked once for a stretch of runs); else 0.
Node plan_to_fold(const Cell* fn, std::vector<Node>& blocks, std::vector<std::pair<uint32_t, Cell>>& words);

// The bytes held by these plans.
uint64_t bytes_held();

// The collector's pass once the heap reachable from the roots is marked:
// the plans of kept bodies are kept, the others forgotten.
void after_mark();

}  // namespace zel::pure_plan
