// The routines behind the `system` object (boot/zel/06-system.zel).
#pragma once
#include "runtime/routine_table.h"

namespace zel::boot {

// Registers system-facts, global-words, payload-part, set-float-options
// and interpreted?.
void register_system_routines();

}  // namespace zel::boot
