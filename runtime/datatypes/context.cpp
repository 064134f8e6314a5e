// Contexts: making them, their word tables, binding words and blocks,
// reading and setting values; the context! datatype (no actions).
#include "runtime/datatypes/context.h"
#include <vector>
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/context_values.h"
#include "runtime/memory/mark.h"
#include "runtime/memory/collector.h"
#include "runtime/memory/cycles.h"
#include "runtime/datatype.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/types.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/lib/hashtable.h"
#include "runtime/runtime.h"
#include "runtime/stack.h"
#include "runtime/words.h"

namespace zel::context {

Node global = 0;
Node global_values = 0;

namespace {

ChangeHandler change_handler = nullptr;

// Points every word entry of a context's table at the context.
void claim_words(Node ctx) {
    uint32_t n = word_count(ctx);
    Cell* w = word_entries(ctx);
    for (uint32_t i = 0; i < n; ++i) word::set_context(&w[i], ctx);
}

// Appends one unset value for a new word of a heap-held context.
void add_value_cell(Node ctx) {
    Cell* cc = context_cell(ctx);
    if (stack_held(cc) || !cc->w2) return;
    series::alloc_tail_cell(cc->w2);
}

// The value cell of index `index` with its context checked: no running
// call, or a slot past the live stack or the values block, is refused.
Cell* value_slot(const Cell* word, Node ctx, uint32_t index, const char* error) {
    Cell* slot = values_cell(ctx, index);
    if (!slot) fire(ERR_SCRIPT, error, word);
    return slot;
}

}  // namespace

uint32_t word_count(Node ctx) {
    SeriesBuffer* b = series::buffer_of(hashtable::record(word_table(ctx))->data);
    return (b->tail - b->head) / sizeof(Cell);
}

Cell* word_entries(Node ctx) { return series::buffer_of(hashtable::record(word_table(ctx))->data)->head_cell(); }

Node make(uint32_t slots, bool stack_values, bool self, const Cell* source, Kind kind) {
    if (slots == 0) slots = 1;
    Node src_table = source ? source->w1 : 0;
    Node ctx = series::alloc_cells(2);
    {
        SeriesBuffer* b = series::buffer_of(ctx);
        b->tail = b->head + 2 * sizeof(Cell);
        Cell* c = b->head_cell();
        cell::set(c, TYPE_CONTEXT | kind << KIND_SHIFT | (stack_values ? FLAG_STACK_VALUES : 0) | (self ? FLAG_SELF : 0));
        set_unset(c + 1);
    }
    Node table = src_table ? hashtable::clone(src_table) : hashtable::make(slots, nullptr, hashtable::KIND_SYMBOL, 0);
    context_cell(ctx)->w1 = table;
    if (src_table) claim_words(ctx);
    if (!stack_values) {
        uint32_t words = word_count(ctx);
        Node values = series::alloc_unset_cells(words > slots ? words : slots);
        SeriesBuffer* vb = series::buffer_of(values);
        vb->tail = vb->head + words * sizeof(Cell);  // one value per word
        context_cell(ctx)->w2 = values;
    }
    return ctx;
}

Node make_from_words(const Cell* spec, bool stack_values, bool self, Kind kind) {
    auto is_arg_word = [](uint32_t t) {
        return t == TYPE_WORD || t == TYPE_LIT_WORD || t == TYPE_GET_WORD || t == TYPE_REFINEMENT;
    };
    Node blk = series::node(spec);
    uint32_t count = 0;
    {
        SeriesBuffer* b = series::buffer_of(blk);
        for (const Cell* c = b->head_cell(); c < b->tail_cell(); ++c)
            if (is_arg_word(cell::type(c))) ++count;
    }
    Node ctx = make(count, stack_values, self, nullptr, kind);
    for (uint32_t i = 0;; ++i) {
        SeriesBuffer* b = series::buffer_of(blk);
        if (b->head + (i + 1) * sizeof(Cell) > b->tail) break;
        Cell w = b->head_cell()[i];
        if (!is_arg_word(cell::type(&w))) continue;
        int32_t index;
        find_or_add_word(ctx, word::symbol(&w), true, &index);
    }
    Cell* cc = context_cell(ctx);
    if (!stack_held(cc)) {
        SeriesBuffer* vb = series::buffer_of(cc->w2);
        uint64_t need = uint64_t{word_count(ctx)} * sizeof(Cell);
        if (vb->head + need <= vb->size) vb->tail = vb->head + static_cast<uint32_t>(need);
    }
    return ctx;
}

Node clone(Cell* owner, Kind kind) {
    Cell src = *context_cell(owner_context(owner));
    Node ctx = make(word_count(owner_context(owner)), stack_held(&src), (src.header & FLAG_SELF) != 0, &src, kind);
    set_owner_context(owner, ctx);
    return ctx;
}

void make_global() {
    global = make(runtime::GLOBAL_SLOTS, false, false, nullptr, KIND_GLOBAL);
    global_values = context_cell(global)->w2;
    memory::watch(global, global_values);
}

namespace {
// The position a symbol was last found at in a context other than the
// global one: objects made from one prototype keep their words
// in its order, so a field read through one face after another finds its
// word where it was last time. A guess is taken only when the entry there
// holds the symbol itself: such a context never holds two words of one
// spelling in any letter case (its words are all added case-insensitively),
// so that entry is the one the table's search would answer, with or
// without `ci`. The global context keeps case variants of its own and is
// left out.
struct FoundAt {
    uint32_t symbol;
    uint32_t position;
};
FoundAt found_at[256];

// By symbol and word count: two kinds of object read one after another
// (a face and its option record) keep their own guesses.
inline FoundAt& found_slot(uint32_t symbol, uint32_t count) {
    return found_at[((symbol ^ (count << 20)) * 2654435761u) >> 24];
}
}  // namespace

int32_t find_word(Node ctx, uint32_t symbol, bool ci) {
    if (ctx == global) {
        int32_t index;
        return hashtable::put_word(word_table(ctx), symbol, ci, 0, &index);
    }
    SeriesBuffer* b = series::buffer_of(hashtable::record(word_table(ctx))->data);
    uint32_t count = (b->tail - b->head) / sizeof(Cell);
    FoundAt& guess = found_slot(symbol, count);
    if (guess.symbol == symbol && guess.position < count) {
        const Cell* entry = b->head_cell() + guess.position;
        if (word::symbol(entry) == symbol) return static_cast<int32_t>(word::index(entry));
    }
    int32_t index, position;
    int32_t found = hashtable::put_word(word_table(ctx), symbol, ci, 0, &index, &position);
    if (found >= 0) guess = {symbol, static_cast<uint32_t>(position)};
    return found;
}

int32_t find_or_add_word(Node ctx, uint32_t symbol, bool ci, int32_t* index) {
    return hashtable::put_word(word_table(ctx), symbol, ci, ctx, index);
}

int32_t add_word(Node ctx, const Cell* word) {
    // (One probe: it answers the word found, or adds it and answers -1.)
    int32_t index;
    if (find_or_add_word(ctx, word::symbol(word), true, &index) >= 0) return index;
    add_value_cell(ctx);
    return index;
}

void add_value(Node ctx, const Cell* word, const Cell* value) {
    Cell v = *value;
    if (find_word(ctx, word::symbol(word), true) >= 0) return;
    int32_t index = add_word(ctx, word);
    Cell w = *word;
    *value_slot(&w, ctx, static_cast<uint32_t>(index), "not-defined") = v;
}

void put_value(Node ctx, const Cell* word, const Cell* value) {
    Cell v = *value;
    Cell w = *word;
    int32_t index = add_word(ctx, &w);
    *value_slot(&w, ctx, static_cast<uint32_t>(index), "not-defined") = v;
}

bool collect_set_words(Node ctx, const Cell* block) {
    Node blk = series::node(block);
    uint32_t before = word_count(ctx);
    uint32_t len = series::buffer_of(blk)->length();
    uint32_t from = series::index(block) > len ? len : series::index(block);
    for (uint32_t i = from; i < series::buffer_of(blk)->length(); ++i) {
        Cell w = series::buffer_of(blk)->head_cell()[i];
        if (cell::type(&w) == TYPE_SET_WORD) add_word(ctx, &w);
    }
    return word_count(ctx) > before;
}

int32_t bind_word(Node ctx, Cell* word) {
    int32_t index = find_word(ctx, word::symbol(word), true);
    if (index < 0) return -1;
    word::set_context(word, ctx);
    word::set_index(word, static_cast<uint32_t>(index));
    return index;
}

namespace {

// How bind finds a word's index in a context of up to 2048 words (a
// function's, an object's): by a table indexed by resolved symbol, filled
// for the walk and cleared after it (nothing bind does evaluates, allocates
// or adds a word), a fraction of the cost of a probe of the context's word
// table. The global context, thousands of words, keeps the probe.
constexpr uint32_t TABLED_CONTEXT = 2048;
struct Lookup {
    Node ctx = 0;
    const Cell* symbols = nullptr;  // the symbol block's cells, to resolve a symbol
    uint32_t* table = nullptr;      // index + 1 by resolved symbol, 0: none

    uint32_t resolve(uint32_t id) const {
        auto alias = static_cast<int32_t>(symbols[id - 1].w1);
        return alias > 0 ? static_cast<uint32_t>(alias) : id;
    }
};

// The table by resolved symbol, kept between binds with every entry 0.
std::vector<uint32_t> symbol_table;
bool symbol_table_busy = false;

// Fills the lookup for ctx; false when ctx is best probed.
bool prepare(Node ctx, Lookup& l) {
    uint32_t n = word_count(ctx);
    if (n > TABLED_CONTEXT || symbol_table_busy) return false;
    if (symbol_table.size() <= symbol::count()) symbol_table.resize(symbol::count() + 1024);
    symbol_table_busy = true;
    l.ctx = ctx;
    l.symbols = series::buffer_of(runtime::symbol_block)->head_cell();
    l.table = symbol_table.data();
    const Cell* words = word_entries(ctx);
    for (uint32_t i = 0; i < n; ++i) l.table[l.resolve(word::symbol(&words[i]))] = word::index(&words[i]) + 1;
    return true;
}

void finish(const Lookup& l) {
    if (!l.table) return;
    uint32_t n = word_count(l.ctx);
    const Cell* words = word_entries(l.ctx);
    for (uint32_t i = 0; i < n; ++i) l.table[l.resolve(word::symbol(&words[i]))] = 0;
    symbol_table_busy = false;
}

void bind_found(const Lookup& l, Cell* word) {
    if (uint32_t found = l.table[l.resolve(word::symbol(word))]) {
        word::set_context(word, l.ctx);
        word::set_index(word, found - 1);
    }
}

void bind_in(Cell* block, Node ctx, bool self, const Lookup* lookup) {
    Node blk = series::node(block);
    if (cycles::find(blk)) return;
    cycles::Guard guard(blk);
    // Binding moves no buffer: the cells are walked where they lie.
    SeriesBuffer* b = series::buffer_of(blk);
    stamp_changed(b);
    Cell* end = b->tail_cell();
    for (Cell* c = b->head_cell() + series::index(block); c < end; ++c) {
        uint32_t t = cell::type(c);
        if (any_block(t)) {
            Cell inner = *c;
            bind_in(&inner, ctx, self, lookup);
        } else if (t == TYPE_WORD && self && word::symbol(c) == words::self) {
            word::set_context(c, ctx);
            word::set_index(c, static_cast<uint32_t>(-1));
        } else if (t >= TYPE_WORD && t <= TYPE_REFINEMENT) {
            if (lookup) bind_found(*lookup, c);
            else bind_word(ctx, c);
        }
    }
}

// The lookup for a walk over ctx, prepared when it can be (`table` set)
// and cleared again when the walk ends, however it ends.
struct PreparedLookup {
    Lookup l;
    explicit PreparedLookup(Node ctx) { prepare(ctx, l); }
    ~PreparedLookup() { finish(l); }
    const Lookup* get() const { return l.table ? &l : nullptr; }
};

}  // namespace

Cell* bind(Cell* block, Node ctx, bool self) {
    PreparedLookup lookup(ctx);
    bind_in(block, ctx, self, lookup.get());
    return block;
}

Cell* bind_copy(const Cell* block, Node ctx) {
    PreparedLookup lookup(ctx);
    if (!lookup.get()) {
        Cell* out = block::clone(block, true, true);
        bind_in(out, ctx, false, nullptr);
        return out;
    }
    // Each word is bound as the copy is made: one walk, not two.
    return block::clone_visiting(
        block, [](Cell* word, const void* l) { bind_found(*static_cast<const Lookup*>(l), word); }, lookup.get());
}

Cell* get_value_in(const Cell* word, Node ctx) {
    int32_t index = static_cast<int32_t>(word::index(word));
    if (index != -1) return value_slot(word, ctx, static_cast<uint32_t>(index), "not-in-context");
    if (word::symbol(word) == words::self && word::context(word)) return owner_cell(word::context(word));
    fire(ERR_SCRIPT, "no-value", word);
}

Cell* set_in(Cell* word, const Cell* value, Node ctx, bool fire_events) {
    Cell v = *value;
    int32_t index = static_cast<int32_t>(word::index(word));
    if (index == -1) {
        // The binding found or made here is kept by the word, context and all.
        index = find_word(ctx, word::symbol(word), false);
        if (index == -1) index = add_word(ctx, word);
        word::set_context(word, ctx);
        word::set_index(word, static_cast<uint32_t>(index));
    }
    Cell w = *word;
    Cell* slot = value_slot(&w, ctx, static_cast<uint32_t>(index), "not-defined");
    if (sets_in_place(ctx)) {
        *slot = v;
        return slot;
    }
    word_entries(ctx)[index].header |= WORD_SET_MARK;
    Cell owner = *owner_cell(ctx);
    if (!fire_events || !change_handler || cell::type(&owner) != TYPE_OBJECT || !object::reports_changes(&owner)) {
        *slot = v;
        return slot;
    }
    Cell* saved_top = stack::top;
    Cell* old = stack::push(slot);
    *slot = v;
    collector::RootedCell keep_owner(owner);
    change_handler(keep_owner.get(), &w, old, slot);
    stack::top = saved_top;
    return value_slot(&w, ctx, static_cast<uint32_t>(index), "not-defined");
}

void set_integer(Node ctx, Cell* word, int32_t value) {
    if (static_cast<int32_t>(word::index(word)) == -1)
        word::set_index(word, static_cast<uint32_t>(find_word(ctx, word::symbol(word), false)));
    Cell w = *word;
    if (static_cast<int32_t>(word::index(&w)) == -1) fire(ERR_SCRIPT, "no-value", &w);
    set_integer(value_slot(&w, ctx, word::index(&w), "not-defined"), value);
}

Cell* get_in_symbol(uint32_t symbol, Node ctx) {
    if (stack_held(context_cell(ctx))) ctx = global;
    Cell w{TYPE_WORD, ctx, symbol, static_cast<uint32_t>(-1)};
    int32_t index = find_word(ctx, symbol, true);
    if (index < 0) fire(ERR_SCRIPT, "no-value", &w);
    return value_slot(&w, ctx, static_cast<uint32_t>(index), "not-in-context");
}

Cell* get_global_value(uint32_t symbol) { return get_in_symbol(symbol, global); }

void get_global(uint32_t symbol, Cell* target) {
    int32_t index = find_word(global, symbol, false);
    if (index < 0) {
        Cell w;
        word::make_global(symbol, &w);
        index = static_cast<int32_t>(word::index(&w));
    }
    Cell w{TYPE_WORD, global, symbol, static_cast<uint32_t>(index)};
    *target = *value_slot(&w, global, static_cast<uint32_t>(index), "not-in-context");
}

Cell* add_global_word(uint32_t symbol, bool ci, bool variant_copy, Cell* out) {
    int32_t index, position;
    int32_t found = hashtable::put_word(word_table(global), symbol, ci, global, &index, &position);
    Cell entry = word_entries(global)[position];
    if (found != -1) {
        if (ci && variant_copy && word::symbol(&entry) != symbol) {
            // A case variant keeps its own spelling and shares the index.
            word::set_symbol(&entry, symbol);
            word::save_in_root(&entry);
        }
        *out = entry;
        return out;
    }
    if (symbol::get_alias(symbol) > 0) {
        int32_t canonical = find_word(global, symbol, true);
        word::set_index(&word_entries(global)[position], static_cast<uint32_t>(canonical));
        word::set_index(&entry, static_cast<uint32_t>(canonical));
    }
    add_value_cell(global);
    *out = entry;
    return out;
}

void set_change_handler(ChangeHandler h) { change_handler = h; }

void mark(const Cell* value) {
    gc::mark_table(value->w1);
    if (!stack_held(value)) gc::mark_block(value->w2);
}

void init() {
    datatypes::register_default(TYPE_CONTEXT);
}

}  // namespace zel::context
