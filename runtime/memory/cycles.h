// Cycle detection: recursive walks over values (mold, form, compare, deep
// copy, ownership binding) record the series they are inside, so that a
// series that contains itself is noticed instead of walked forever.
#pragma once
#include <cstdint>
#include "runtime/cell.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/series_cell.h"

namespace zel::cycles {

constexpr uint32_t CAPACITY = 1000;

// The stack of nodes being walked (kept here so that the walks, which
// test and push a node for every nested series, inline them).
namespace detail {
extern Node* entries;
extern uint32_t used;
[[noreturn]] void overflow();
}  // namespace detail

void init();
// Pushes a node; at the capacity the stack is emptied and `too-deep` raised.
inline void push(Node node) {
    if (!detail::entries) init();
    detail::entries[detail::used++] = node;
    if (detail::used == CAPACITY) detail::overflow();
}
inline void pop() {
    if (detail::used > 0) --detail::used;
}
inline void drop(uint32_t n) { detail::used = n > detail::used ? 0 : detail::used - n; }
inline void reset() { detail::used = 0; }
// Whether the node was pushed at or above the given depth: a walk that
// evaluates code (compose's parens) may be re-entered by that code, and
// only its own descent can hold a cycle.
inline bool find_since(Node node, uint32_t from) {
    for (uint32_t i = from; i < detail::used; ++i)
        if (detail::entries[i] == node) return true;
    return false;
}
inline bool find(Node node) { return find_since(node, 0); }
inline uint32_t depth() { return detail::used; }
// The node a value is recorded under: the context for object! and port!, else the
// series (values molded through object code, such as error!, by word 2).
inline Node node_of(const Cell* v) {
    uint32_t t = cell::type(v);
    if (t == TYPE_OBJECT || t == TYPE_PORT) return object::context(v);
    return series::series_payload(t) ? series::node(v) : cell::payload_bits(v, 2);
}

// When the value's series is already being walked, appends its placeholder
// to the output string, reduces *part by its length and returns true;
// otherwise returns false and writes nothing. Molding writes "[...]" for
// blocks, "(...)" for parens, "#[...]" for maps, "make object! [...]" for
// objects and "..." for paths and any other type; forming writes "...".
bool mold_placeholder(const Cell* value, Cell* buffer, int32_t* part, bool mold);

// Pushes on construction and pops on destruction, so an error thrown during
// a walk leaves the stack as it was before the walk.
class Guard {
public:
    explicit Guard(Node n) : depth_(depth()) { push(n); }
    ~Guard() {
        if (depth() > depth_) drop(depth() - depth_);
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    uint32_t depth_;
};

}  // namespace zel::cycles
