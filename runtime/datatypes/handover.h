// Where the datatypes hand work to datatypes that are not built yet: the
// change notices of a field (of a time!, tuple!, pair! or point) written
// through an object or an owned series.
//
// Each hand-over is one named function. Until its owner exists it raises
// internal/not-done with the datatype it waits for; the owner wires it up by
// replacing the one line of the body in handover.cpp.
#pragma once
#include <cstdint>
#include "runtime/cell.h"

namespace zel::handover {

// ---- change notices of a written field ----
// The time lives in a field of an object: the object's on-change*.
void object_fire_on_change(Cell* object, Cell* word, Cell* old_value, Cell* new_value);
// Any other owner: told of the set-path with the value and the field index.
void ownership_check(Cell* owner, const char* action, Cell* value, int32_t index);

}  // namespace zel::handover
