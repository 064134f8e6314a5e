// The mark phase's engine: keeping buffers, the work list of cell series
// still to scan, and the table of marking entries by type id.
#include "runtime/memory/mark.h"
#include <cstdio>
#include <cstdlib>
#include <vector>
#include "runtime/datatype.h"
#include "runtime/lib/hashtable.h"

namespace zel::gc {

namespace {

// By the header's whole type byte: a cell of no registered type (an
// internal record's) marks nothing.
datatype::MarkFn marks[CELL_TYPE_MASK + 1];

// Cell series kept but not scanned yet.
std::vector<Node> pending;
// Fixed buffers marked in this phase: no sweep visits them to clear it.
std::vector<SeriesBuffer*> fixed_marked;

// Set while the argument stack's cells are marked: see mark_stack.
bool tolerant = false;

// A node a live value names must be a live node of a node frame. One that
// is not means a value outlived its series: a fault worth stopping for
// where faults are looked for, and harmless to pass over elsewhere.
SeriesBuffer* live_buffer(Node node) {
    if (memory::node_frame_of(node) && memory::node_in_use(node)) return node_table[node];
    if (tolerant) return nullptr;
#ifdef ZEL_SANITIZED
    std::fprintf(stderr, "collector: a value refers to series node %u, which is not in use\n", node);
    std::abort();
#else
    return nullptr;
#endif
}

void keep_slot(Node* slot) { keep(*slot); }
void mark_block_slot(Node* slot) { mark_block(*slot); }
const hashtable::Marker TABLE_MARKER{keep_slot, mark_block_slot};

}  // namespace

bool keep(Node node) {
    if (!node) return false;
    SeriesBuffer* b = live_buffer(node);
    if (!b || (b->flags & SERIES_MARK)) return false;
    b->flags |= SERIES_MARK;
    if (b->flags & SERIES_FIXED) fixed_marked.push_back(b);
    // A stale cell of the argument stack may name a node that has since
    // been reused by a block of another kind (a string's node now a
    // function's body list, say): keeping that buffer unscanned would leave
    // the block marked while its cells are never looked at, so that its
    // rightful owner, met later, would find it marked and pass over it.
    // While the stack is marked, a buffer of cells is always scanned.
    if (tolerant && b->unit() == sizeof(Cell) && !(b->flags & SERIES_FIXED)) {
        pending.push_back(node);
        return false;
    }
    return true;
}

void mark_block(Node node) {
    if (keep(node)) pending.push_back(node);
}

void mark_table(Node table) {
    if (!table || !live_buffer(table)) return;
    hashtable::mark(&table, TABLE_MARKER);
}

void mark_value(const Cell* c) {
    if (datatype::MarkFn fn = marks[cell::type(c)]) fn(c);
}

void mark_cells(const Cell* from, const Cell* to) {
    for (const Cell* c = from; c < to; ++c)
        if (datatype::MarkFn fn = marks[cell::type(c)]) fn(c);
}

void mark_stack(const Cell* from, const Cell* to) {
    // (Only the cells' own references: what they lead to is drained later,
    // held to the rule.)
    tolerant = true;
    mark_cells(from, to);
    tolerant = false;
}

void begin() {
    // (Read again each time: a type may register after start-up.)
    for (uint32_t t = 0; t < TYPE_TABLE_ROWS; ++t) {
        datatype::MarkFn fn = datatype::name_of(t) ? datatype::hooks(t).mark : nullptr;
        marks[t] = fn == datatype::NO_REFERENCES ? nullptr : fn;
    }
    pending.clear();
    fixed_marked.clear();
}

void drain() {
    while (!pending.empty()) {
        Node n = pending.back();
        pending.pop_back();
        // (Looked up now: nothing moves while marking, but the node table
        // entry is the one truth.)
        SeriesBuffer* b = node_table[n];
        if (b->unit() != sizeof(Cell)) continue;
        mark_cells(b->head_cell(), b->tail_cell());
    }
}

void end() {
    for (SeriesBuffer* b : fixed_marked) b->flags &= ~SERIES_MARK;
    fixed_marked.clear();
}

}  // namespace zel::gc
