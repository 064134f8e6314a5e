// Routine bodies listed by name, as a module hands them to the boot
// library's routine registration. A body takes its arguments in spec order
// from the frame's base and leaves its result in the base cell.
#pragma once
#include <cstddef>
#include "runtime/cell.h"

namespace zel::routine_table {

using Body = void (*)(Cell* args, int count);
// A routine's way for a function whose body is one call of it, its first
// argument a block of words (as pad-text's and keep-value's): `words` the
// values those words name (`count` of them), read in the function's frame
// for its own words, which the body's run would have made its context's.
// It does the work, its value in `out`, or declines (false) having changed
// nothing, and the body then runs the general way. `out` is the cell that
// keeps the function alive: written last, once nothing that may collect
// is left to do. With `in_place`, the call has no frame (a loop's body of
// that one call, block_plan.h's BodyCall): the way then does only work
// that neither allocates nor can fail, and declines any other.
using FrameWay = bool (*)(const Cell* const* words, uint32_t count, Cell* out, bool in_place);

struct Entry {
    const char* name;
    Body body;
    FrameWay frame = nullptr;
};

}  // namespace zel::routine_table
