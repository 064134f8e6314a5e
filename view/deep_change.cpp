// The commonest in-place change of a series a face owns, in C++: with the
// trace off and auto-sync on, a change (not a replayed one) to a facet
// other than the pane of a face no reaction watches. The facet's changed
// bit is set; a field's or text's text gives the face its data (the Zel
// text-data, which loads it), any other facet goes to the backend's
// on-change-facet. Every other change, and a face read otherwise, goes to
// the rule, before anything has changed.
#include "view/event_reads.h"
#include "runtime/cells.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/object.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/memory/guards.h"
#include "runtime/memory/ownership.h"
#include "runtime/natives/natives_support.h"
#include "runtime/words.h"

namespace zel::view_routines {

namespace {

Sym f_view{"view"}, f_debug{"debug?"}, f_auto_sync{"auto-sync?"}, f_platform{"platform"},
    f_on_change_facet{"on-change-facet"}, f_reactivity{"reactivity"}, f_relations{"relations"}, f_type{"type"},
    f_data{"data"}, w_state{"state"}, w_extra{"extra"}, w_pane{"pane"}, w_text{"text"}, w_data{"data"},
    w_field{"field"}, w_screen{"screen"}, w_text_list{"text-list"}, w_drop_list{"drop-list"},
    w_drop_down{"drop-down"};

enum Way { NOTHING, TEXT_DATA, BACKEND, CHECK_ONLY, RULE };

// args: owner word target action new index part state forced?
Way way_of(const Cell* args, int32_t* bit) {
    const Cell* view = field_of(context::get_global_value(words::system_), f_view);
    const Cell* debug = view ? field_of(view, f_debug) : nullptr;
    const Cell* sync = view ? field_of(view, f_auto_sync) : nullptr;
    if (!debug || !sync) return RULE;
    if (!(cell::type(debug) == TYPE_NONE || (cell::type(debug) == TYPE_LOGIC && !debug->w1))) return RULE;
    const Cell *owner = &args[0], *word = &args[1], *state = &args[7], *forced = &args[8];
    if (!natives::truthy(state)) return NOTHING;
    if (cell::type(word) != TYPE_WORD) return RULE;
    uint32_t w = symbol::resolve(word::symbol(word));
    if (w == w_state.get() || w == w_extra.get()) return NOTHING;
    // (The replayed and held-back changes, and the pane's, are the rule's.)
    if (cell::type(forced) != TYPE_LOGIC || forced->w1 || cell::type(sync) != TYPE_LOGIC || !sync->w1 ||
        w == w_pane.get() || cell::type(owner) != TYPE_OBJECT)
        return RULE;
    int32_t at = context::find_word(object::context(owner), w, true);
    if (at < 0) return NOTHING;
    if (at > 31 || cell::type(state) != TYPE_BLOCK || ownership::owned(state) || block::rs_length_q(state) < 2 ||
        cell::type(block::rs_abs_at(state, series::index(state) + 1)) != TYPE_INTEGER)
        return RULE;
    *bit = at;
    const Cell* reactivity = field_of(context::get_global_value(words::system_), f_reactivity);
    const Cell* relations = reactivity ? field_of(reactivity, f_relations) : nullptr;
    if (!relations || reacts(relations, owner)) return RULE;
    const Cell* type = facet(owner, f_type);
    if (is_word(type, w_screen)) return CHECK_ONLY;
    if (w == w_text.get() && (is_word(type, w_field) || is_word(type, w_text))) {
        return has_field(owner, f_data) ? TEXT_DATA : RULE;
    }
    if (w == w_data.get() && (is_word(type, w_text_list) || is_word(type, w_drop_list) || is_word(type, w_drop_down)))
        return RULE;
    const Cell* platform = field_of(view, f_platform);
    const Cell* change = platform ? field_of(platform, f_on_change_facet) : nullptr;
    int used = 0;
    if (!change || cell::type(change) != TYPE_FUNCTION || !takes_plainly(change, args, 7, &used) || used != 7)
        return RULE;
    return BACKEND;
}

}  // namespace

// face-deep-change owner word target action new index part state forced?
// text-data rule: on-face-deep-change*'s answer (unset), its work done
// here or by the rule (called with the nine).
void face_deep_change(Cell* args, int) {
    int32_t bit = 0;
    Way way;
    try {
        way = way_of(args, &bit);
    } catch (const GiveUp&) {
        way = RULE;
    }
    if (way == RULE) {
        Cell call[9];
        for (int i = 0; i < 9; ++i) call[i] = args[i];
        Cell rule = args[10];
        args[0] = *interpreter::call_with(&rule, call, 9, 0, 0);
        return;
    }
    if (way != NOTHING) {
        Cell* mask = block::rs_abs_at(&args[7], series::index(&args[7]) + 1);
        uint32_t line = mask->header & FLAG_NEW_LINE;
        set_integer(mask, cell::get_int(mask) | static_cast<int32_t>(1u << bit));
        mask->header |= line;
    }
    if (way == TEXT_DATA) {
        collector::RootedCell owner(args[0]), data;
        Cell fn = args[9];
        *data.get() = *interpreter::call_with(&fn, owner.get(), 1, 0, 0);
        Cell word;
        word::load("data", &word);
        context::bind_word(object::context(owner.get()), &word);
        context::set_in(&word, data.get(), object::context(owner.get()), false);
    } else if (way == BACKEND) {
        Cell call[7];
        for (int i = 0; i < 7; ++i) call[i] = args[i];
        const Cell* view = field_of(context::get_global_value(words::system_), f_view);
        Cell fn = *field_of(field_of(view, f_platform), f_on_change_facet);
        static const uint32_t name = symbol::make("on-change-facet");
        interpreter::call_with(&fn, call, 7, name, 0);
    }
    set_unset(&args[0]);
}

}  // namespace zel::view_routines
