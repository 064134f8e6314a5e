// The commonest facet change in one call: a plain value (no series, no
// object, no image) replacing another on a face no text rule, selection or
// reaction looks at. The face's on-change rule in Zel takes every other.
#include "view/fast_paths.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/word.h"
#include "runtime/memory/ownership.h"
#include "runtime/natives/natives_support.h"

namespace zel::view_routines {

namespace {

// A symbol interned by the view scripts, in the form words are compared in.
struct Sym {
    const char* name;
    uint32_t id = 0;
    uint32_t get() {
        if (!id) id = symbol::resolve(symbol::make(name));
        return id;
    }
};

Sym s_view{"view"}, s_reactivity{"reactivity"}, s_relations{"relations"}, s_debug{"debug?"},
    s_auto_sync{"auto-sync?"}, s_state{"state"}, s_extra{"extra"}, s_offset{"offset"}, s_size{"size"},
    s_type{"type"}, s_text{"text"}, s_data{"data"}, s_field{"field"}, s_selected{"selected"},
    s_rich_text{"rich-text"};

uint32_t word_id(const Cell* w) { return symbol::resolve(word::symbol(w)); }

// Values whose change moves no ownership and starts no rule of their own.
bool plain(const Cell* v) {
    switch (cell::type(v)) {
        case TYPE_NONE: case TYPE_LOGIC: case TYPE_INTEGER: case TYPE_FLOAT: case TYPE_PERCENT:
        case TYPE_PAIR: case TYPE_POINT2D: case TYPE_POINT3D: case TYPE_TUPLE: case TYPE_CHAR:
        case TYPE_WORD: case TYPE_LIT_WORD: case TYPE_TIME: case TYPE_MONEY: case TYPE_DATE:
            return true;
        default:
            return false;
    }
}

// The object field's value, or null when the object lacks it.
const Cell* field_of(const Cell* obj, Sym& name) {
    if (cell::type(obj) != TYPE_OBJECT) return nullptr;
    return object::field(obj, name.get());
}

// Whether a relation of the reactivity table has the face as its source
// (the table holds four values a relation, the source first).
bool reacts(const Cell* relations, const Cell* face) {
    if (cell::type(relations) != TYPE_BLOCK) return true;
    uint32_t head = series::index(relations);
    int32_t n = block::rs_length_q(relations);
    Node ctx = object::context(face);
    for (int32_t i = 0; i < n; i += 4) {
        const Cell* c = block::rs_abs_at(relations, head + static_cast<uint32_t>(i));
        if (cell::type(c) == TYPE_OBJECT && object::context(c) == ctx) return true;
    }
    return false;
}

enum Outcome { NOT_TAKEN, DONE, SHOW };

Outcome plain_change(const Cell* face, const Cell* word, const Cell* old_v, const Cell* new_v, const Cell* sys) {
    const Cell* view = field_of(sys, s_view);
    const Cell* debug = view ? field_of(view, s_debug) : nullptr;
    if (!debug || natives::truthy(debug)) return NOT_TAKEN;
    uint32_t w = word_id(word);
    if (w == s_state.get() || w == s_extra.get()) return DONE;
    if (!plain(old_v) || !plain(new_v)) return NOT_TAKEN;
    if (w == s_offset.get() || w == s_size.get()) {
        uint32_t to = cell::type(old_v), tn = cell::type(new_v);
        if (to == TYPE_NONE && tn == TYPE_NONE) return DONE;
        if (to == TYPE_PAIR && tn == TYPE_PAIR) {
            if (pair::x(old_v) == pair::x(new_v) && pair::y(old_v) == pair::y(new_v)) return DONE;
        } else if (to != TYPE_NONE && tn != TYPE_NONE) {
            return NOT_TAKEN;  // (what `=` makes of mixed coordinates is the rule's)
        }
    }
    if (w == s_selected.get()) return NOT_TAKEN;
    const Cell* type = field_of(face, s_type);
    if (!type) return NOT_TAKEN;
    uint32_t kind = cell::type(type) == TYPE_WORD ? word_id(type) : 0;
    if ((kind == s_field.get() || kind == s_text.get()) && (w == s_text.get() || w == s_data.get()))
        return NOT_TAKEN;
    const Cell* reactivity = field_of(sys, s_reactivity);
    const Cell* relations = reactivity ? field_of(reactivity, s_relations) : nullptr;
    if (!relations || reacts(relations, face)) return NOT_TAKEN;
    const Cell* state = field_of(face, s_state);
    if (!state) return NOT_TAKEN;
    if (cell::type(state) != TYPE_BLOCK) return kind == s_rich_text.get() ? NOT_TAKEN : DONE;
    if (ownership::owned(state) || block::rs_length_q(state) < 2) return NOT_TAKEN;
    uint32_t head = series::index(state);
    Cell* mask = block::rs_abs_at(state, head + 1);
    int32_t at = context::find_word(object::context(face), w, true);
    if (cell::type(mask) != TYPE_INTEGER || at < 0 || at > 31) return NOT_TAKEN;
    uint32_t line = mask->header & FLAG_NEW_LINE;
    set_integer(mask, cell::get_int(mask) | static_cast<int32_t>(1u << at));
    mask->header |= line;
    const Cell* sync = field_of(view, s_auto_sync);
    bool shown = cell::type(block::rs_abs_at(state, head)) == TYPE_HANDLE;
    return shown && sync && natives::truthy(sync) ? SHOW : DONE;
}

}  // namespace

// plain-facet-change face word old new system: none when the change is not
// a plain one (the rule decides), else whether the face is to be shown now
// (its changed-facets bit is set).
void plain_facet_change(Cell* args, int) {
    Outcome o = plain_change(&args[0], &args[1], &args[2], &args[3], &args[4]);
    if (o == NOT_TAKEN) set_none(&args[0]);
    else set_logic(&args[0], o == SHOW);
}

}  // namespace zel::view_routines
