// The view engine's routines behind its hottest Zel rules: each answers
// none for a shape it does not take, and the rule decides those.
#pragma once
#include "runtime/cell.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/context_values.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/word.h"

namespace zel::view_routines {

// A symbol interned by the view scripts, in the form words are compared in,
// and the position in an object's words where it was last found (faces
// made from one template keep their words in one order).
struct Sym {
    const char* name;
    uint32_t id = 0;
    uint32_t at = 0;
    uint32_t get() {
        if (!id) id = symbol::resolve(symbol::make(name));
        return id;
    }
};

// Whether a relation of the reactivity table has the face as its source
// (the table holds four values a relation, the source first); true when
// the table is not a block.
bool reacts(const Cell* relations, const Cell* face);
// The index of the context's word, or -1. (The word at the remembered
// position is tried first; an object's words are never added twice in two
// spellings, so a match there is the word.)
inline int32_t word_of(Node ctx, Sym& name) {
    uint32_t id = name.get();
    if (name.at < context::word_count(ctx)) {
        const Cell* w = context::word_entries(ctx) + name.at;
        if (symbol::resolve(word::symbol(w)) == id) return static_cast<int32_t>(word::index(w));
    }
    int32_t i = context::find_word(ctx, id, true);
    if (i >= 0) name.at = static_cast<uint32_t>(i);
    return i;
}
// The object's value cell i, as object::value_at finds it, read in place:
// the routines read a face's fields many times a face.
inline Cell* slot_of(const Cell* obj, uint32_t i) {
    Cell* slot = context::values_cell<false>(object::context(obj), i);
    return slot ? slot : object::value_at(obj, i);
}
// The object field's value, or null when the value is no object or lacks it.
inline const Cell* field_of(const Cell* obj, Sym& name) {
    if (cell::type(obj) != TYPE_OBJECT) return nullptr;
    int32_t i = word_of(object::context(obj), name);
    return i < 0 ? nullptr : slot_of(obj, static_cast<uint32_t>(i));
}
// find-flag?: whether a flags facet (a word, or a block of words and
// lit-words) holds the flag (a resolved symbol).
bool find_flag(const Cell* flags, uint32_t flag);

// The word of the object's field i, bound to it, as an assignment or a
// change handler is given it.
inline Cell field_word(Node ctx, uint32_t i) {
    Cell w = context::word_entries(ctx)[i];
    w.header = TYPE_WORD;
    word::set_context(&w, ctx);
    word::set_index(&w, i);
    return w;
}
// Whether the object has the field.
inline bool has_field(const Cell* obj, Sym& name) {
    return cell::type(obj) == TYPE_OBJECT && word_of(object::context(obj), name) >= 0;
}

void plain_facet_change(Cell* args, int count);
// Whether a call of the function with these values as a word followed by
// them would take at most `count` of them, each evaluated and of a type the
// function takes (so that a call from C++ with them does the same); the
// number it takes in *used when given.
bool takes_plainly(const Cell* fn, const Cell* values, int count, int* used = nullptr);
void run_event_funcs(Cell* args, int count);
void do_safe(Cell* args, int count);
void do_actor(Cell* args, int count);
void handler_rules(Cell* args, int count);
void pass_event(Cell* args, int count);
void awake_event(Cell* args, int count);
void walk_to_focus(Cell* args, int count);
// The face get-focusable finds from the position (or none) into *out;
// false where the walk is the Zel rules' (nothing read changes).
bool walk_focus(const Cell* faces, bool back, Cell* out);
void esc_event(Cell* args, int count);
void field_sync_event(Cell* args, int count);
void reactors_event(Cell* args, int count);
void radio_event(Cell* args, int count);
void enter_event(Cell* args, int count);
void debug_event(Cell* args, int count);
void drag_event(Cell* args, int count);
void tab_event(Cell* args, int count);
void focus_face(Cell* args, int count);
void face_deep_change(Cell* args, int count);
void shown_changes(Cell* args, int count);

}  // namespace zel::view_routines
