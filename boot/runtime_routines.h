// The boot routines over the runtime's own state: set-quiet, shift-right,
// shift-left, shift-logical, last-lf?, os-info, frame-index?,
// collect-calls, tracing? and set-tracing, listed by name for the boot library's
// routine registration.
#pragma once
#include <cstddef>
#include "runtime/routine_table.h"

namespace zel::runtime_routines {

extern const routine_table::Entry table[];
extern const size_t table_size;

}  // namespace zel::runtime_routines
