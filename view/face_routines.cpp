// The commonest facet changes in one call: a plain value (no series, no
// object, no image) replacing another on a face no text rule, selection or
// reaction looks at, a field's text set to a whole number or emptied, and
// the selection of a face that is no list (a window's focused face: the
// object moves its ownership to the face).
// A shown face with no children is then updated as show would update it.
// The face's on-change rule in Zel takes every other change.
#include "view/fast_paths.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/word.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/memory/ownership.h"
#include "runtime/natives/natives_support.h"

namespace zel::view_routines {

namespace {

Sym s_view{"view"}, s_reactivity{"reactivity"}, s_relations{"relations"}, s_debug{"debug?"},
    s_auto_sync{"auto-sync?"}, s_state{"state"}, s_extra{"extra"}, s_offset{"offset"}, s_size{"size"},
    s_type{"type"}, s_text{"text"}, s_data{"data"}, s_field{"field"}, s_selected{"selected"},
    s_rich_text{"rich-text"}, s_options{"options"}, s_pane{"pane"}, s_window{"window"},
    s_platform{"platform"}, s_update_view{"update-view"}, s_drop_list{"drop-list"}, s_drop_down{"drop-down"},
    s_text_list{"text-list"}, s_area{"area"};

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

}  // namespace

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

namespace {

bool plain_or_object(const Cell* v) { return plain(v) || cell::type(v) == TYPE_OBJECT; }

// The data a field's text loads as when the text is empty (none) or a whole
// number of at most nine digits with an optional minus; false for any
// other text (the rule scans and loads those).
bool number_text(const Cell* text, Cell* out) {
    int32_t n = string::rs_length_q(text);
    uint32_t at = series::index(text);
    if (n == 0) {
        set_none(out);
        return true;
    }
    int32_t i = string::get_char_at(text, at) == '-' ? 1 : 0;
    if (n - i < 1 || n - i > 9) return false;
    int32_t value = 0;
    for (; i < n; ++i) {
        uint32_t c = string::get_char_at(text, at + static_cast<uint32_t>(i));
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<int32_t>(c - '0');
    }
    set_integer(out, string::get_char_at(text, at) == '-' ? -value : value);
    return true;
}

enum Outcome { NOT_TAKEN, DONE, SHOW };

struct Change {
    const Cell* face;
    const Cell* word;
    const Cell* old_v;
    const Cell* new_v;
    const Cell* sys;
    bool text = false;  // a field's text: data to set and ownership to move
    bool objects = false;  // an object comes or goes: ownership to move
    Cell data{};
};

// Whether the change is one taken here (nothing done yet).
bool takes(Change& c) {
    uint32_t w = word_id(c.word);
    const Cell* type = field_of(c.face, s_type);
    if (!type) return false;
    uint32_t kind = cell::type(type) == TYPE_WORD ? word_id(type) : 0;
    bool text_face = kind == s_field.get() || kind == s_text.get();
    if (text_face && w == s_text.get() && cell::type(c.new_v) == TYPE_STRING &&
        (plain(c.old_v) || cell::type(c.old_v) == TYPE_STRING)) {
        const Cell* options = field_of(c.face, s_options);
        if (!options || cell::type(options) != TYPE_NONE || !number_text(c.new_v, &c.data)) return false;
        c.text = true;
    } else if (w == s_selected.get()) {
        // (The list faces' selection picks their text from their data.)
        if (kind == s_drop_list.get() || kind == s_drop_down.get() || kind == s_text_list.get() ||
            kind == s_field.get() || kind == s_area.get())
            return false;
        if (!plain_or_object(c.old_v) || !plain_or_object(c.new_v)) return false;
        c.objects = cell::type(c.old_v) == TYPE_OBJECT || cell::type(c.new_v) == TYPE_OBJECT;
    } else {
        if (!plain(c.old_v) || !plain(c.new_v)) return false;
        if (text_face && (w == s_text.get() || w == s_data.get())) return false;
    }
    const Cell* reactivity = field_of(c.sys, s_reactivity);
    const Cell* relations = reactivity ? field_of(reactivity, s_relations) : nullptr;
    if (!relations || reacts(relations, c.face)) return false;
    const Cell* state = field_of(c.face, s_state);
    if (!state) return false;
    if (cell::type(state) != TYPE_BLOCK) return kind != s_rich_text.get();
    if (ownership::owned(state) || block::rs_length_q(state) < 2) return false;
    const Cell* mask = block::rs_abs_at(state, series::index(state) + 1);
    int32_t at = context::find_word(object::context(c.face), w, true);
    return cell::type(mask) == TYPE_INTEGER && at >= 0 && at <= 31;
}

Outcome plain_change(Change& c) {
    // (The trace print comes before anything else.)
    const Cell* view = field_of(c.sys, s_view);
    const Cell* debug = view ? field_of(view, s_debug) : nullptr;
    if (!debug || natives::truthy(debug)) return NOT_TAKEN;
    uint32_t w = word_id(c.word);
    if (w == s_state.get() || w == s_extra.get()) return DONE;
    if (w == s_offset.get() || w == s_size.get()) {
        uint32_t to = cell::type(c.old_v), tn = cell::type(c.new_v);
        if (to == TYPE_NONE && tn == TYPE_NONE) return DONE;
        if (to == TYPE_PAIR && tn == TYPE_PAIR) {
            if (pair::x(c.old_v) == pair::x(c.new_v) && pair::y(c.old_v) == pair::y(c.new_v)) return DONE;
        } else if (to != TYPE_NONE && tn != TYPE_NONE) {
            return NOT_TAKEN;  // (what `=` makes of mixed coordinates is the rule's)
        }
    }
    if (!takes(c)) return NOT_TAKEN;
    if (c.text) {
        // The old text leaves the face, the new one is the face's alone.
        Cell old_text = *c.old_v, new_text = *c.new_v, face = *c.face, word = *c.word;
        if (cell::type(&old_text) == TYPE_STRING) ownership::unbind(&old_text);
        ownership::unbind(&new_text);
        ownership::bind(&new_text, &face, &word);
        *object::field(c.face, s_data.get()) = c.data;
        view = field_of(c.sys, s_view);  // (the binding may have moved it)
    } else if (c.objects) {
        // The old object leaves the face; the new one is the face's alone.
        Cell old_v = *c.old_v, new_v = *c.new_v, face = *c.face, word = *c.word;
        if (cell::type(&old_v) == TYPE_OBJECT) ownership::unbind(&old_v);
        if (cell::type(&new_v) == TYPE_OBJECT) {
            ownership::unbind(&new_v);
            ownership::bind(&new_v, &face, &word);
        }
        view = field_of(c.sys, s_view);
    }
    Cell state = *field_of(c.face, s_state);
    if (cell::type(&state) != TYPE_BLOCK) return DONE;
    uint32_t head = series::index(&state);
    Cell* mask = block::rs_abs_at(&state, head + 1);
    int32_t at = context::find_word(object::context(c.face), w, true);
    uint32_t line = mask->header & FLAG_NEW_LINE;
    set_integer(mask, cell::get_int(mask) | static_cast<int32_t>(1u << at));
    mask->header |= line;
    const Cell* sync = field_of(view, s_auto_sync);
    bool shown = cell::type(block::rs_abs_at(&state, head)) == TYPE_HANDLE;
    return shown && sync && natives::truthy(sync) ? SHOW : DONE;
}

// The update show makes of a shown face with no children and no held-back
// changes that is not a window: one update-view of the face alone. Null
// when show must decide.
const Cell* leaf_update(const Cell* face, const Cell* sys) {
    const Cell* type = field_of(face, s_type);
    if (!type || (cell::type(type) == TYPE_WORD && word_id(type) == s_window.get())) return nullptr;
    const Cell* pane = field_of(face, s_pane);
    if (!pane || cell::type(pane) == TYPE_BLOCK) return nullptr;
    const Cell* state = field_of(face, s_state);
    if (!state || cell::type(state) != TYPE_BLOCK || block::rs_length_q(state) < 3) return nullptr;
    const Cell* pending = block::rs_abs_at(state, series::index(state) + 2);
    if (cell::type(pending) != TYPE_NONE && !(cell::type(pending) == TYPE_BLOCK && block::rs_length_q(pending) == 0))
        return nullptr;
    const Cell* view = field_of(sys, s_view);
    const Cell* platform = view ? field_of(view, s_platform) : nullptr;
    const Cell* update = platform ? field_of(platform, s_update_view) : nullptr;
    if (!update || cell::type(update) != TYPE_FUNCTION || !takes_plainly(update, face, 1)) return nullptr;
    return update;
}

}  // namespace

// plain-facet-change face word old new system: none when the change is not
// one taken here (the rule decides), else whether the face is still to be
// shown (its changed-facets bit is set; a leaf is updated here).
void plain_facet_change(Cell* args, int) {
    Change c{&args[0], &args[1], &args[2], &args[3], &args[4]};
    Outcome o = plain_change(c);
    if (o == SHOW) {
        if (const Cell* update = leaf_update(&args[0], &args[4])) {
            Cell fn = *update;
            static const uint32_t name = symbol::make("update-view");
            interpreter::call_with(&fn, &args[0], 1, name, 0);
            o = DONE;
        }
    }
    if (o == NOT_TAKEN) set_none(&args[0]);
    else set_logic(&args[0], o == SHOW);
}

}  // namespace zel::view_routines
