// event!: make from a spec block, the fields (paths and pick), form and
// mold ("event"), and comparison (any two events are equal, none ordered).
#include "runtime/datatypes/event.h"
#include "runtime/actions.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/char.h"
#include "runtime/datatypes/emit.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/none.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/row.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/memory/gc.h"
#include "runtime/memory/mark.h"
#include "runtime/stack.h"
#include "runtime/words.h"

namespace zel::event {

namespace {

// By type code, 1-38.
constexpr const char* TYPE_NAMES[TYPE_COUNT + 1] = {
    nullptr, "down", "up", "mid-down", "mid-up", "alt-down", "alt-up", "aux-down", "aux-up", "click",
    "dbl-click", "wheel", "over", "key", "key-down", "key-up", "ime", "focus", "unfocus", "enter", "zoom",
    "pan", "rotate", "two-tap", "press-tap", "select", "change", "menu", "close", "move", "resize", "moving",
    "resizing", "time", "drawing", "scroll", "minimize", "maximize", "restore",
};

// Makes event! values and answers their fields. Word 1 holds the type code and word 3 the flag
// bits, with the key in its low 16 bits for a script-made event. A script-made event keeps face,
// window, offset and picked in a four-slot block in word 2, while for other events these and the
// key come from the installed backend function. Paths and picks turn a word into a field number
// with field_of_word and share get_field. Type and flag names are compared as symbols, so
// intern_names must run before either table is used.
struct Flag {
    const char* name;
    uint32_t bit;
};
// In the order the flags block lists them; `command` is never listed.
constexpr Flag FLAGS[] = {
    {"away", 0x04000000u},  {"down", 0x02000000u},    {"mid-down", 0x01000000u}, {"alt-down", 0x00800000u},
    {"aux-down", 0x00400000u}, {"control", 0x10000000u}, {"shift", 0x20000000u},  {"alt", 0x40000000u},
    {"command", 0x80000000u},
};
// One less than the table holds, so `command` has to stay its last entry.
constexpr int LISTED_FLAGS = 8;

// Symbols interned at first use rather than at every start.
uint32_t type_symbols[TYPE_COUNT + 1];
uint32_t flag_symbols[std::size(FLAGS)];

void intern_names() {
    // Entry 1 doubles as the sign that both tables are filled; entry 0 stays unused because type
    // codes start at 1.
    if (type_symbols[1]) return;
    for (int i = 1; i <= TYPE_COUNT; ++i) type_symbols[i] = symbol::resolve(symbol::make(TYPE_NAMES[i]));
    for (size_t i = 0; i < std::size(FLAGS); ++i) flag_symbols[i] = symbol::resolve(symbol::make(FLAGS[i].name));
}

uint32_t resolved(const Cell* word) { return symbol::resolve(word::symbol(word)); }

// The one flags block every read of `flags` answers, made at the first read.
Cell flags_block;

void mark_flags_block() {
    // Until the first read of `flags` the cell holds no block and there is nothing to mark.
    if (cell::type(&flags_block) == TYPE_BLOCK) gc::mark_block(series::node(&flags_block));
}

BackendField backend_field = nullptr;

// Face, window, offset and picked of a script-made event: the data series'
// cell, or what stands for it when there is none.
Cell* push_data(const Cell* e, int field) {
    Node data = e->w2;
    // Without a data block the answers are the defaults that make would store: 0x0 for offset, 0
    // for picked and none for face and window.
    if (!data) {
        if (field == F_OFFSET) return pair::push(0, 0);
        if (field == F_PICKED) return integer::push(0);
        return none::push();
    }
    Cell blk;
    set_series(&blk, TYPE_BLOCK, data);
    // The slot order must match the order in which make fills its data array.
    int slot = field == F_FACE ? 0 : field == F_WINDOW ? 1 : field == F_OFFSET ? 2 : 3;
    return stack::push(block::rs_abs_at(&blk, static_cast<uint32_t>(slot)));
}

// The shared block is emptied and refilled on each read, so a block kept from an earlier read
// shows the latest event's flags. The words follow the table and not the event: shift with down,
// 0x22000000, lists `down` first.
Cell* push_flags(uint32_t bits) {
    if (cell::type(&flags_block) != TYPE_BLOCK) block::make_at(&flags_block, LISTED_FLAGS);
    block::rs_clear(&flags_block);
    for (int i = 0; i < LISTED_FLAGS; ++i)
        if (bits & FLAGS[i].bit) word::make_in(flag_symbols[i], &flags_block);
    return block::push(&flags_block);
}

// Indexed by field number less F_AWAY_Q, so the order must follow the query words in
// field_of_word.
constexpr uint32_t QUERY_BITS[] = {
    0x04000000u, 0x02000000u, 0x01000000u, 0x00800000u, 0x00400000u, 0x10000000u, 0x20000000u,
};

// A word bound to a context stands for its value, when it has one.
Cell value_of(const Cell* v) {
    uint32_t t = cell::type(v);
    if ((t != TYPE_WORD && t != TYPE_GET_WORD) || !word::context(v)) return *v;
    // The value is copied out before the pop releases its stack slot.
    Cell got = *word::get_any(v);
    stack::pop(1);
    // An unset word stands for itself, so a bare name can still be given as a value.
    return cell::type(&got) == TYPE_UNSET ? *v : got;
}

Cell* make(Cell* proto, Cell* spec, uint32_t) {
    intern_names();
    Cell e;
    cell::set(&e, TYPE_EVENT | SCRIPT_MADE);
    Cell data[4];
    // Defaults for face, window, offset and picked, in slot order.
    set_none(&data[0]);
    set_none(&data[1]);
    pair::make_in(&data[2], 0, 0);
    set_integer(&data[3], 0);
    bool has_data = false;
    if (cell::type(spec) == TYPE_BLOCK) {
        uint32_t head = series::index(spec);
        uint32_t n = static_cast<uint32_t>(block::rs_length_q(spec));
        // Comparing i + 1 leaves out a last set-word without a value and copes with an empty
        // block, where n - 1 would wrap around.
        for (uint32_t i = 0; i + 1 < n; ++i) {
            Cell key = *block::rs_abs_at(spec, head + i);
            // Stray values are stepped over one at a time until the next set-word.
            if (cell::type(&key) != TYPE_SET_WORD) continue;
            Cell raw = *block::rs_abs_at(spec, head + i + 1);
            Cell v = value_of(&raw);
            // The value is consumed before its type is checked, so a value of the wrong type, or
            // one under an unknown name, is skipped with its key.
            ++i;
            uint32_t k = resolved(&key), vt = cell::type(&v);
            if (k == words::type) {
                // A word that names no event type raises an error here, while a value that is not
                // a word leaves the type code at 0.
                if (vt == TYPE_WORD || vt == TYPE_LIT_WORD) type_from_word(&e, &v);
            } else if (k == words::key) {
                if (vt == TYPE_CHAR) e.w3 |= char_::code_point(&v) & 0xFFFFu;
            } else if (k == words::flags) {
                if (vt != TYPE_BLOCK) continue;
                uint32_t fh = series::index(&v), fn = static_cast<uint32_t>(block::rs_length_q(&v));
                for (uint32_t j = 0; j < fn; ++j) {
                    const Cell* f = block::rs_abs_at(&v, fh + j);
                    // flag_bit gives 0 for an unknown word, so such words are ignored. The flag
                    // bits lie above the 16 bits of the key.
                    if (cell::type(f) == TYPE_WORD) e.w3 |= flag_bit(f);
                }
            } else if (k == words::face || k == words::window) {
                if (vt == TYPE_OBJECT) data[k == words::face ? 0 : 1] = v, has_data = true;
            } else if (k == words::offset) {
                if (vt == TYPE_PAIR || vt == TYPE_POINT2D) data[2] = v, has_data = true;
            } else if (k == words::picked) {
                if (vt == TYPE_INTEGER) data[3] = v, has_data = true;
            }
        }
    }
    // One given field is enough to store all four, with defaults in the rest, so push_data can
    // rely on fixed slots. With none given, word 2 stays 0.
    if (has_data) {
        Cell blk;
        block::make_at(&blk, 4);
        for (const Cell& d : data) block::append_copy(&blk, &d);
        e.w2 = series::node(&blk);
    }
    *proto = e;
    return proto;
}

int32_t form(Cell*, Cell* buffer, Cell*, int32_t part) { return emit::literal(buffer, "event", part); }

int32_t mold(Cell*, Cell* buffer, bool, bool, bool, Cell*, int32_t part, int32_t) {
    return emit::literal(buffer, "event", part);
}

// Equal to any event, never ordered.
int32_t compare(Cell*, Cell* other, int32_t op) {
    // Equality, sorting and finding answer 0 against another event; the ordering operators and
    // other types are not comparable.
    if (cell::type(other) != TYPE_EVENT) return NOT_COMPARABLE;
    switch (op) {
        case COMP_EQUAL: case COMP_NOT_EQUAL: case COMP_STRICT_EQUAL: case COMP_SORT: case COMP_CASE_SORT:
        case COMP_SAME: case COMP_FIND: return 0;
        default: return NOT_COMPARABLE;
    }
}

Cell* pick(Cell* value, int32_t, Cell* index_cell) {
    int n = 0;
    uint32_t t = cell::type(index_cell);
    // Passing the event makes an unknown word raise its own error inside field_of_word.
    if (word::any_word_q(t)) n = field_of_word(index_cell, value);
    else if (t == TYPE_INTEGER) n = integer::get(index_cell);
    else fire(ERR_SCRIPT, "out-of-range", index_cell);
    // get_field does not check its number, and one outside the fields would index QUERY_BITS out
    // of bounds.
    if (n < 1 || n > FIELD_COUNT) fire(ERR_SCRIPT, "out-of-range", index_cell);
    return get_field(value, n);
}

Cell* eval_path(Cell* parent, Cell* element, Cell* value, Cell* path, Cell*, Cell*, int32_t, bool, bool, bool,
                bool) {
    // No event is passed, so an unknown word comes back as -1 and the error below can show the
    // whole path. Integers are -1 as well: unlike pick, a path takes words only.
    int n = word::any_word_q(cell::type(element)) ? field_of_word(element, nullptr) : -1;
    if (!value) {
        if (n < 0) fire(ERR_SCRIPT, "invalid-path", path, element);
        return get_field(parent, n);
    }
    // `type` is the one field that can be written, and only with a word.
    if (n != F_TYPE) fire(ERR_SCRIPT, "bad-path-set", path, element);
    if (cell::type(value) != TYPE_WORD) fire(ERR_SCRIPT, "bad-path-set", path, value);
    type_from_word(parent, value);
    return value;
}

void mark(const Cell* v) {
    // Word 2 is known to be a block node only when the event is script-made, so it is left alone
    // otherwise.
    if (script_made(v) && v->w2) gc::mark_block(v->w2);
}

}  // namespace

int field_of_word(const Cell* word, const Cell* value) {
    // The position plus 1 is the field number, so the order here must match the field constants:
    // `type` is 1 and `face` is 2.
    static const uint32_t* const FIELDS[FIELD_COUNT] = {
        &words::type,       &words::face,       &words::window,     &words::offset,  &words::key,
        &words::picked,     &words::flags,      &words::away_q,     &words::down_q,  &words::mid_down_q,
        &words::alt_down_q, &words::aux_down_q, &words::ctrl_q,     &words::shift_q, &words::orientation,
    };
    uint32_t s = resolved(word);
    for (int i = 0; i < FIELD_COUNT; ++i)
        if (symbol::resolve(*FIELDS[i]) == s) return i + 1;
    if (value && cell::type(value) == TYPE_EVENT) fire(ERR_SCRIPT, "cannot-use", word, value);
    return -1;
}

Cell* get_field(const Cell* e, int n) {
    // Script-made events are answered here for the five fields that would otherwise go to the
    // backend; their remaining fields share the code below.
    if (script_made(e)) {
        switch (n) {
            case F_FACE: case F_WINDOW: case F_OFFSET: case F_PICKED: return push_data(e, n);
            case F_KEY: return (e->w3 & 0xFFFFu) ? char_::push(e->w3 & 0xFFFFu) : none::push();
            default: break;
        }
    }
    switch (n) {
        case F_TYPE: return get_type(e);
        // push_flags uses the symbol table without filling it, so the names are interned first.
        case F_FLAGS: intern_names(); return push_flags(e->w3);
        case F_ORIENTATION: return none::push();
        case F_FACE: case F_WINDOW: case F_OFFSET: case F_KEY: case F_PICKED:
            return backend_field ? backend_field(e, n) : none::push();
        // The away to shift queries are left, each testing one bit of word 3.
        default: return logic::push((e->w3 & QUERY_BITS[n - F_AWAY_Q]) != 0);
    }
}

uint32_t flag_bit(const Cell* word) {
    intern_names();
    uint32_t s = resolved(word);
    for (size_t i = 0; i < std::size(FLAGS); ++i)
        if (flag_symbols[i] == s) return FLAGS[i].bit;
    return 0;
}

// Code 0 (a script-made event that was given no type) has no word: none.
Cell* get_type(const Cell* e) {
    if (e->w1 < 1 || e->w1 > TYPE_COUNT) return none::push();
    intern_names();
    return word::push_global(type_symbols[e->w1]);
}

void type_from_word(Cell* e, const Cell* word) {
    intern_names();
    uint32_t s = resolved(word);
    for (int i = 1; i <= TYPE_COUNT; ++i)
        if (type_symbols[i] == s) {
            e->w1 = static_cast<uint32_t>(i);
            return;
        }
    fire(ERR_SCRIPT, "not-event-type", word);
}

Cell* push_cell(const Cell* e) { return stack::push(e); }

void set_backend_field(BackendField fn) { backend_field = fn; }

void init() {
    // The flags block is held by a static cell, so it needs this marker to survive a collection.
    gc::add_marker(mark_flags_block);
    datatypes::empty_row()
        .set<ACT_MAKE>(make)
        .set<ACT_FORM>(form)
        .set<ACT_MOLD>(mold)
        .set<ACT_EVAL_PATH>(eval_path)
        .set<ACT_COMPARE>(compare)
        .set<ACT_PICK>(pick)
        .register_as(TYPE_EVENT, 0, "event!", {mark, datatype::NOTHING_TO_FREE});
}

}  // namespace zel::event
