// bitset!: a set of non-negative integers (above all, of characters).
// Word 2 the node of a byte series; bit n lives in byte n >> 3 at mask
// 80h >> (n & 7), most significant first. Flag COMPLEMENTED of the buffer
// says what every bit beyond the array reads as, so that a set made with
// `not` holds every large number it does not list.
#pragma once
#include <cstdint>
#include "runtime/cell.h"
#include "runtime/memory/memory.h"

namespace zel::bitset {

constexpr uint32_t COMPLEMENTED = 1u << 19;

inline Node bits(const Cell* bs) {
    ZEL_PAYLOAD_CHECK(bs, cell::type(bs) == TYPE_BITSET, "bitset::bits");
    return bs->w2;
}
inline bool complemented(const Cell* bs) { return (series::buffer_of(bits(bs))->flags & COMPLEMENTED) != 0; }

// Whether n is a member (bits beyond the array read as the flag).
inline bool test_bit(const Cell* bs, uint32_t n) {
    const SeriesBuffer* buf = series::buffer_of(bits(bs));
    if (n >> 3 >= buf->tail - buf->head) return (buf->flags & COMPLEMENTED) != 0;
    return (buf->data()[buf->head + (n >> 3)] & (0x80u >> (n & 7))) != 0;
}

// Makes a bitset of `bytes` bytes, all `fill`, in the cell.
Cell* make_in(Cell* c, uint32_t bytes, uint8_t fill);

// The two-operand operations on the arguments at the stack's base (5 or,
// 6 and, 7 xor, 8 unique, 9 union, 10 intersect, 11 exclude, 12
// difference); the result replaces the first argument.
void do_bitwise(int32_t op);

// Registers the datatype.
void init();

}  // namespace zel::bitset
