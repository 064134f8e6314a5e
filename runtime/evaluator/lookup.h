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
// load time) is made here, for every caller at once; where a context keeps
// its values, for every reader of them, in context::values_cell
// (context_values.h). (What a set-word may write in place builds on it:
// slot_to_set in operands.h, and the cell a loop keeps, keep_slot.) The
// lookup with its errors, for a word with no value present, is
// context::get.
#pragma once
#include <cstdint>

#include "runtime/cell.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/context_values.h"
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
    return context::values_cell(node_table[ctx]->head_cell(), word::index(w));
}
template <unsigned HOW = LOOKUP_ANY, class Top>
[[gnu::always_inline]] inline Cell* lookup(const Cell* w, const Top& top) {
    bool far;
    return lookup<HOW>(w, top, far);
}

// A word's value cell that a loop keeps from step to step (foreach's word,
// a counted loop's counter), as an offset from a base the runtime keeps
// current while buffers move: the global values' head, which the memory
// manager's watched record follows (refreshed through collector::on_moved
// after a collection), for a global word; the argument stack's bottom for
// a function's. The global values only grow and live as long as the global
// context; a function's frame stays while the loop runs in it (a call of
// the function that the body makes puts its context back on every way
// out). Made by keep_slot (operands.h), from the cell lookup finds.
struct KeptSlot {
    Cell* const* base = nullptr;
    uint64_t offset = 0;
    [[gnu::always_inline]] Cell* cell() const {
        return reinterpret_cast<Cell*>(reinterpret_cast<char*>(*base) + offset);
    }
    bool global() const { return base == &memory::watched_cells; }
};

// The value cell of a bound word whose context has its values present, or
// null (no error is raised here): lookup's default policy.
[[gnu::always_inline]] inline Cell* bound_value(const Cell* w) {
    bool far;
    return lookup(w, stack::top, far);
}

}  // namespace zel::interpreter
