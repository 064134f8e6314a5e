// Making words and reading and writing their values.
#include "runtime/datatypes/word.h"
#include <cstring>
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/context_values.h"
#include "runtime/errors.h"
#include "runtime/runtime.h"
#include "runtime/stack.h"

namespace zel::word {

namespace {

// All bits set, so it reads as -1 through the signed cast in index?. make_at uses it as a
// placeholder until add_word returns the real index.
constexpr uint32_t UNBOUND = 0xFFFFFFFFu;

inline uint32_t symbol_of(const char* name) { return make_symbol(name); }

// A word entry copied out, retyped.
inline Cell* retyped(Cell* c, uint32_t type) {
    cell::set_type(c, type);
    return c;
}

}  // namespace

// The cell is copied before the allocation, because c may point into the root block itself or into
// another series that the allocation can move.
Cell* save_in_root(const Cell* c) {
    Cell copy = *c;
    Cell* slot = series::alloc_tail_cell(runtime::root);
    *slot = copy;
    return slot;
}

Cell* make_global(uint32_t symbol, Cell* out) {
    context::add_global_word(symbol, false, true, out);
    if (runtime::collect_words) save_in_root(out);
    return out;
}

Cell* load(const char* name, Cell* out) {
    context::add_global_word(symbol_of(name), true, true, out);
    if (runtime::collect_words) save_in_root(out);
    return out;
}

// The word is completed in a local cell, since its index is known only once add_word has found or
// added the symbol. The target then receives the whole word in one store.
Cell* make_at(uint32_t symbol, Cell* target) {
    Cell w{TYPE_WORD, context::global, symbol, UNBOUND};
    int32_t index = context::add_word(context::global, &w);
    w.w3 = static_cast<uint32_t>(index);
    *target = w;
    return target;
}

Cell* make_in(uint32_t symbol, const Cell* block) {
    Cell w;
    // This comes before the tail cell is taken: adding to the global context can allocate, and a
    // slot pointer is valid only until the next allocation.
    make_at(symbol, &w);
    Cell* slot = series::alloc_tail_cell(series::node(block));
    *slot = w;
    return slot;
}

Cell* load_in(const char* name, const Cell* block) { return make_in(symbol_of(name), block); }

// The result overwrites the call's first argument cell, so a caller must have read that argument
// before this.
Cell* make_result(uint32_t symbol) {
    Cell w;
    make_at(symbol, &w);
    *stack::arguments = w;
    return stack::arguments;
}

Cell* push_global(uint32_t symbol) {
    Cell w;
    make_at(symbol, &w);
    return stack::push(&w);
}

Cell* push(const Cell* word) { return stack::push(word); }

// Points at the entry itself, not a copy, so mark_set can change the header through it. n counts
// from 0 and must be an index of this context.
Cell* cell_at(Node ctx, uint32_t n) { return context::word_entries(ctx) + n; }

Cell* push_word_at(Node ctx, uint32_t n) { return stack::push(cell_at(ctx, n)); }

Cell* load_in_as(const char* name, const Cell* block, uint32_t type) { return retyped(load_in(name, block), type); }

Cell* load_as(const char* name, uint32_t type, Cell* out) {
    load(name, out);
    // Only out is retyped. A copy that load kept in the root block was stored before this and
    // keeps the type load gave it.
    cell::set_type(out, type);
    return out;
}

Cell* push_as(const Cell* word, uint32_t type) { return retyped(stack::push(word), type); }

Cell* push_word_at_as(Node ctx, uint32_t n, uint32_t type) { return retyped(push_word_at(ctx, n), type); }

// Word and value are both copied to locals, so neither pointer is needed once the push writes to
// the stack. The error carries the word, not its unset value.
Cell* get(const Cell* word) {
    Cell w = *word;
    Cell v = *context::get(&w);
    if (cell::type(&v) == TYPE_UNSET) fire(ERR_SCRIPT, "no-value", &w);
    return stack::push(&v);
}

Cell* get_any(const Cell* word) {
    Cell w = *word;
    Cell v = *context::get(&w);
    return stack::push(&v);
}

namespace {

// Value n of a context, refusing a context whose function is not running.
Cell* local_slot(Node ctx, uint32_t n) {
    Cell* slot = context::values_cell<false>(ctx, n);
    if (!slot) {
        // The word entries are held apart from the values, so the error can still name the word
        // when its value cell is absent.
        Cell w = *cell_at(ctx, n);
        fire(ERR_SCRIPT, "not-defined", &w);
    }
    return slot;
}

// A context whose words are not set in place (an object's): mark word n as set.
void mark_set(Node ctx, uint32_t n) {
    if (!context::sets_in_place(ctx))
        cell_at(ctx, n)->header |= context::WORD_SET_MARK;
}

}  // namespace

Cell* get_in(Node ctx, uint32_t n) { return local_slot(ctx, n); }

Cell* push_local(Node ctx, uint32_t n) {
    Cell v = *local_slot(ctx, n);
    return stack::push(&v);
}

Cell* set(Cell* word, const Cell* value) { return context::set_in(word, value, word->w1, true); }

void set_from_arg(bool check_unset) {
    Cell* args = stack::arguments;
    // Tested before the set, so a refused value leaves the word as it was.
    if (check_unset && cell::type(args + 1) == TYPE_UNSET) fire(ERR_SCRIPT, "need-value", args);
    Cell w = args[0];
    Cell v = args[1];
    context::set_in(&w, &v, w.w1, true);
    stack::set_last(&v);
}

void get_from_arg() {
    Cell w = *stack::arguments;
    Cell v = *context::get(&w);
    stack::set_last(&v);
}

void set_local(Node ctx, uint32_t n) {
    mark_set(ctx, n);
    Cell v = *stack::top_cell();
    *get_in(ctx, n) = v;
}

// With 1 in the word and 5 on top, the word ends up holding 5 and the stack has 5 with 1 above it.
// The new value must be read before the push, which puts the old one on top.
void set_local_push(Node ctx, uint32_t n) {
    mark_set(ctx, n);
    Cell v = *stack::top_cell();
    Cell old = *get_in(ctx, n);
    stack::push(&old);
    *get_in(ctx, n) = v;
}

// Takes the value from the call's result cell, unlike set_local, which takes it from the top of
// the stack; the two differ when more cells have been pushed.
Cell* set_local_result(Node ctx, uint32_t n) {
    mark_set(ctx, n);
    *get_in(ctx, n) = *stack::arguments;
    return stack::arguments;
}

void store_result(Cell* target) {
    if (cell::type(stack::arguments) == TYPE_UNSET) fire(ERR_SCRIPT, "need-value", target);
    *target = *stack::arguments;
}

Cell* push_string(uint32_t symbol) {
    Cell s;
    symbol::name_string(symbol, &s);
    return stack::push(&s);
}

Cell* get_symbol(const Cell* word) { return symbol::get(word->w2); }

}  // namespace zel::word

namespace zel::refinement {

// The symbol is interned but gets no global context entry, hence context 0 and index -1. The root
// copy is kept whatever collect_words says, unlike in word::load.
Cell* load(const char* name, Cell* out) {
    Cell r{TYPE_REFINEMENT, 0, word::make_symbol(name), 0xFFFFFFFFu};
    word::save_in_root(&r);
    *out = r;
    return out;
}

}  // namespace zel::refinement

namespace zel::issue {

// The cell names the global context, but no entry is added there, so the index stays -1.
Cell* make_at(Cell* target, const char* name) {
    return cell::set(target, TYPE_ISSUE, context::global, word::make_symbol(name), 0xFFFFFFFFu);
}

Cell* load_in(const char* name, const Cell* block) {
    Cell i;
    make_at(&i, name);
    Cell* slot = series::alloc_tail_cell(series::node(block));
    *slot = i;
    return slot;
}

Cell* load(const char* name, Cell* out) {
    if (runtime::collect_words) {
        Cell root;
        // A temporary block cell over the root node lets load_in append there as to an ordinary
        // block. On this path nothing is pushed on the stack.
        set_series(&root, TYPE_BLOCK, runtime::root);
        *out = *load_in(name, &root);
        return out;
    }
    make_at(out, name);
    stack::push(out);
    return out;
}

}  // namespace zel::issue
