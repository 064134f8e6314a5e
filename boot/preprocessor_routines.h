// The boot routine behind the preprocessor's quick look: whether code holds
// anything a directive could stand for, listed by name for the boot
// library's routine registration.
#pragma once
#include <cstddef>
#include "runtime/routine_table.h"

namespace zel::preprocessor_routines {

extern const routine_table::Entry table[];
extern const size_t table_size;

}  // namespace zel::preprocessor_routines
