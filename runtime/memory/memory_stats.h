// Memory statistics: what the frames of the memory manager hold.
#pragma once
#include "runtime/cell.h"

namespace zel::memory {

// Mode 1: the bytes in use (used node slots, the used bytes of every series
// frame, the buffer size of every big frame), nothing built. Mode 2: five
// values appended to the block `parent`: a block per node frame of [free
// used count] nodes, a block per series frame of [free used arena] bytes,
// each big frame's buffer size, the total taken from the system (frames
// and heap blocks with their headers) and the heap's part of it; each
// entry on a line of its own, each amount an integer! or, past its range,
// a float!; 0 is returned.
double memory_stats(const Cell* parent, int mode);

}  // namespace zel::memory
