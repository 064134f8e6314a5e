// The fields of the console object (system/console) as the C++ side reaches
// them: the one place that knows where the object lives.
#pragma once
#include "runtime/cell.h"

namespace zel::console::console_object {

// The value cell of the named field (such as "size"), or null when the
// object or the field is not there. Valid until the next allocation.
Cell* field(const char* name);

}  // namespace zel::console::console_object
