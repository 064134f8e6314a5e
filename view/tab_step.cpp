// The Tab key's step in C++: the Tab event function's answer, the walk to
// the next face that can take the focus, and the focus given to it (the
// window's selected facet set, its change handler told). Everything the
// step reads is read first, as the Zel rule reads it; where a read would go
// otherwise (a facet missing or of an unusual type, an option naming the
// next face, a GUI console's faces, a helper function replaced) the rule
// takes the whole call, before anything has changed.
#include "view/event_reads.h"
#include "runtime/cells.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/object.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/memory/guards.h"

namespace zel::view_routines {

namespace {

Sym t_key_down{"key-down"}, f_type{"type"}, f_flags{"flags"}, f_parent{"parent"}, f_pane{"pane"},
    f_selected{"selected"}, f_options{"options"}, w_area{"area"}, w_window{"window"}, w_tab_panel{"tab-panel"},
    w_focusable{"focusable"}, w_next{"next"}, w_prev{"prev"}, w_console{"gui-console-ctx"};

uint32_t flag_bit(const char* name) {
    Cell w;
    word::load(name, &w);
    return event::flag_bit(&w);
}

// Whether a GUI console keeps faces (console-owned? then looks for the face).
bool console_keeps_faces() {
    int32_t i = context::find_word(context::global, w_console.get(), true);
    if (i < 0) return false;
    const Cell* v = context::global_slot(static_cast<uint32_t>(i));
    return v && cell::type(v) != TYPE_UNSET;
}

// get-face-pane face: a tab-panel's selected page's pane, any other face's
// pane.
const Cell* face_pane(const Cell* face) {
    if (!is_word(facet(face, f_type), w_tab_panel)) return facet(face, f_pane);
    static const Cell none_cell = {TYPE_NONE, 0, 0, 0};
    const Cell* pane = facet(face, f_pane);
    const Cell* sel = facet(face, f_selected);
    if (cell::type(pane) != TYPE_BLOCK || cell::type(sel) != TYPE_INTEGER) return &none_cell;
    int64_t i = cell::get_int(sel);
    int32_t n = block::rs_length_q(pane);
    if (i < 1 || n < 0) throw GiveUp{};
    if (i > n) return &none_cell;
    const Cell* page = block::rs_abs_at(pane, series::index(pane) + static_cast<uint32_t>(i - 1));
    if (cell::type(page) == TYPE_NONE) return &none_cell;
    if (cell::type(page) != TYPE_OBJECT) throw GiveUp{};
    return facet(page, f_pane);
}

enum Step { LET_BY, FOCUS, STOP, RULE };

// What the Tab event function does with the event: let it by, give the
// focus to *found and stop, or stop.
Step tab_step(const Cell* face, const Cell* event, Cell* found) {
    static const uint32_t shift = flag_bit("shift"), control = flag_bit("control");
    if (event_type(event) != t_key_down.get() || event_key(event) != '\t') return LET_BY;
    if (cell::type(face) != TYPE_OBJECT) return RULE;
    if (is_word(facet(face, f_type), w_area) &&
        !(find_flag(facet(face, f_flags), w_focusable.get()) && !event_flag(event, control)))
        return LET_BY;
    if (console_keeps_faces()) return RULE;
    bool back = event_flag(event, shift);
    Cell faces;
    if (is_word(facet(face, f_type), w_window)) {
        faces = *facet(face, f_pane);
    } else if (!face_position(face, &faces)) {
        set_none(&faces);
    } else if (!back) {
        const Cell* kids = face_pane(face);
        if (cell::type(kids) == TYPE_BLOCK && block::rs_length_q(kids) > 0) faces = *kids;
        else series::set_index(&faces, series::index(&faces) + 1);
    }
    const Cell* options = facet(face, f_options);
    if (cell::type(options) == TYPE_BLOCK && !selects_nothing(options, back ? w_prev : w_next)) return RULE;
    if (cell::type(&faces) != TYPE_BLOCK) return STOP;
    if (block::rs_length_q(&faces) < 0 || !walk_focus(&faces, back, found)) return RULE;
    if (cell::type(found) != TYPE_OBJECT || object::context(found) == object::context(face)) return STOP;
    return FOCUS;
}

Step window_of(const Cell* face, Cell* win) {
    if (is_word(facet(face, f_type), w_window)) return RULE;
    const Cell* w = facet(face, f_parent);
    for (int steps = 0; cell::type(w) == TYPE_OBJECT && !is_word(facet(w, f_type), w_window); ++steps) {
        if (steps > 1 << 20) return RULE;
        w = facet(w, f_parent);
    }
    if (cell::type(w) != TYPE_OBJECT) return STOP;
    if (!has_field(w, f_selected)) return RULE;
    *win = *w;
    return FOCUS;
}

// `win/selected: face`, the window's change handler told.
void select_in(Cell* win, const Cell* face) {
    collector::RootedCell w(*win), value(*face);
    Cell word;
    word::load("selected", &word);
    object::eval_path(w.get(), &word, value.get(), &word, nullptr, nullptr, 0, false, false, true, false);
}

// The plain set-focus of a face that is no window: its window's selected
// facet set to it; false where the rule is to do it.
bool focus_in_window(const Cell* face) {
    Cell win;
    Step s;
    try {
        s = window_of(face, &win);
    } catch (const GiveUp&) {
        return false;
    }
    if (s == RULE) return false;
    if (s == FOCUS) select_in(&win, face);
    return true;
}

}  // namespace

// focus-face face rule: set-focus's plain step, or the rule's (called with
// the face).
void focus_face(Cell* args, int) {
    if (!focus_in_window(&args[0])) {
        Cell face = args[0], rule = args[1];
        interpreter::call_with(&rule, &face, 1, 0, 0);
    }
    set_unset(&args[0]);
}

// tab-event face event rule: the Tab event function's answer, its step
// taken; the rule (called with the face and the event) where the step
// would read the face otherwise.
void tab_event(Cell* args, int) {
    Cell found;
    Step s = RULE;
    if (cell::type(&args[1]) == TYPE_EVENT) {
        try {
            s = tab_step(&args[0], &args[1], &found);
        } catch (const GiveUp&) {
            s = RULE;
        }
    }
    if (s == LET_BY) {
        args[0] = args[1];
        return;
    }
    if (s == FOCUS) {
        collector::RootedCell face(found);
        if (!focus_in_window(face.get())) s = RULE;
    }
    if (s == RULE) {
        Cell call[2] = {args[0], args[1]};
        Cell rule = args[2];
        args[0] = *interpreter::call_with(&rule, call, 2, 0, 0);
        return;
    }
    word::load("stop", &args[0]);
}

}  // namespace zel::view_routines
