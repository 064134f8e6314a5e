// What the memory manager holds, summed or frame by frame.
#include "runtime/memory/memory_stats.h"
#include <initializer_list>
#include "runtime/datatypes/block.h"
#include "runtime/memory/heap.h"
#include "runtime/memory/memory.h"

namespace zel::memory {

namespace {

// A heap block's bookkeeping, counted with its size.
constexpr uint64_t HEAP_BLOCK_OVERHEAD = 16;

// An integer! while it fits, else a float!.
Cell* set_amount(Cell* c, uint64_t n) {
    if (n <= 0x7FFFFFFF) return set_integer(c, static_cast<int32_t>(n));
    return set_float(c, static_cast<double>(n));
}

// Appends a value on a line of its own.
void append_entry(Node block, const Cell& value) {
    Cell* at = series::alloc_tail_cell(block);
    *at = value;
    at->header |= FLAG_NEW_LINE;
}

// Appends a block of three amounts on a line of its own.
void append_triple(Node block, uint64_t a, uint64_t b, uint64_t c) {
    Cell triple;
    block::make_at(&triple, 8);
    for (uint64_t v : {a, b, c}) set_amount(series::alloc_tail_cell(series::node(&triple)), v);
    append_entry(block, triple);
}

}  // namespace

double memory_stats(const Cell* parent, int mode) {
    const MemoryRecord& m = memory_record;
    if (mode == 1) {
        double used = 0;
        for (NodeFrame* f = m.node_first; f; f = f->next) used += double(f->used) * sizeof(SeriesBuffer*);
        for (SeriesFrame* f = m.series_first; f; f = f->next) used += double(f->heap - f->arena());
        for (BigFrame* f = m.big_first; f; f = f->next) used += f->buffer()->size;
        return used;
    }
    // (Blocks made here allocate, but a collection runs only at a safe
    // point: the frames walked stay as they are.)
    Node out = series::node(parent);
    uint64_t total = 0;
    Cell nodes;
    block::make_at(&nodes, 8);
    for (NodeFrame* f = m.node_first; f; f = f->next) {
        append_triple(series::node(&nodes), f->count - f->used, f->used, f->count);
        total += uint64_t{f->count} * sizeof(SeriesBuffer*) + sizeof(NodeFrame);
    }
    *series::alloc_tail_cell(out) = nodes;
    Cell frames;
    block::make_at(&frames, 8);
    for (SeriesFrame* f = m.series_first; f; f = f->next) {
        append_triple(series::node(&frames), static_cast<uint64_t>(f->end - f->heap),
                      static_cast<uint64_t>(f->heap - f->arena()), static_cast<uint64_t>(f->end - f->arena()));
        total += f->size;
    }
    *series::alloc_tail_cell(out) = frames;
    Cell bigs;
    block::make_at(&bigs, 8);
    for (BigFrame* f = m.big_first; f; f = f->next) {
        Cell size;
        append_entry(series::node(&bigs), *set_amount(&size, f->buffer()->size));
        total += f->space + sizeof(BigFrame);
    }
    *series::alloc_tail_cell(out) = bigs;
    uint64_t heap = sys::heap_bytes() + sys::heap_block_count() * HEAP_BLOCK_OVERHEAD;
    set_amount(series::alloc_tail_cell(out), total + heap);
    set_amount(series::alloc_tail_cell(out), heap);
    return 0;
}

}  // namespace zel::memory
