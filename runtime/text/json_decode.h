// JSON text to values: the C++ body of load-json. It reads what load-json's
// parse grammar reads, makes the same values, raises the same errors in the
// same order, and where the text is no JSON stops with the position the
// grammar's `mark` would hold, from which load-json writes its error value.
#pragma once
#include <cstdint>
#include "runtime/cell.h"

namespace zel::json {

// Turns a member name (a string! in the cell) into its key, in place: the
// word load-json makes of it, or the string. It may evaluate code.
using KeyMaker = void (*)(Cell* name, void* state);

struct Decoded {
    bool ok;         // the value is at the tail of `out`
    bool too_deep;   // a container past max_depth levels stopped it
    uint32_t mark;   // otherwise: where it stopped, from the input's index
};

// Reads the whole string from its index as one JSON value (white space
// around it), containers no deeper than max_depth. A string whose \u
// escapes name a lone surrogate raises invalid-data as unescape does.
// Each distinct member name goes through `key` once a call.
Decoded decode(const Cell* input, uint32_t max_depth, Cell* out, KeyMaker key, void* state);

}  // namespace zel::json
