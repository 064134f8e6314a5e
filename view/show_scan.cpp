// Show's walk over a face tree whose faces are all shown, with nothing held
// back: a focus change sets the window's selected facet, and the show that
// follows would visit every face of the window only to find them shown
// already, a few of them (a field typed into) with a changed facet to push.
#include <vector>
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
    k_screen{"screen"}, k_view{"view"}, k_debug{"debug?"};

// A tree deeper than this is left to show's own walk.
constexpr int DEPTH_LIMIT = 1000;

// face?: an object with the nine facets show reads.
bool face_q(const Cell* v) {
    Sym* names[] = {&k_type, &k_offset, &k_size, &k_parent, &k_pane, &k_state, &k_para, &k_font, &k_actors};
    for (Sym* n : names)
        if (!has_field(v, *n)) return false;
    return true;
}

enum Shown { OTHER, UNCHANGED, CHANGED };

// What show/with/nested does with a face already shown, with no held-back
// change, that is no window nor screen: with no changed facet nothing, with
// one it adds the face to the list of changed faces (then, for both, it
// walks the children). OTHER for every other face.
Shown shown(const Cell* face) {
    const Cell* state = field_of(face, k_state);
    if (cell::type(state) != TYPE_BLOCK || block::rs_length_q(state) < 2) return OTHER;
    uint32_t at = series::index(state);
    if (cell::type(block::rs_abs_at(state, at)) != TYPE_HANDLE) return OTHER;
    const Cell* mask = block::rs_abs_at(state, at + 1);
    if (cell::type(mask) != TYPE_INTEGER) return OTHER;
    if (block::rs_length_q(state) >= 3) {
        const Cell* pending = block::rs_abs_at(state, at + 2);
        if (cell::type(pending) == TYPE_BLOCK && block::rs_length_q(pending) > 0) return OTHER;
    }
    const Cell* type = field_of(face, k_type);
    if (cell::type(type) == TYPE_WORD) {
        uint32_t t = symbol::resolve(word::symbol(type));
        if (t == k_window.get() || t == k_screen.get()) return OTHER;
    }
    return cell::get_int(mask) != 0 ? CHANGED : UNCHANGED;
}

// The faces of the pane and below, in show's order, that have changed
// facets, into `out`; false at the first face show would do more with.
bool pane_shown(const Cell* pane, int depth, std::vector<Cell>& out) {
    if (depth > DEPTH_LIMIT) return false;
    uint32_t head = series::index(pane);
    int32_t n = block::rs_length_q(pane);
    for (int32_t i = 0; i < n; ++i) {
        const Cell* f = block::rs_abs_at(pane, head + static_cast<uint32_t>(i));
        if (!face_q(f)) return false;
        Shown s = shown(f);
        if (s == OTHER) return false;
        if (s == CHANGED) out.push_back(*f);
        const Cell* kids = field_of(f, k_pane);
        if (cell::type(kids) == TYPE_BLOCK && !pane_shown(kids, depth + 1, out)) return false;
    }
    return true;
}

}  // namespace

// shown-changes pane changed: true when show's walk over the pane's faces
// would only add the faces with changed facets to its list `changed`, which
// is then done here: every face (and every face below) shown, with no
// held-back change, no window or screen among them, and the trace print
// off. False, having changed nothing, for show's own walk. The walk only
// reads; the faces it found stay held by their panes while they are added.
void shown_changes(Cell* args, int) {
    const Cell* sys = context::get_global_value(words::system_);
    const Cell* view = field_of(sys, k_view);
    const Cell* debug = view ? field_of(view, k_debug) : nullptr;
    bool quiet = debug && cell::type(debug) == TYPE_LOGIC && !debug->w1;
    std::vector<Cell> found;
    bool taken = quiet && pane_shown(&args[0], 0, found);
    if (taken) {
        for (Cell& f : found)
            if (!block::append_in_room(&args[1], &f)) block::append_whole(&args[1], &f, true);
    }
    set_logic(&args[0], taken);
}

}  // namespace zel::view_routines
