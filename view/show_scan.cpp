// Whether show's walk over a face tree would find anything to do: a focus
// change sets the window's selected facet, and the show that follows
// would visit every face of the window to find them all shown already,
// with nothing changed and nothing held back.
#include "view/fast_paths.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/word.h"
#include "runtime/natives/natives_support.h"
#include "runtime/words.h"

namespace zel::view_routines {

namespace {

Sym k_type{"type"}, k_offset{"offset"}, k_size{"size"}, k_parent{"parent"}, k_pane{"pane"},
    k_state{"state"}, k_para{"para"}, k_font{"font"}, k_actors{"actors"}, k_window{"window"},
    k_view{"view"}, k_debug{"debug?"};

// A tree deeper than this is left to show's own walk.
constexpr int DEPTH_LIMIT = 1000;

// face?: an object with the nine facets show reads.
bool face_q(const Cell* v) {
    Sym* names[] = {&k_type, &k_offset, &k_size, &k_parent, &k_pane, &k_state, &k_para, &k_font, &k_actors};
    for (Sym* n : names)
        if (!field_of(v, *n)) return false;
    return true;
}

// What show/with/nested does with a face already shown, with no changed
// facet and no held-back change, that is no window: nothing but walk its
// children.
bool settled(const Cell* face) {
    const Cell* state = field_of(face, k_state);
    if (cell::type(state) != TYPE_BLOCK || block::rs_length_q(state) < 2) return false;
    uint32_t at = series::index(state);
    if (cell::type(block::rs_abs_at(state, at)) != TYPE_HANDLE) return false;
    const Cell* mask = block::rs_abs_at(state, at + 1);
    if (cell::type(mask) != TYPE_INTEGER || cell::get_int(mask) != 0) return false;
    if (block::rs_length_q(state) >= 3) {
        const Cell* pending = block::rs_abs_at(state, at + 2);
        if (cell::type(pending) == TYPE_BLOCK && block::rs_length_q(pending) > 0) return false;
    }
    const Cell* type = field_of(face, k_type);
    return !(cell::type(type) == TYPE_WORD && symbol::resolve(word::symbol(type)) == k_window.get());
}

bool pane_settled(const Cell* pane, int depth) {
    if (depth > DEPTH_LIMIT) return false;
    uint32_t head = series::index(pane);
    int32_t n = block::rs_length_q(pane);
    for (int32_t i = 0; i < n; ++i) {
        const Cell* f = block::rs_abs_at(pane, head + static_cast<uint32_t>(i));
        if (!face_q(f) || !settled(f)) return false;
        const Cell* kids = field_of(f, k_pane);
        if (cell::type(kids) == TYPE_BLOCK && !pane_settled(kids, depth + 1)) return false;
    }
    return true;
}

}  // namespace

// shown-unchanged? pane: true when show's walk over the pane's faces would
// do nothing: every face (and every face below) shown, with no changed
// facet and no held-back change, no window among them, and the trace print
// off. Nothing here allocates or runs code.
void shown_unchanged_q(Cell* args, int) {
    const Cell* sys = context::get_global_value(words::system_);
    const Cell* view = field_of(sys, k_view);
    const Cell* debug = view ? field_of(view, k_debug) : nullptr;
    bool quiet = debug && cell::type(debug) == TYPE_LOGIC && !debug->w1;
    set_logic(&args[0], quiet && pane_settled(&args[0], 0));
}

}  // namespace zel::view_routines
