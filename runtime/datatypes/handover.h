// Where the number types hand work to datatypes that are not built yet:
// the set operations of bitset! and map! extension (for the natives), and
// the change notices of a field (of a time!, tuple!, pair! or point) written
// through an object or an owned series.
//
// Each hand-over is one named function. Until its owner exists it raises
// internal/not-done with the datatype it waits for; the owner wires it up by
// replacing the one line of the body in handover.cpp.
#pragma once
#include <cstdint>
#include "runtime/cell.h"

namespace zel::handover {

// ---- bitset! ----
// The set operation with the op code (9 union, 10 intersect, 11 exclude,
// 12 difference) on the two bitsets at the arguments base; the result
// replaces the first.
void bitset_set_op(int32_t op);
// Whether a bitset! is complemented.
bool bitset_complemented(const Cell* bitset);

// ---- map! ----
// Adds or replaces the key/value pairs of the spec block in the map.
void map_extend(Cell* map, Cell* spec, bool case_);

// ---- change notices of a written field ----
// The time lives in a field of an object: the object's on-change*.
void object_fire_on_change(Cell* object, Cell* word, Cell* old_value, Cell* new_value);
// Any other owner: told of the set-path with the value and the field index.
void ownership_check(Cell* owner, const char* action, Cell* value, int32_t index);

}  // namespace zel::handover
