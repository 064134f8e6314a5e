// The ownership table: which object owns a series (or an object) held in
// one of its fields, and through which field word. Binding marks the series
// owned and enters it; the modifying actions' check then tells the owner's
// on-deep-change* of each change. An entry keeps its owner and its word
// alive while its series lives, since a change to the series is told to the
// owner; it does not keep the series, and goes with it when the series dies
// (before its node can be reused), so that faces laid out and dropped, which
// own their panes and texts, are not kept for the life of the process.
#include <unordered_map>
#include "runtime/datatypes/bitset.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/memory/collector.h"
#include "runtime/memory/cycles.h"
#include "runtime/memory/gc.h"
#include "runtime/memory/mark.h"
#include "runtime/memory/ownership.h"

namespace zel::ownership_table {

namespace {

struct Entry {
    Cell value;
    Cell owner;
    Cell word;
};

std::unordered_map<Node, Entry>& table() {
    static std::unordered_map<Node, Entry> all;
    return all;
}

// Owner mark of an object's context cell: it manages its own fields.
constexpr uint32_t CONTEXT_OWNER = 1u << 16;

bool context_owns(Node ctx) { return (context::context_cell(ctx)->header & CONTEXT_OWNER) != 0; }

bool series_kept(Node node) { return memory::node_in_use(node) && gc::kept(node_table[node]); }

// The entries whose series the collection has kept so far, as of the last
// call: an owner kept may hold series of other entries, so the collector
// calls again until no more are kept.
size_t entries_kept = 0;

bool mark_owners() {
    size_t kept = 0;
    for (auto& [node, e] : table()) {
        if (!series_kept(node)) continue;
        gc::mark_value(&e.owner);
        gc::mark_value(&e.word);
        ++kept;
    }
    bool more = kept > entries_kept;
    entries_kept = kept;
    return more;
}

void drop_dead() {
    std::erase_if(table(), [](const auto& entry) { return !series_kept(entry.first); });
    entries_kept = 0;
}

bool walked(uint32_t t) { return any_block(t); }
bool takes_part(uint32_t t) { return any_series(t) || t == TYPE_BITSET; }
// The node a value that takes part is entered by (a bitset is no series:
// its array's).
Node part_node(const Cell* v) { return cell::type(v) == TYPE_BITSET ? bitset::bits(v) : series::node(v); }

// Calls visit(value, word) for each field of an object that manages none
// of its own (its field word as the word), or for each cell of a block
// from its head (with `word`); each tree is walked once, cycles included.
template <class Visit>
void walk_children(const Cell* value, const Cell* word, Visit visit) {
    uint32_t t = cell::type(value);
    if (t == TYPE_OBJECT) {
        Cell obj = *value;
        Node ctx = object::context(&obj);
        if (context_owns(ctx) || cycles::find(ctx)) return;
        cycles::Guard guard(ctx);
        // (Binding neither allocates nor adds a field: the values stay
        // where they lie for the walk.)
        uint32_t n = object::size(&obj);
        const Cell* values = n ? object::value_at(&obj, 0) : nullptr;
        for (uint32_t i = 0; i < n; ++i) {
            Cell v = values[i];
            // A value that neither takes part nor holds any that do is
            // passed over (most fields of most objects).
            if (!takes_part(cell::type(&v)) && cell::type(&v) != TYPE_OBJECT) continue;
            Cell w = context::word_entries(ctx)[i];
            w.header = TYPE_WORD;
            word::set_context(&w, ctx);
            word::set_index(&w, i);
            visit(&v, &w);
        }
        return;
    }
    if (!walked(t)) return;
    Node node = series::node(value);
    if (cycles::find(node)) return;
    cycles::Guard guard(node);
    for (uint32_t i = series::index(value); i < series::buffer_of(node)->length(); ++i) {
        Cell v = series::buffer_of(node)->head_cell()[i];
        visit(&v, word);
    }
}

void bind_tree(const Cell* value_in, const Cell* owner, const Cell* word) {
    Cell value = *value_in;
    uint32_t t = cell::type(&value);
    if (takes_part(t)) {
        SeriesBuffer* b = series::buffer_of(part_node(&value));
        if (b->flags & SERIES_OWNED) return;
        b->flags |= SERIES_OWNED;
        table()[part_node(&value)] = Entry{value, *owner, *word};
    }
    walk_children(&value, word, [owner](const Cell* v, const Cell* w) {
        // A field holding the owner itself is not bound to it.
        if (cell::type(v) == TYPE_OBJECT && object::context(v) == object::context(owner)) return;
        bind_tree(v, owner, w);
    });
}

void bind(Cell* value, Cell* owner, Cell* word) {
    // Only an object can be told of changes (`modify x 'owned [owner word]`
    // may name anything).
    if (cell::type(owner) != TYPE_OBJECT) fire(ERR_SCRIPT, "invalid-arg", owner);
    collector::RootedCell keep_owner(*owner);
    // An owner taking its own fields walks them even when it owns some
    // already: series set into its fields since then become owned too.
    Node own = object::context(keep_owner.get());
    if (cell::type(value) == TYPE_OBJECT && object::context(value) == own)
        context::context_cell(own)->header &= ~CONTEXT_OWNER;
    bind_tree(value, keep_owner.get(), word);
    Cell* cc = context::context_cell(object::context(keep_owner.get()));
    cc->header |= CONTEXT_OWNER;
}

void unbind(Cell* value_in) {
    Cell value = *value_in;
    if (takes_part(cell::type(&value))) {
        series::buffer_of(part_node(&value))->flags &= ~SERIES_OWNED;
        table().erase(part_node(&value));
    }
    Cell none;
    set_none(&none);
    walk_children(&value, &none, [](const Cell* v, const Cell*) {
        Cell c = *v;
        unbind(&c);
    });
}

Cell* owner_of(Node node) {
    auto it = table().find(node);
    return it == table().end() ? nullptr : &it->second.owner;
}

// The length of a series (units from its buffer's head), -1 for another value.
int64_t length_now(const Cell* v) { return any_series(cell::type(v)) ? series::length_of_buffer(v) : -1; }

bool check(Cell* value, ownership::Event action, const Cell* new_value, int32_t index, int32_t part) {
    Node key = cell::type(value) == TYPE_OBJECT ? object::context(value) : part_node(value);
    auto it = table().find(key);
    if (it == table().end() || it->second.owner.w3 == 0) return false;
    // Copies: the handler may bind or unbind, which changes the table.
    collector::RootedCell owner(it->second.owner);
    collector::RootedCell word(it->second.word);
    collector::RootedCell target(*value);
    collector::RootedCell now;
    if (new_value) *now.get() = *new_value; else set_none(now.get());
    Cell action_word;
    word::load(ownership::event_name(action), &action_word);
    action_word.header = TYPE_WORD;
    // The action has measured the series it changes and the values it
    // adds before telling: a handler told before the change that makes
    // either shorter or longer leaves it positions that no longer hold
    // (`clear target` in the handler of a change/part), so it goes no
    // further.
    bool before = ownership::after(action) != action;
    int64_t target_length = length_now(target.get()), new_length = length_now(now.get());
    object::fire_on_deep_change(owner.get(), word.get(), target.get(), &action_word, now.get(), index, part);
    if (before && (length_now(target.get()) != target_length || length_now(now.get()) != new_length))
        fire(ERR_SCRIPT, "past-end");
    return true;
}

}  // namespace

void init() {
    gc::add_weak({mark_owners, drop_dead});
    ownership::install({check, owner_of, bind, unbind});
}

}  // namespace zel::ownership_table
