// The terminal backend's routines, which the platform object's words call.
#pragma once
#include <cstddef>
#include "runtime/routine_table.h"

namespace zel::view::terminal {

extern const routine_table::Entry gui_routine_table[];
extern const size_t gui_routine_table_size;

}  // namespace zel::view::terminal
