// The built-in event functions' quick answers. Every event goes through
// all of them, and nearly every event is one each lets by: a key that is no
// Escape, a click on a face that is no radio. Each routine answers such an
// event as its rule would (none, or the event) and calls the rule, the
// Zel function with the same face and event, for everything else, so that
// anything the function changes or prints is the rule's doing.
#include "view/event_reads.h"
#include "runtime/cells.h"
#include "runtime/datatypes/context.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/words.h"

namespace zel::view_routines {

namespace {

Sym t_key{"key"}, t_click{"click"}, t_change{"change"}, t_enter{"enter"}, t_unfocus{"unfocus"},
    t_focus{"focus"}, t_move{"move"}, t_moving{"moving"}, t_resize{"resize"}, t_resizing{"resizing"},
    t_select{"select"}, f_type{"type"}, f_options{"options"}, f_view{"view"}, f_debug{"debug?"},
    w_field{"field"}, w_radio{"radio"}, w_drop_down{"drop-down"}, w_button{"button"}, w_drag_on{"drag-on"};

enum Answer { NONE, EVENT, RULE };

// Runs the quick test; an answer of none or the event, or the rule's.
template <class Test>
void answer(Cell* args, Test test) {
    Answer a = RULE;
    if (cell::type(&args[1]) == TYPE_EVENT) {
        try {
            a = test(&args[0], &args[1]);
        } catch (const GiveUp&) {
            a = RULE;
        }
    }
    switch (a) {
        case NONE: set_none(&args[0]); return;
        case EVENT: args[0] = args[1]; return;
        case RULE: break;
    }
    Cell call[2] = {args[0], args[1]};
    Cell rule = args[2];
    args[0] = *interpreter::call_with(&rule, call, 2, 0, 0);
}

bool type_is(const Cell* face, Sym& name) { return is_word(facet(face, f_type), name); }

}  // namespace

// esc-event face event rule: none unless the event is the Escape key.
void esc_event(Cell* args, int) {
    answer(args, [](const Cell*, const Cell* e) {
        return event_type(e) == t_key.get() && event_key(e) == 27 ? RULE : NONE;
    });
}

// field-sync-event face event rule: none unless a field changed.
void field_sync_event(Cell* args, int) {
    answer(args, [](const Cell* face, const Cell* e) {
        return event_type(e) == t_change.get() && type_is(face, w_field) ? RULE : NONE;
    });
}

// reactors-event face event rule: none for the event types no check looks at.
void reactors_event(Cell* args, int) {
    answer(args, [](const Cell*, const Cell* e) {
        uint32_t t = event_type(e);
        for (Sym* s : {&t_change, &t_enter, &t_unfocus, &t_focus, &t_move, &t_moving, &t_resize, &t_resizing,
                       &t_select})
            if (t == s->get()) return RULE;
        return t ? NONE : RULE;
    });
}

// radio-event face event rule: the event unless a radio was clicked.
void radio_event(Cell* args, int) {
    answer(args, [](const Cell* face, const Cell* e) {
        return event_type(e) == t_click.get() && type_is(face, w_radio) ? RULE : EVENT;
    });
}

// enter-event face event rule: the event, Return or a new line on a field
// or drop-down made an enter, on a button a click.
void enter_event(Cell* args, int) {
    Sym* becomes = nullptr;
    answer(args, [&](const Cell* face, const Cell* e) {
        if (event_type(e) != t_key.get()) return EVENT;
        int32_t key = event_key(e);
        if (key != '\r' && key != '\n') return EVENT;
        if (type_is(face, w_field) || type_is(face, w_drop_down)) becomes = &t_enter;
        else if (type_is(face, w_button)) becomes = &t_click;
        return EVENT;
    });
    if (becomes && cell::type(&args[0]) == TYPE_EVENT) {
        Cell type;
        word::load(becomes->name, &type);
        event::type_from_word(&args[0], &type);
    }
}

// debug-event face event rule: none while the trace is off.
void debug_event(Cell* args, int) {
    answer(args, [](const Cell*, const Cell*) {
        const Cell* view = field_of(context::get_global_value(words::system_), f_view);
        const Cell* debug = view ? field_of(view, f_debug) : nullptr;
        if (!debug) return RULE;
        uint32_t t = cell::type(debug);
        return t == TYPE_NONE || (t == TYPE_LOGIC && !debug->w1) ? NONE : RULE;
    });
}

// drag-event face event rule: none for a face whose options name no
// drag-on.
void drag_event(Cell* args, int) {
    answer(args, [](const Cell* face, const Cell*) {
        if (cell::type(face) != TYPE_OBJECT) return RULE;
        const Cell* options = facet(face, f_options);
        if (cell::type(options) != TYPE_BLOCK) return NONE;
        return selects_nothing(options, w_drag_on) ? NONE : RULE;
    });
}

}  // namespace zel::view_routines
