// The routines behind system/view/platform: each reads its arguments,
// checks what the backend cannot take, and calls the gui operations.
#include "view/terminal/gui_routines.h"
#include <cstdlib>
#include <cstring>
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/event.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/point.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "runtime/memory/gc.h"
#include "runtime/memory/guards.h"
#include "view/terminal/backend.h"
#include "view/terminal/face_access.h"
#include "view/terminal/gui.h"
#include "view/terminal/text_layout.h"

namespace zel::view::terminal {

namespace {

int colours = 4;

void mark_backend() {
    mark_widgets();
    gui::mark_script_fns();
}

// gui-init fns [block!] colours [integer!]: connects the loop, the screen
// and the event values to the widgets; the script functions the backend
// calls come in order: update hook, awake, set facet, insert, remove.
void gui_init(Cell* args, int) {
    static bool once = false;
    Cell fns = args[0];
    uint32_t head = series::index(&fns);
    for (int i = 0; i < gui::FN_COUNT && i < block::rs_length_q(&fns); ++i)
        gui::set_script_fn(i, block::rs_abs_at(&fns, head + static_cast<uint32_t>(i)));
    colours = cell::get_int(&args[1]) == 2 ? 2 : 4;
    if (!once) {
        once = true;
        gc::add_marker(mark_backend);
        Backend& b = backend();
        b.hooks.dispatch = gui::dispatch;
        b.hooks.window_count = [] { return static_cast<int>(widgets().windows.size()); };
        b.hooks.mouse_wanted = [] { return !widgets().windows.empty(); };
        b.hooks.teardown = gui::teardown;
        b.screen.hooks.window_size = gui::window_size;
        b.screen.hooks.render = gui::render_tree;
        b.screen.hooks.resized = gui::resized;
        event::set_backend_field(gui::event_field);
        install_runtime_hooks();
    }
    set_none(&args[0]);
}

// gui-make-view face parent: the new widget's handle.
void gui_make_view(Cell* args, int) {
    Cell face = args[0];
    uint32_t id = gui::make_view(&face, handle_widget(&args[1]));
    set_widget_handle(&args[0], id);
}

void gui_update_view(Cell* args, int) {
    Cell face = args[0];
    gui::update_view(&face);
    set_none(&args[0]);
}

void gui_destroy_view(Cell* args, int) {
    Cell face = args[0];
    gui::os_destroy_view(&face, cell::type(&args[1]) == TYPE_LOGIC && args[1].w1);
    set_none(&args[0]);
}

void gui_show_window(Cell* args, int) {
    gui::show_window(handle_widget(&args[0]));
    set_none(&args[0]);
}

void gui_redraw(Cell* args, int) {
    gui::redraw();
    set_none(&args[0]);
}

// gui-screen-size: the terminal's columns and rows, measured now.
void gui_screen_size(Cell* args, int) {
    TermSize size;
    if (!backend().io().size(size)) size = TermSize{80, 24};
    pair::make_in(&args[0], static_cast<int32_t>(size.columns), static_cast<int32_t>(size.rows));
}

// gui-text-size text: width in cells and lines, unwrapped.
void gui_text_size(Cell* args, int) {
    TextSize size = measure_text(text_of(&args[0]), 0);
    point2D::make_in(&args[0], static_cast<float>(size.width), static_cast<float>(size.lines));
}

void gui_do_events(Cell* args, int) {
    bool found = backend().do_events(cell::type(&args[0]) == TYPE_LOGIC && args[0].w1);
    set_logic(&args[0], found);
}

void gui_exit_event_loop(Cell* args, int) {
    backend().post_quit_msg();
    set_none(&args[0]);
}

void gui_get_flags(Cell* args, int) {
    Cell face = args[0];
    set_integer(&args[0], static_cast<int32_t>(gui::get_flags(&face)));
}

// gui-widget-data face: a text list's first shown item (0 without widget).
void gui_widget_data(Cell* args, int) {
    set_integer(&args[0], gui::text_list_head(face_widget(&args[0])));
}

void gui_set_widget_ui(Cell* args, int) {
    if (Widget* w = widgets().get(face_widget(&args[0]))) {
        w->has_ui = string::is_family(cell::type(&args[1]));
        w->ui = text_of(&args[1]);
    }
    set_none(&args[0]);
}

void gui_has_focus(Cell* args, int) { set_logic(&args[0], gui::has_focus(face_widget(&args[0]))); }

// gui-list-removed face index part length: a text list's head when items
// are about to be taken out of its data; its text is rebuilt once they are.
void gui_list_removed(Cell* args, int) {
    Widget* w = widgets().get(face_widget(&args[0]));
    int32_t index = cell::get_int(&args[1]), part = cell::get_int(&args[2]), length = cell::get_int(&args[3]);
    if (w) {
        if (index < w->head) w->head = index;
        if (index == 0 && part >= length) w->head = 0;
        w->stale = true;
    }
    set_none(&args[0]);
}

void gui_colour_mode(Cell* args, int) { set_integer(&args[0], colours); }

// Offscreen mode (ZEL_TUI_OFFSCREEN): what the frames left on the cells,
// and bytes read as if typed.
void gui_offscreen_dump(Cell* args, int) {
    std::string dump = offscreen_dump();
    string::rs_make_at(&args[0], static_cast<int32_t>(dump.size()));
    string::concatenate_utf8(&args[0], dump.data(), static_cast<uint32_t>(dump.size()));
}

void gui_offscreen_feed(Cell* args, int) {
    offscreen_feed(string::to_utf8(&args[0]));
    set_none(&args[0]);
}

}  // namespace

int gui::colour_mode() { return colours; }

const routine_table::Entry gui_routine_table[] = {
    {"gui-init", gui_init},
    {"gui-make-view", gui_make_view},
    {"gui-update-view", gui_update_view},
    {"gui-destroy-view", gui_destroy_view},
    {"gui-show-window", gui_show_window},
    {"gui-redraw", gui_redraw},
    {"gui-screen-size", gui_screen_size},
    {"gui-text-size", gui_text_size},
    {"gui-do-events", gui_do_events},
    {"gui-exit-event-loop", gui_exit_event_loop},
    {"gui-get-flags", gui_get_flags},
    {"gui-widget-data", gui_widget_data},
    {"gui-set-widget-ui", gui_set_widget_ui},
    {"gui-has-focus?", gui_has_focus},
    {"gui-list-removed", gui_list_removed},
    {"gui-colour-mode", gui_colour_mode},
    {"gui-offscreen-dump", gui_offscreen_dump},
    {"gui-offscreen-feed", gui_offscreen_feed},
};
const size_t gui_routine_table_size = std::size(gui_routine_table);

}  // namespace zel::view::terminal
