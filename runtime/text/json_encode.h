// Values to JSON text: to-json's C++ body for the values documents are made
// of (none, logic, integer!, float!, percent!, string!, block!, map! with
// word or string keys, object!). It writes what to-json's Zel functions
// write and raises internal too-deep where they do; for anything else
// (another type anywhere in the value, a cycle, an infinity or NaN, an
// unset field) it declines, and the Zel functions then write the whole
// value or raise their error.
#pragma once
#include <cstdint>
#include "runtime/cell.h"

namespace zel::json {

// The text of `value` made a string! in `out`, laid out with `indent` (a
// string! cell, or null for one line), every character outside ASCII
// escaped with `ascii`, containers no deeper than max_depth. False, with
// nothing made, where it declines.
bool encode(const Cell* value, const Cell* indent, bool ascii, uint32_t max_depth, Cell* out);

}  // namespace zel::json
