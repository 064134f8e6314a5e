// The backend's operations behind system/view/platform: making, updating
// and destroying widgets, the window stack and focus, rendering, and the
// dispatch of events to widgets and the faces' actors.
#pragma once
#include <cstdint>
#include "runtime/cell.h"
#include "view/terminal/event_records.h"
#include "view/terminal/input.h"
#include "view/terminal/screen.h"
#include "view/terminal/widgets.h"

namespace zel::view::terminal::gui {

// The script functions the backend calls (set by gui/init's script side).
enum ScriptFn { FN_UPDATE, FN_AWAKE, FN_SET_FACET, FN_INSERT, FN_REMOVE, FN_COUNT };
void set_script_fn(int which, const Cell* fn);
// Calls one with the arguments; errors are stopped by the script side.
// The result is copied out (none when the call failed).
Cell call_script(int which, const Cell* args, int count);
void mark_script_fns();

// A face's flags facet as bits; invalid-arg for an unknown word.
uint32_t get_flags(const Cell* face);

uint32_t make_view(const Cell* face, uint32_t parent);
void update_view(const Cell* face);
void destroy_view(const Cell* face);
// destroy_view, then one loop level less when the face was a window with a
// loop of its own.
void os_destroy_view(const Cell* face, bool window_loop);
void show_window(uint32_t id);
void activate_window(uint32_t id);
void teardown();
void redraw();

void set_focus(uint32_t id, uint32_t window);
bool has_focus(uint32_t id);

// Rendering.
// How image cells are coloured: 4 direct colour, 2 the 256-colour palette.
int colour_mode();
// The widget's image cells made again from its face's image (none when the
// image is not an image! or the widget has no cells).
void build_image_cells(uint32_t id);
void render_tree(Screen& screen);
bool window_size(double& w, double& h);

// Dispatch.
bool send_event(uint32_t id, uint8_t type, const EventRecord& r, uint32_t flags);
bool send_event_at(uint32_t id, uint8_t type, float x, float y, uint32_t flags);
bool send_to_actors(uint32_t id, uint8_t type, int32_t picked, uint32_t flags);
bool dispatch_to_actors(uint8_t type, const EventRecord& r, uint32_t flags);
bool send_key(uint32_t id, int32_t key, uint32_t flags);
void dispatch(const InputEvent& e);
void resized(uint32_t columns, uint32_t rows);
void timer_fired(uint32_t owner, int32_t period);
// The event's face, window, offset, key or picked value, pushed.
Cell* event_field(const Cell* e, int field);

// The update hook (the scripts that rebuild a face's shown text), run with
// auto-sync off by the script side.
void run_update_hook(uint32_t id);
// A widget's own reaction to an event, before (keys) or around the actors.
void event_hook(uint32_t id, uint8_t type, const EventRecord& r, uint32_t flags);
// A field's caret state from its text.
void field_caret_from_text(uint32_t id);
// The caret state made consistent with the text as it is now.
void field_sync_caret(uint32_t id);
// A text list's first shown item, brought back so that the last page stays
// full when its data was replaced by fewer items (0 without widget).
int32_t text_list_head(uint32_t id);

// The widget's absolute position (below its window).
void absolute_of(uint32_t id, float& x, float& y);

}  // namespace zel::view::terminal::gui
