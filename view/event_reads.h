// Reading events and faces as the built-in event functions' rules read
// them, for the routines that stand in for those rules. A read the rule
// would make differently (a facet missing, a value of an unusual type)
// throws GiveUp, and the routine hands the whole call to the rule.
#pragma once
#include "view/fast_paths.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/char.h"
#include "runtime/datatypes/event.h"
#include "runtime/datatypes/series.h"
#include "runtime/stack.h"

namespace zel::view_routines {

struct GiveUp {};

// The resolved symbol of the event's type word; 0 for none.
inline uint32_t event_type(const Cell* e) {
    const Cell* t = event::get_type(e);
    uint32_t id = cell::type(t) == TYPE_WORD ? symbol::resolve(word::symbol(t)) : 0;
    stack::pop(1);
    return id;
}

// The event's key as `event/key = #"..."` compares it: the code point of a
// character, -1 for none or a word (equal to no character); GiveUp for
// anything else.
inline int32_t event_key(const Cell* e) {
    const Cell* k = event::get_field(e, event::F_KEY);
    uint32_t t = cell::type(k);
    int32_t code = t == TYPE_CHAR ? static_cast<int32_t>(char_::code_point(k)) : -1;
    stack::pop(1);
    if (t != TYPE_CHAR && t != TYPE_NONE && t != TYPE_WORD) throw GiveUp{};
    return code;
}

// Whether the event's flags hold the flag (`find event/flags 'name`).
inline bool event_flag(const Cell* e, uint32_t bit) { return (e->w3 & bit) != 0; }

// A face's facet as `face/name` reads it.
inline const Cell* facet(const Cell* face, Sym& name) {
    const Cell* v = field_of(face, name);
    if (!v) throw GiveUp{};
    return v;
}

// `value = 'name` for a word or none.
inline bool is_word(const Cell* v, Sym& name) {
    uint32_t t = cell::type(v);
    if (t == TYPE_NONE) return false;
    if (t != TYPE_WORD) throw GiveUp{};
    return symbol::resolve(word::symbol(v)) == name.get();
}

// `select block 'name` finds nothing: no word of any kind spelled so from
// the block's position (where one is, the rule selects).
inline bool selects_nothing(const Cell* blk, Sym& name) {
    uint32_t head = series::index(blk);
    int32_t n = block::rs_length_q(blk);
    for (int32_t i = 0; i < n; ++i) {
        const Cell* c = block::rs_abs_at(blk, head + static_cast<uint32_t>(i));
        if (word::any_word_q(cell::type(c)) && symbol::resolve(word::symbol(c)) == name.get()) return false;
    }
    return true;
}

// find-in-parent face: the face's position in its parent's pane into *at,
// or false for none.
bool face_position(const Cell* face, Cell* at);

}  // namespace zel::view_routines
