// How the interpreter finds a word's value: the one rule, with the orders
// and reaches its callers need, in one function (lookup) put in line where
// it is called. A word cell names its context's node and its index there,
// so no lookup searches; what differs is which contexts are looked at
// first and how far the lookup goes:
//   - the global context, whose values the memory manager's watched record
//     keeps (context::global_slot): most words read are global;
//   - the function whose body runs innermost (stack::running_ctx), whose
//     values start at stack::running_values;
//   - any other context: a function's whose values live on the argument
//     stack while a call of it runs, or an object's values block.
// A change to how words are looked up (objects, `self`, words bound at
// load time) is made here, for every caller at once. (What a set-word may
// write in place builds on it: slot_to_set in values.h.) The lookup with
// its errors, for a word with no value present, is context::get.
#pragma once
#include <cstdint>

#include "runtime/cell.h"
#include "runtime/datatypes/context.h"
#include "runtime/memory/memory.h"
#include "runtime/stack.h"

namespace zel::interpreter {

// A lookup's policy, a set of these bits (the template argument of lookup).
// LOOKUP_ANY: global words first, then the running function's, then any
// other context's. LOOKUP_RUNNING_FIRST: the running function's words are
// tested before the global ones (a function's own code mostly reads its own
// words). LOOKUP_NEAR: only global words and the running function's are
// looked up; any other word is "far": no value is given, and the caller
// leaves it to the general way. A near word's cell is also where a set-word
// sets it in place: neither context is an object's, whose fields may be
// watched.
constexpr unsigned LOOKUP_ANY = 0;
constexpr unsigned LOOKUP_RUNNING_FIRST = 1;
constexpr unsigned LOOKUP_NEAR = 2;

// The value cell of word `w` of the function whose body runs innermost,
// or null when its index lies at or past `top` (the stack's top).
inline Cell* running_slot(const Cell* w, const Cell* top) {
    Cell* slot = stack::running_values + uint64_t{word::index(w)};
    if (slot >= top) return nullptr;
    // A cell of the stack: callers need not test the slot again.
    if (!slot) __builtin_unreachable();
    return slot;
}

// The value cell of the bound word `w` by policy HOW, or null when it has
// none present (no error is raised here); `top` is the stack's top, a
// caller's copy or stack::top itself, read only where the lookup needs it.
// With LOOKUP_NEAR, a far word gives null and sets `far` (left alone
// otherwise).
template <unsigned HOW = LOOKUP_ANY, class Top>
[[gnu::always_inline]] inline Cell* lookup(const Cell* w, const Top& top, bool& far) {
    Node ctx = word::context(w);
    constexpr bool running_first = (HOW & LOOKUP_RUNNING_FIRST) != 0;
    if (running_first && ctx == stack::running_ctx) return running_slot(w, top);
    // Most words read are global: their values are found without a lookup.
    if (context::reads_global_slot(ctx)) return context::global_slot(word::index(w));
    // Next come the words of the function whose body runs innermost, found
    // from where its values start (no body running: past the top for all).
    if (!running_first && ctx == stack::running_ctx) return running_slot(w, top);
    if constexpr ((HOW & LOOKUP_NEAR) != 0) {
        far = true;
        return nullptr;
    }
    // Any other context.
    if (!ctx) return nullptr;
    const Cell* cc = node_table[ctx]->head_cell();
    uint32_t values = context::values_of(cc);
    uint64_t idx = word::index(w);
    if (cc->header & FLAG_STACK_VALUES) {
        // `values` is the offset in bytes of the cell after the first value,
        // 0 while no call runs: the offset then wraps to 2^32 - 16, past any
        // stack, as does an unbound word's index (2^32 - 1). One bound test
        // covers the three cases.
        Cell* slot = stack::bottom + idx;
        slot = reinterpret_cast<Cell*>(reinterpret_cast<char*>(slot) + uint64_t{values - uint32_t{sizeof(Cell)}});
        if (slot >= stack::top) return nullptr;
        if (!slot) __builtin_unreachable();
        return slot;
    }
    if (!values) return nullptr;
    SeriesBuffer* b = node_table[values];
    return idx * sizeof(Cell) < b->tail - b->head ? b->head_cell() + idx : nullptr;
}
template <unsigned HOW = LOOKUP_ANY, class Top>
[[gnu::always_inline]] inline Cell* lookup(const Cell* w, const Top& top) {
    bool far;
    return lookup<HOW>(w, top, far);
}

// The value cell of a bound word whose context has its values present, or
// null (no error is raised here): lookup's default policy.
[[gnu::always_inline]] inline Cell* bound_value(const Cell* w) {
    bool far;
    return lookup(w, stack::top, far);
}

}  // namespace zel::interpreter
