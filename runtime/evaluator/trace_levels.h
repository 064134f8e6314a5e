// The guided tracer's levels and call path, followed here through the code
// it does not show: outside its scope a run's events only keep count of the
// calls under way and the blocks open, which the tracer's state (an object)
// holds in Zel blocks. Its callback is called only for what needs its own
// work: saving or unrolling a level.
#pragma once
#include <cstdint>
#include "runtime/cell.h"

namespace zel::trace_levels {

// Reserves the state's root cell (runtime start).
void init();
// The tracer's state the next run follows (none for no state), from its
// fields path, hidden, stack, stack-period, level-in-scope? and anon.
// Ignored during a run.
void set(const Cell* state);
// Drops the state at the end of a run.
void clear();
// Follows an enter, exit, call, return or catch event of code out of the
// scope; false when the callback must take it (no state, or a level to
// save or unroll). `base` is the event's frame base.
bool follow(uint32_t ev, const Cell* code, const Cell* ref, int32_t base);

}  // namespace zel::trace_levels
