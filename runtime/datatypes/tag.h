// tag!, email! and ref!: texts with the string! layout and their own type
// ids, differing from string! in how they are written (and email! in its
// user and host fields). handle!: see handle.h.
#pragma once
#include <cstdint>
#include "runtime/cell.h"
#include "runtime/datatypes/row.h"

namespace zel::tag {

// The slots these texts leave empty: random, set-path, the arithmetic
// slots (absolute to xor~), sort, trim and the port actions.
datatypes::Row& empty_text_slots(datatypes::Row& row);

// Pushes a copy of the cell.
Cell* push(const Cell* tag);

void init();

}  // namespace zel::tag

namespace zel::email { void init(); }

namespace zel::ref {
Cell* push(const Cell* ref);
void init();
}  // namespace zel::ref
