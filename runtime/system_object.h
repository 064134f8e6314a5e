// The `system` object as the runtime reads it: the boot library builds it
// (boot/zel/06-system.zel), and C++ code that follows one of its settings
// (money's decimals, the trace level) looks the setting up when it needs it,
// so that a script's change takes effect at once.
#pragma once
#include <initializer_list>
#include "runtime/cell.h"

namespace zel::system_object {

// Copies into `out` the value at a path of field names under the global
// word `system` ({"options", "money-digits"}); false when `system` is not
// an object or a field along the path is missing or not an object.
bool get(std::initializer_list<const char*> path, Cell* out);

}  // namespace zel::system_object
