// tuple!: 3 to 12 bytes. The length sits in header bits 19-22; the bytes
// fill words 1-3 in memory order, the first at byte 4 of the cell, and the
// bytes past the length are 0. Arithmetic is byte-wise and saturates.
#pragma once
#include <cstdint>
#include "runtime/cell.h"

namespace zel::tuple {

constexpr uint32_t LENGTH_SHIFT = 19;
constexpr uint32_t LENGTH_MASK = 0xFu << LENGTH_SHIFT;
constexpr uint32_t MAX_LENGTH = 12;

// Writes a tuple! of n bytes (3 to 12; fewer are padded with 0 to 3).
Cell* make_in(Cell* c, const uint8_t* bytes, uint32_t n);
// Pushes a new tuple! of n bytes on the argument stack.
Cell* push(const uint8_t* bytes, uint32_t n);
inline uint32_t length_of(const Cell* c) { return (c->header & LENGTH_MASK) >> LENGTH_SHIFT; }
// The bytes of a tuple (12 of them, those past the length 0).
inline const uint8_t* bytes_of(const Cell* c) { return reinterpret_cast<const uint8_t*>(&c->w1); }
inline uint8_t* bytes_of(Cell* c) { return reinterpret_cast<uint8_t*>(&c->w1); }
// True when every byte is 0 (the zero? native).
bool zero_q(const Cell* c);
// Arithmetic of the two operands at the arguments base, one of them a
// tuple!; the result replaces the left cell. A number on the left is moved
// right for the operations whose order does not matter; subtract, divide and
// remainder refuse it.
void do_math(int32_t op);

void init();

}  // namespace zel::tuple
