// The collector's mark phase: what the datatypes' marking hooks and the
// roots call to say "this series is live".
//
// A buffer is live when its node is kept. Cell series (blocks, contexts,
// hash-table data) are kept and then scanned: each cell is marked by its
// type's marking entry. Scanning goes through a work list rather than
// recursion, so a block nested a million deep marks in constant machine
// stack.
#pragma once
#include <cstdint>
#include <vector>
#include "runtime/cell.h"
#include "runtime/memory/memory.h"

namespace zel::gc {

// Keeps the buffer of `node` (a byte series, or a cell series whose cells
// hold no references). 0 is ignored. (A buffer's mark is set at once; the
// cells of a cell series kept by mark_block are scanned by the next drain.)
void keep(Node node);
// Keeps a cell series and scans its cells, head to tail.
void mark_block(Node node);
// A context is a cell series (its context cell and its owner): kept and
// scanned like a block.
inline void mark_context(Node node) { mark_block(node); }
// Keeps a hash table: its record, bucket flags and keys, and scans the
// series it indexes or holds.
void mark_table(Node table);
// Marks one value and the cells of a range by their types' entries.
void mark_value(const Cell* c);
void mark_cells(const Cell* from, const Cell* to);

// ---- for the collection itself ----

// Marks the argument stack's cells. A cell the stack's top was moved over
// without being written (a callback's frame leaves the cell at the top as
// it was) may hold a value that died long ago: its references are passed
// over, not taken for a fault.
void mark_stack(const Cell* from, const Cell* to);

// Starts a mark phase, with the marking entries the datatypes registered.
void begin();
// Scans the kept cell series until the work list is empty.
void drain();
// The marks, one bit a node, so that keeping a buffer whose cells are not
// scanned (a string's, say) never touches it and the sweep writes no
// header of a buffer that stays. (A buffer an expansion left, which has no
// node, is marked in its header: only a pinned one is.)
extern std::vector<uint64_t> marks_of_nodes;
// Whether the buffer is kept in this mark phase.
inline bool kept(const SeriesBuffer* b) {
    if (b->flags & SERIES_MARK) return true;
    return (b->flags & SERIES_USED) && ((marks_of_nodes[b->node / 64] >> (b->node % 64)) & 1);
}

}  // namespace zel::gc
