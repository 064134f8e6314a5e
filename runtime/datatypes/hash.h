// hash!: a block whose values are indexed by a hash table, so that find and
// select do not scan. Word 1 the head index, word 2 the block's node (the
// block! layout), word 3 the table (kind KIND_HASH: every cell indexed).
// Every modifying action keeps the table current: values added are put in
// it, removed ones taken out and the stored indexes of the cells that moved
// renumbered; the changes that move cells about (sort, reverse, change...)
// rebuild it.
#pragma once
#include <cstdint>
#include "runtime/cell.h"

namespace zel::hash {

inline Node table(const Cell* h) {
    ZEL_PAYLOAD_CHECK(h, cell::type(h) == TYPE_HASH, "hash::table");
    return h->w3;
}

// Turns a block cell into a hash! over the same block, building its table.
Cell* make_at(Cell* c, uint32_t capacity);

// Registers the datatype.
void init();

}  // namespace zel::hash
