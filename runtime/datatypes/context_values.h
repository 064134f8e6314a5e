// Where a context's values live, written once: a function's on the
// argument stack while a call of it runs (the context cell's word 2 a
// reference to the first, 0 while none runs), any other context's in its
// values block. The interpreter's lookup of a word bound to a context that
// is neither the global one nor the running function's, context::get and
// set, word::get_in, context::local and the call stack's reporters (for a
// context not held on the stack) all find a value cell here; and which
// contexts' words are set by writing that cell alone is told here too.
// (Apart from the stack, which includes context.h, so that context.h
// needs none.)
#pragma once
#include <cstdint>
#include "runtime/cell.h"
#include "runtime/datatypes/context.h"
#include "runtime/memory/memory.h"
#include "runtime/stack.h"

namespace zel::context {

// The value cell `index` of the context whose context cell is `cc`, or null
// when the context has no values present (a function none of whose calls
// runs). With LIVE, also null where the cell lies at or past the values
// present: the stack's top, the values block's tail (a reader's test: the
// word may be one added since, or unbound, whose index is 2^32 - 1).
// Without, the caller knows `index` is one of the context's.
template <bool LIVE = true>
[[gnu::always_inline]] inline Cell* values_cell(const Cell* cc, uint64_t index) {
    uint32_t values = values_of(cc);
    if (stack_held(cc)) {
        if constexpr (LIVE) {
            // `values` is the offset in bytes of the cell after the first
            // value, 0 while no call runs: the offset then wraps to
            // 2^32 - 16, past any stack, as does an unbound word's index.
            // One bound test covers the three cases.
            Cell* slot = stack::bottom + index;
            slot = reinterpret_cast<Cell*>(reinterpret_cast<char*>(slot) + uint64_t{values - uint32_t{sizeof(Cell)}});
            if (slot >= stack::top) return nullptr;
            if (!slot) __builtin_unreachable();
            return slot;
        }
        return values ? stack::values_at(values) + index : nullptr;
    }
    if (!values) return nullptr;
    SeriesBuffer* b = node_table[values];
    if (LIVE && index * sizeof(Cell) >= b->tail - b->head) return nullptr;
    return b->head_cell() + index;
}
template <bool LIVE = true>
[[gnu::always_inline]] inline Cell* values_cell(Node ctx, uint64_t index) {
    return values_cell<LIVE>(context_cell(ctx), index);
}

// Whether a word of `ctx` is set by writing its value cell alone: every
// context's but an object's, whose set words are marked and whose owner
// may be told of the change. (A context held on the stack is a
// function's. The global context, the commonest, is told without its
// context cell being read.)
[[gnu::always_inline]] inline bool sets_in_place(Node ctx) {
    return reads_global_slot(ctx) || kind_of(context_cell(ctx)) != KIND_OBJECT;
}

}  // namespace zel::context
