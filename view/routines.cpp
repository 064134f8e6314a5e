// The view engine's routines: what the view scripts ask of cells directly.
#include "view/routines.h"
#include "view/fast_paths.h"
#include "view/layout_routines.h"
#include "runtime/datatypes/handle.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/word.h"
#include "runtime/datatypes/block.h"

namespace zel::view_routines {

namespace {

// Starts null and changes only through set_send_event; send_event_os reads it at each call, so a
// backend may be installed after the routines are registered.
SendEvent send_event = nullptr;

// event? value: whether the value is an event!.
void event_q(Cell* args, int) { set_logic(&args[0], cell::type(&args[0]) == TYPE_EVENT); }

// send-event-os event queued?: the backend's answer, false without one.
void send_event_os(Cell* args, int) {
    // Only a logic true counts as queued: none, or an integer 1, gives false.
    bool queued = cell::type(&args[1]) == TYPE_LOGIC && args[1].w1 != 0;
    // The backend gets the address of this local copy, which ends with the call, so one that posts
    // the event must copy the cell rather than keep the pointer.
    Cell e = args[0];
    // The null test comes first and short-circuits, so without a backend the answer is false and
    // nothing is called.
    set_logic(&args[0], send_event && send_event(&e, queued));
}

// find-flag? facet flag: whether a flags facet (a word or a block of
// words) holds the flag word.
void find_flag_q(Cell* args, int) {
    // The flag is resolved here because find_flag resolves only the facet's words and compares
    // ids.
    set_logic(&args[0], find_flag(&args[0], symbol::resolve(word::symbol(&args[1]))));
}

// The handle 0 given to make-view for a face without a parent.
void null_handle(Cell* args, int) {
    cell::set(&args[0], TYPE_HANDLE, handle::NULL_CLASS, 0, 0xFFFFFFFFu);
}

}  // namespace

// The flag must already be a resolved symbol id; a raw one could miss the same word in another
// spelling.
bool find_flag(const Cell* flags, uint32_t flag) {
    switch (cell::type(flags)) {
        case TYPE_WORD: return symbol::resolve(word::symbol(flags)) == flag;
        case TYPE_BLOCK: {
            // The search starts at the block's own position: at index 2 with three cells left, it
            // reads cells 2, 3 and 4.
            uint32_t head = series::index(flags);
            int32_t n = block::rs_length_q(flags);
            for (int32_t i = 0; i < n; ++i) {
                const Cell* c = block::rs_abs_at(flags, head + static_cast<uint32_t>(i));
                uint32_t t = cell::type(c);
                // The type is tested before the symbol is read, so other values are passed over. A
                // lit-word matches here, though one standing alone as the facet falls to the
                // default and gives false.
                if ((t == TYPE_WORD || t == TYPE_LIT_WORD) && symbol::resolve(word::symbol(c)) == flag) return true;
            }
            return false;
        }
        default: return false;
    }
}

// A later call replaces the earlier function, and null stops delivery.
void set_send_event(SendEvent fn) { send_event = fn; }

// Each routine takes its arguments from args and leaves its answer in args[0].
const routine_table::Entry table[] = {
    {"event?", event_q},
    {"send-event-os", send_event_os},
    {"find-flag?", find_flag_q},
    {"null-handle", null_handle},
    {"plain-facet-change", plain_facet_change},
    {"run-event-funcs", run_event_funcs},
    {"set-facet", set_facet_routine},
    {"set-facets", set_facets_routine},
    {"append-face", append_face_routine},
    {"plain-finish?", plain_finish_q},
    {"with-coord", with_coord},
    {"fit-plain", fit_plain},
    {"layout-functions", layout_functions_routine},
    {"plain-entry", plain_entry},
    {"find-style", find_style},
    {"template-face", template_face},
    {"aligned?", aligned_q},
    {"plain-options", plain_options},
    {"place-plain", place_plain},
    {"fixed-height?", fixed_height_q},
    {"optimize-ranges", optimize_ranges},
    {"pop-style", pop_style},
    {"do-safe", do_safe},
    {"do-actor", do_actor},
    {"handler-rules", handler_rules},
    {"pass-event", pass_event},
    {"awake-event", awake_event},
    {"walk-to-focus", walk_to_focus},
    {"shown-changes", shown_changes},
    {"esc-event", esc_event},
    {"field-sync-event", field_sync_event},
    {"reactors-event", reactors_event},
    {"radio-event", radio_event},
    {"enter-event", enter_event},
    {"debug-event", debug_event},
    {"drag-event", drag_event},
    {"tab-event", tab_event},
    {"focus-face", focus_face},
    {"face-deep-change", face_deep_change},
};
// Counted here because the header declares the array without a length; a new row is included by
// itself.
const size_t table_size = std::size(table);

}  // namespace zel::view_routines
