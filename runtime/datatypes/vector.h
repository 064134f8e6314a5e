// vector!: a packed series of numbers or characters of one element type, of
// a fixed width. The cell is a string!'s (word 1 the head index in
// elements, word 2 the node, whose unit is the element width in bytes) with
// the element type in word 3: char! and integer! in 1, 2 or 4 bytes,
// float! in 4 or 8, percent! in 8 (the fraction, 50% is 0.5). Integer
// elements are stored little-endian and read back sign-extended; char!
// elements read back as unsigned code points.
#pragma once
#include <cstdint>
#include "runtime/cell.h"

namespace zel::vector {

inline uint32_t element_type(const Cell* v) { return v->w3; }
// Whether the element type holds floating values (float! or percent!).
inline bool floating(uint32_t type) { return type == TYPE_FLOAT || type == TYPE_PERCENT; }
// The width of an element type when none is given (in bytes).
inline uint32_t default_width(uint32_t type) { return floating(type) ? 8 : 4; }

// Makes an empty vector with room for n elements; an overflow of n x width
// raises no-memory.
Cell* make_at(Cell* c, uint32_t type, uint32_t width, uint64_t n);
// The element at an address as a value of the element type, in `out`.
Cell* get_value(const uint8_t* p, uint32_t width, uint32_t type, Cell* out);
// An element as an integer (the integer types) or a double (the others).
int64_t get_int(const uint8_t* p, uint32_t width);
double get_float(const uint8_t* p, uint32_t width);
void put_int(uint8_t* p, uint32_t width, int64_t v);
void put_float(uint8_t* p, uint32_t width, double v);
// Writes a value into an element slot: char! and integer! keep their low
// bits, floating values are stored by width; another type is invalid-type.
void insert_kernel(uint8_t* p, uint32_t width, uint32_t type, const Cell* value);
// The elements from the head as values in a new block in `out`.
Cell* to_block(const Cell* v, Cell* out);

// Arithmetic of the vector at the arguments base with the operand after it
// (another vector, or a number changing the vector in place).
void do_math(int32_t op);
// A number on the left of a vector: each element e becomes number op e, in
// place; the vector is the call's result.
void math_scalar_left(int32_t op, Cell* vector, Cell* number);

// The series actions of its own (vector_series.cpp).
Cell* append(Cell* series, Cell* value, int32_t part, bool only, int32_t dup, bool append);
Cell* change(Cell* series, Cell* value, int32_t part, bool only, int32_t dup);
Cell* find(Cell* series, Cell* value, Cell* part, bool only, bool case_, bool same, bool any, Cell* with,
           Cell* skip, bool last, bool reverse, bool tail, bool match);
Cell* select(Cell* series, Cell* value, Cell* part, bool only, bool case_, bool same, bool any, Cell* with,
             Cell* skip, bool last, bool reverse);
Cell* sort(Cell* series, bool case_, Cell* skip, Cell* comparator, Cell* part, bool all, bool reverse,
           bool stable);

void init();

}  // namespace zel::vector
