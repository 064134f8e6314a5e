// The binary! actions that modify bytes in place (binary_modify.cpp).
#pragma once
#include <cstdint>
#include "runtime/cell.h"

namespace zel::binary {

// append (append set) and insert (clear) share one implementation.
Cell* append(Cell* series, Cell* value, int32_t part, bool only, int32_t dup, bool append);
Cell* change(Cell* series, Cell* value, int32_t part, bool only, int32_t dup);
Cell* trim(Cell* series, bool head, bool tail, bool auto_, bool lines, bool all, Cell* with);

}  // namespace zel::binary
