// map!: key/value pairs in a block of cells (key, value, ...) in insertion
// order, indexed by a hash table. Word 2 the pairs block's node, word 3 the
// hash table's node. A removed pair stays in place with its value cell's
// header 0 (dead) until the key is set again, which revives it where it was.
#pragma once
#include <cstdint>
#include "runtime/cell.h"

namespace zel::map {

inline Node pairs(const Cell* m) {
    ZEL_PAYLOAD_CHECK(m, cell::type(m) == TYPE_MAP, "map::pairs");
    return m->w2;
}
inline Node table(const Cell* m) {
    ZEL_PAYLOAD_CHECK(m, cell::type(m) == TYPE_MAP, "map::table");
    return m->w3;
}

// Whether a value of the type may be a key: the string family and binary!,
// char!, integer!, float!, percent!, pair!, tuple!, time!, date!, money!,
// point2D!, point3D! and the word family (type ids 7-12, 15-20, 37-39, 41,
// 43-45, 47, 49-52).
bool key_type_q(uint32_t type);

// Turns the block of key/value cells into a map! in the same cell, building
// its hash table for `count` keys.
Cell* make_at(Cell* c, const Cell* block, uint32_t count);

// The live pairs.
uint32_t count(const Cell* m);

// Adds or replaces the pairs of a block (an even number of values, else
// invalid-arg), looking keys up exactly when `case_` is set.
void extend(Cell* m, const Cell* block, bool case_);

// One step of foreach over a map's pairs from `position` (a cell index of
// the pairs block): the live keys (a set-word as a word) and values go into
// the words in turn, words left over get none. Answers the cells walked,
// 0 when no pair was left.
int64_t walk(const Cell* m, int64_t position, const Cell* words);

// The collector's marking entry of map! and hash!: word 2 the block of
// values, word 3 the hash table over it.
void mark(const Cell* value);

// Registers the datatype.
void init();

}  // namespace zel::map
