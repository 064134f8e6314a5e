// The walk to the next or previous face that can take the focus, in C++.
// The walk only reads faces, so where it meets a face it cannot read as
// the Zel rules do (a facet missing or of an unusual type, a pane holding
// another value, a walk that goes on and on) it gives up and the rules,
// focus-after and focus-before, walk again from the start.
#include "view/event_reads.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/word.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/memory/guards.h"

namespace zel::view_routines {

namespace {

Sym f_flags{"flags"}, f_visible{"visible?"}, f_enabled{"enabled?"}, f_type{"type"}, f_pane{"pane"},
    f_parent{"parent"}, f_selected{"selected"}, w_focusable{"focusable"}, w_tab_panel{"tab-panel"},
    w_window{"window"};

// A walk longer than this is left to the rules (which a halt can stop).
constexpr int STEP_LIMIT = 1 << 20;

// Reading faces as the rules read them; anything else gives up.
struct Walk {
    int steps = 0;

    void step() {
        if (++steps > STEP_LIMIT) throw GiveUp{};
    }
    // `facet = 'name`, for a facet holding a word or none.
    bool is(const Cell* face, Sym& facet_name, Sym& name) { return is_word(facet(face, facet_name), name); }
    // `true = value`, for a logic or none.
    bool is_true(const Cell* v) {
        if (cell::type(v) == TYPE_NONE) return false;
        if (cell::type(v) != TYPE_LOGIC) throw GiveUp{};
        return v->w1 != 0;
    }
    bool has_flag(const Cell* flags, Sym& flag) {
        uint32_t t = cell::type(flags);
        if (t != TYPE_NONE && t != TYPE_WORD && t != TYPE_BLOCK) throw GiveUp{};
        return find_flag(flags, flag.get());
    }
    bool focusable(const Cell* face) {
        return has_flag(facet(face, f_flags), w_focusable) && is_true(facet(face, f_visible)) &&
               is_true(facet(face, f_enabled));
    }
    // A block of faces from its position to its tail (a pane's item that is
    // no object gives up).
    void check_block(const Cell* faces) {
        if (block::rs_length_q(faces) < 0) throw GiveUp{};
    }
    const Cell* face_at(const Cell* faces, uint32_t at) {
        const Cell* c = block::rs_abs_at(faces, at);
        if (cell::type(c) != TYPE_OBJECT) throw GiveUp{};
        return c;
    }
    uint32_t tail_of(const Cell* faces) {
        return series::index(faces) + static_cast<uint32_t>(block::rs_length_q(faces));
    }
    // The children the walk goes into: a tab-panel's selected page's pane
    // (get-face-pane), any other face's pane; null for none to go into.
    const Cell* kids(const Cell* face) {
        const Cell* k;
        if (is(face, f_type, w_tab_panel)) {
            const Cell* pane = facet(face, f_pane);
            const Cell* sel = facet(face, f_selected);
            if (cell::type(pane) != TYPE_BLOCK || cell::type(sel) != TYPE_INTEGER) return nullptr;
            check_block(pane);
            int64_t i = cell::get_int(sel);
            if (i < 1) throw GiveUp{};
            if (i > block::rs_length_q(pane)) return nullptr;
            const Cell* page = block::rs_abs_at(pane, series::index(pane) + static_cast<uint32_t>(i - 1));
            if (cell::type(page) == TYPE_NONE) return nullptr;
            if (cell::type(page) != TYPE_OBJECT) throw GiveUp{};
            k = facet(page, f_pane);
        } else {
            k = facet(face, f_pane);
        }
        if (cell::type(k) != TYPE_BLOCK) {
            if (cell::type(k) == TYPE_NONE) return nullptr;
            throw GiveUp{};
        }
        check_block(k);
        return block::rs_length_q(k) > 0 ? k : nullptr;
    }
    // climb-from: the first face's parent (or that parent's tab-panel);
    // null for none.
    const Cell* climb_from(const Cell* faces) {
        if (block::rs_length_q(faces) + static_cast<int32_t>(series::index(faces)) <= 0) return nullptr;
        const Cell* face = block::rs_abs_at(faces, 0);
        if (cell::type(face) != TYPE_OBJECT) return nullptr;
        const Cell* container = field_of(face, f_parent);
        if (!container || cell::type(container) != TYPE_OBJECT) return nullptr;
        if (is(container, f_type, w_window)) return container;
        const Cell* parent = facet(container, f_parent);
        if (cell::type(parent) == TYPE_OBJECT && is(parent, f_type, w_tab_panel)) return parent;
        return container;
    }
    static bool same(const Cell* a, const Cell* b) {
        return series::node(a) == series::node(b) && series::index(a) == series::index(b);
    }
    static void first_of(const Cell* faces, Cell* out) {
        if (block::rs_length_q(faces) > 0) *out = *block::rs_abs_at(faces, series::index(faces));
        else set_none(out);
    }

    void after(Cell faces, Cell* out) {
        check_block(&faces);
        Cell origin = faces;
        bool wrapped = false;
        for (;;) {
            step();
            for (;;) {
                step();
                check_block(&faces);
                if (block::rs_length_q(&faces) == 0) break;
                const Cell* face = face_at(&faces, series::index(&faces));
                if (focusable(face)) {
                    *out = *face;
                    return;
                }
                if (const Cell* k = kids(face)) faces = *k;
                else series::set_index(&faces, series::index(&faces) + 1);
            }
            const Cell* container = climb_from(&faces);
            if (!container) {
                set_none(out);
                return;
            }
            if (is(container, f_type, w_window)) {
                series::set_index(&faces, 0);
                if (wrapped || same(&origin, &faces)) {
                    first_of(&faces, out);
                    return;
                }
                wrapped = true;
            } else {
                if (!face_position(container, &faces)) {
                    set_none(out);
                    return;
                }
                series::set_index(&faces, series::index(&faces) + 1);
            }
        }
    }

    void before(Cell faces, Cell* out) {
        check_block(&faces);
        Cell origin = faces;
        bool wrapped = false;
        for (;;) {
            step();
            while (series::index(&faces) > 0) {
                step();
                series::set_index(&faces, series::index(&faces) - 1);
                const Cell* face = face_at(&faces, series::index(&faces));
                if (const Cell* k = kids(face)) {
                    faces = *k;
                    series::set_index(&faces, tail_of(k));
                } else if (focusable(face)) {
                    *out = *face;
                    return;
                }
            }
            const Cell* container = climb_from(&faces);
            if (!container) {
                set_none(out);
                return;
            }
            if (is(container, f_type, w_window)) {
                if (wrapped || same(&origin, &faces)) {
                    first_of(&origin, out);
                    return;
                }
                wrapped = true;
                series::set_index(&faces, tail_of(&faces));
            } else {
                if (is(container, f_type, w_tab_panel)) {
                    *out = *container;
                    return;
                }
                if (!face_position(container, &faces)) {
                    set_none(out);
                    return;
                }
            }
        }
    }
};

}  // namespace

bool face_position(const Cell* face, Cell* at) {
    const Cell* parent = facet(face, f_parent);
    if (cell::type(parent) != TYPE_OBJECT) return false;
    const Cell* pane = facet(parent, f_pane);
    if (cell::type(pane) != TYPE_BLOCK) return false;
    int32_t n = block::rs_length_q(pane);
    if (n < 0) throw GiveUp{};
    uint32_t tail = series::index(pane) + static_cast<uint32_t>(n);
    Node ctx = object::context(face);
    for (uint32_t i = 0; i < tail; ++i) {
        const Cell* c = block::rs_abs_at(pane, i);
        if (cell::type(c) == TYPE_OBJECT && object::context(c) == ctx) {
            *at = *pane;
            series::set_index(at, i);
            return true;
        }
    }
    return false;
}

bool walk_focus(const Cell* faces, bool back, Cell* out) {
    try {
        Walk w;
        if (back) w.before(*faces, out); else w.after(*faces, out);
    } catch (const GiveUp&) {
        return false;
    }
    return true;
}

// walk-to-focus faces back? rule: the face get-focusable finds from the
// position (forward, or backward with back?), or none; the rule (the Zel
// walk for that way, called with the faces) answers where this walk gives
// up. Nothing here allocates or runs code: no face moves under the walk.
void walk_to_focus(Cell* args, int) {
    Cell faces = args[0];
    bool back = cell::type(&args[1]) == TYPE_LOGIC && args[1].w1 != 0;
    Cell found;
    if (!walk_focus(&faces, back, &found)) {
        Cell rule = args[2];
        args[0] = *interpreter::call_with(&rule, &faces, 1, 0, 0);
        return;
    }
    args[0] = found;
}

}  // namespace zel::view_routines
