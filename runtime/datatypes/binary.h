// binary!: a series of bytes (unit 1); word 1 the head index, word 2 the
// node. A child of string!: navigation, copy, pick, poke, remove, reverse,
// take and find come from there; conversion, mold, comparison, the bitwise
// actions, insertion and trimming are its own.
#pragma once
#include <cstdint>
#include <vector>
#include "runtime/cell.h"

namespace zel::binary {

// Makes an empty binary! with room for `capacity` bytes in the cell.
Cell* load_in(Cell* c, uint32_t capacity);
// Makes a binary! holding a copy of n bytes (which must not lie in a
// series) in the cell.
Cell* make_from(Cell* c, const uint8_t* bytes, uint32_t n);
// A new binary! holding a copy of n bytes, pushed on the argument stack.
Cell* push_bytes(const uint8_t* bytes, uint64_t n);
// Bytes from the head to the tail (a head past the tail counts 0).
uint32_t rs_length(const Cell* bin);
// Address of the byte at the head (clamped to the tail); valid until the
// next allocation.
uint8_t* rs_head(const Cell* bin);

// The bytes a value contributes to a binary, appended to `out`: a char's
// UTF-8, an integer's byte (-128..255, else invalid-arg), a binary's or a
// tuple's bytes, a text's UTF-8, a block's elements in turn (`part`
// elements, or with `only` a budget of `part` bytes; -1 for all). Any other
// value: its formed text under `change`, else bad-to-arg.
void bytes_of(const Cell* value, int32_t part, bool only, bool change, std::vector<uint8_t>& out);

// The comparison of a binary with a value of the string family or a binary
// (-2 for anything else). With `match`, whether the value's bytes stand at
// the binary's head (0) or not (1).
int32_t compare_bytes(const Cell* a, const Cell* b, int32_t op, bool match);

// Registers the datatype.
void init();

}  // namespace zel::binary
