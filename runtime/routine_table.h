// Routine bodies listed by name, as a module hands them to the boot
// library's routine registration. A body takes its arguments in spec order
// from the frame's base and leaves its result in the base cell.
#pragma once
#include <cstddef>
#include "runtime/cell.h"

namespace zel::routine_table {

using Body = void (*)(Cell* args, int count);

struct Entry {
    const char* name;
    Body body;
};

}  // namespace zel::routine_table
