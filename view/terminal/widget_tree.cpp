// Widgets made, updated and destroyed for faces; the window stack; focus.
#include <algorithm>
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/memory/guards.h"
#include "runtime/memory/mark.h"
#include "runtime/stack.h"
#include "view/terminal/backend.h"
#include "view/terminal/face_access.h"
#include "view/terminal/gui.h"

namespace zel::view::terminal::gui {

namespace {

// Script functions by FN_ number. They live outside the collector's heap, so mark_script_fns has
// to mark them; a slot that holds no function makes call_script answer none.
Cell script_fns[FN_COUNT];

struct FlagWord {
    const char* name;
    uint32_t bit;
};
// Words in a block are joined by OR, so every word needs a bit of its own: all-over with focusable
// gives 0x3.
constexpr FlagWord FLAG_WORDS[] = {
    {"all-over", 0x1},        {"focusable", 0x2},       {"tri-state", 0x20000},     {"scrollable", 0x40000},
    {"password", 0x80000},    {"no-sync", 0x100000},    {"fullscreen", 0x200000},   {"popup", 0x1000000},
    {"modal", 0x2000000},     {"resize", 0x4000000},    {"no-buttons", 0x8000000},  {"no-max", 0x10000000},
    {"no-min", 0x20000000},   {"no-title", 0x40000000}, {"no-border", 0x80000000u},
};

uint32_t flag_of_word(const Cell* word) {
    static uint32_t syms[std::size(FLAG_WORDS)] = {};
    // The symbols are looked up at the first call; a zero in the first entry means that has not
    // happened yet. They are resolved so that plain numbers can be compared.
    if (!syms[0])
        for (size_t i = 0; i < std::size(FLAG_WORDS); ++i) syms[i] = symbol::resolve(symbol::make(FLAG_WORDS[i].name));
    uint32_t s = word_sym(word);
    for (size_t i = 0; i < std::size(FLAG_WORDS); ++i)
        if (syms[i] == s) return FLAG_WORDS[i].bit;
    Cell bad = *word;
    fire(ERR_SCRIPT, "invalid-arg", &bad);
}

Kind kind_of(uint32_t type) {
    const FaceWords& w = fw();
    const std::pair<uint32_t, Kind> kinds[] = {
        {w.window, Kind::WINDOW},   {w.base, Kind::BASE},           {w.button, Kind::BUTTON},
        {w.field, Kind::FIELD},     {w.progress, Kind::PROGRESS},   {w.text_list, Kind::TEXT_LIST},
        {w.group_box, Kind::GROUP_BOX}, {w.check, Kind::CHECK},     {w.radio, Kind::RADIO},
        {w.rich_text, Kind::RICH_TEXT}, {w.screen, Kind::SCREEN}};
    for (auto& [sym, kind] : kinds)
        if (sym == type) return kind;
    // An unknown type still gets a widget, though without the handling tied to a particular kind.
    return Kind::OTHER;
}

// The widget flags a face's flags facet, enabled? and visible? give.
uint32_t widget_flags_of(const Cell* face) {
    // Hidden and disabled are not among these bits: make_view and update_view set them from their
    // own facets.
    uint32_t bits = get_flags(face), flags = 0;
    if (bits & face_flag::FOCUSABLE) flags |= wflag::FOCUSABLE;
    if (bits & face_flag::ALL_OVER) flags |= wflag::ALL_OVER;
    if (bits & face_flag::PASSWORD) flags |= wflag::PASSWORD;
    if (bits & face_flag::FULLSCREEN) flags |= wflag::FULLSCREEN;
    return flags;
}

void grow_extent(Widget& win, const Widget& w) {
    // The extent only widens here: a window reaching to 20 with a widget from 15 to 25 gets ex2
    // 25.
    win.ex1 = std::min(win.ex1, w.x1);
    win.ey1 = std::min(win.ey1, w.y1);
    win.ex2 = std::max(win.ex2, w.x2);
    win.ey2 = std::max(win.ey2, w.y2);
}

// Every pointer to a widget about to go is cleared: the focus falls back on
// its window, hover and capture end, it leaves the pressed list and its
// timer stops.
void forget(uint32_t id) {
    WidgetStore& s = widgets();
    Widget* w = s.get(id);
    if (!w) return;
    uint32_t window = w->window;
    // A window that goes cannot fall back on itself, so its focus becomes 0.
    if (Widget* win = s.get(window); win && win->focused == id) win->focused = window == id ? 0 : window;
    // The fallback is silent: the window gets the focus flag, but no FOCUS or UNFOCUS event is
    // sent while the widget is going.
    if (s.focused == id) {
        s.focused = window != id && s.get(window) ? window : 0;
        if (Widget* win = s.get(s.focused)) win->flags |= wflag::FOCUSED;
    }
    if (s.hovered == id) s.hovered = 0;
    if (s.captured == id) s.captured = 0;
    s.pressed.erase(std::remove(s.pressed.begin(), s.pressed.end(), id), s.pressed.end());
    s.each_live([&](Widget& other) {
        if (other.caret_of == id) other.caret_of = 0;
    });
    // When a timer's own callback leads here, the entry is only marked and stays in the list until
    // the tick ends.
    backend().timers.remove(id);
}

}  // namespace

void set_script_fn(int which, const Cell* fn) { script_fns[which] = *fn; }

void mark_script_fns() {
    for (const Cell& c : script_fns) gc::mark_value(&c);
}

Cell call_script(int which, const Cell* args, int count) {
    Cell out;
    set_none(&out);
    if (cell::type(&script_fns[which]) != TYPE_FUNCTION) return out;
    static uint32_t name = symbol::make("gui");
    // The result is copied out before its stack cell is popped below.
    out = *interpreter::call_with(&script_fns[which], args, count, name, 0);
    // The event loop makes every call inside one native call: the answer's
    // cell goes back, or a long-running window would fill the stack.
    stack::pop(1);
    return out;
}

// Takes a single word or a block of words. Items of other types in the block are skipped, but a
// word that names no flag raises invalid-arg.
uint32_t get_flags(const Cell* face) {
    Cell* f = facet(face, fw().flags);
    if (!f) return 0;
    uint32_t t = cell::type(f);
    if (t == TYPE_WORD || t == TYPE_LIT_WORD) return flag_of_word(f);
    if (t != TYPE_BLOCK) return 0;
    Cell flags = *f;
    // rs_abs_at counts from the start of the series, so the block's own position is added: a block
    // advanced by two is read from its third item.
    uint32_t head = series::index(&flags), bits = 0;
    int32_t n = block::rs_length_q(&flags);
    for (int32_t i = 0; i < n; ++i) {
        Cell* c = block::rs_abs_at(&flags, head + static_cast<uint32_t>(i));
        if (cell::type(c) == TYPE_WORD || cell::type(c) == TYPE_LIT_WORD) bits |= flag_of_word(c);
    }
    return bits;
}

// Adds up offsets from the widget to its window, leaving the window's own out: a button at 2,1 in
// a group box at 5,3 gives 7,4. An id without a widget gives 0,0.
void absolute_of(uint32_t id, float& x, float& y) {
    x = y = 0;
    WidgetStore& s = widgets();
    for (Widget* w = s.get(id); w && w->kind != Kind::WINDOW; w = s.get(w->parent)) {
        x += w->x1;
        y += w->y1;
    }
}

void redraw() { backend().screen.redraw = true; }

bool has_focus(uint32_t id) {
    Widget* w = widgets().get(id);
    return w && (w->flags & wflag::FOCUSED);
}

// Moves the focus in a fixed order: the old widget loses its flag and hears UNFOCUS, then the
// window and the store record the new one, and FOCUS goes out last, so that its handler already
// finds has_focus true. A widget that has the focus already gets no event.
void set_focus(uint32_t id, uint32_t window) {
    WidgetStore& s = widgets();
    if (!s.get(id)) return;
    if (!s.get(window)) window = s.current;
    uint32_t old = s.focused;
    if (old == id) return;
    if (Widget* o = s.get(old)) {
        o->flags &= ~wflag::FOCUSED;
        send_event(old, event_type::UNFOCUS, EventRecord{old}, 0);
    }
    Widget* w = s.get(id);
    if (!w) return;  // the unfocus handling destroyed it
    if (Widget* win = s.get(window)) win->focused = id;
    s.focused = id;
    w->flags |= wflag::FOCUSED;
    send_event(id, event_type::FOCUS, EventRecord{id}, 0);
    redraw();
}

// Reads and checks the facets first, then makes the widget and links it to its window, and runs
// script code last. A bad flag or rate thus raises before the store has an entry for the face.
uint32_t make_view(const Cell* face_in, uint32_t parent) {
    Cell face = *face_in;
    collector::Root keep(&face);
    const FaceWords& fwd = fw();
    uint32_t flags = widget_flags_of(&face);
    float x = 0, y = 0, w = 0, h = 0;
    Cell* size = facet(&face, fwd.size);
    if (size && cell::type(size) == TYPE_PAIR) flags |= wflag::SIZE_PAIR;
    xy_of(size, w, h);
    uint32_t type = word_sym(facet(&face, fwd.type));
    Kind kind = kind_of(type);
    if (kind != Kind::SCREEN) xy_of(facet(&face, fwd.offset), x, y);
    if (!is_true(facet(&face, fwd.visible_q))) flags |= wflag::HIDDEN;
    if (!is_true(facet(&face, fwd.enabled_q))) flags |= wflag::DISABLED;
    // The rate is checked before anything is made.
    Cell rate = *facet(&face, fwd.rate);
    if (cell::type(&rate) != TYPE_NONE) {
        backend().timers.set_rate(0xFFFFFFFFu, &rate, timer_fired);
        backend().timers.remove(0xFFFFFFFFu);
    }

    WidgetStore& s = widgets();
    uint32_t id = s.make();
    Widget* wd = s.get(id);
    wd->kind = kind;
    wd->type = type;
    wd->flags = flags;
    wd->x1 = x;
    wd->y1 = y;
    wd->x2 = x + w;
    wd->y2 = y + h;
    // The hooks called further down read the text and data through this cell, so it must be set
    // before them.
    wd->face = face;
    Widget* par = s.get(parent);
    wd->parent = par ? parent : 0;
    if (kind == Kind::WINDOW) {
        wd->window = id;
        wd->ex1 = wd->x1, wd->ey1 = wd->y1, wd->ex2 = wd->x2, wd->ey2 = wd->y2;
        if (flags & wflag::FULLSCREEN) backend().screen.full_screen = true;
        s.last_window = id;
        // The first window takes the focus without an event or the focus flag; activate_window
        // adds the flag later.
        if (!s.focused) s.focused = id;
        s.windows.push_back(id);
    } else if (par) {
        wd->window = par->window;
        if (Widget* win = s.get(wd->window)) {
            grow_extent(*win, *wd);
            if (flags & wflag::CARET) ++win->carets;
        }
    }
    if (kind == Kind::BASE) {
        // A base may serve as the caret of another face. That face must have its widget already,
        // or the option has no effect; forget clears the link when the target goes.
        if (Cell* target = option(&face, fwd.caret); target && cell::type(target) == TYPE_OBJECT) {
            if (Widget* t = s.get(face_widget(target))) {
                wd->flags |= wflag::CARET_BASE;
                wd->caret_of = face_widget(target);
                t->flags |= wflag::CARET;
            }
        }
    }
    if (kind == Kind::FIELD) {
        s.get(id)->flags |= wflag::CARET;
        // The window counts its fields here and destroy_view counts them down again;
        // activate_window hides the cursor when the count is zero.
        if (Widget* win = s.get(s.get(id)->window)) ++win->carets;
        field_caret_from_text(id);
    }
    if (par) build_image_cells(id);
    // Until show gives the face its state, the face finds its widget here.
    s.making = id;
    run_update_hook(id);
    // The first focusable widget made in a window takes its focus. The lookup is repeated because
    // the update hook ran script code.
    if (Widget* made = s.get(id); made && made->kind != Kind::WINDOW && (made->flags & wflag::FOCUSABLE)) {
        Widget* win = s.get(made->window);
        if (win && !win->focused) set_focus(id, made->window);
    }
    s.making = 0;
    // The lasting timer starts at the end, and only if the scripts run above have left the widget
    // in place.
    if (cell::type(&rate) != TYPE_NONE && s.get(id)) backend().timers.set_rate(id, &rate, timer_fired);
    return id;
}

// Brings a widget in line with its face. The second item of the state block holds one bit for each
// changed facet; the bits are worked through in turn and set to 0 at the end.
void update_view(const Cell* face_in) {
    Cell face = *face_in;
    collector::Root keep(&face);
    uint32_t id = face_widget(&face);
    WidgetStore& s = widgets();
    Widget* w = s.get(id);
    if (!w) return;
    Cell* state = facet(&face, fw().state);
    Cell* bits_cell = block::rs_length_q(state) > 1 ? block::rs_abs_at(state, series::index(state) + 1) : nullptr;
    uint32_t bits = bits_cell && cell::type(bits_cell) == TYPE_INTEGER ? static_cast<uint32_t>(cell::get_int(bits_cell)) : 0;
    const FaceWords& fwd = fw();
    float a = 0, b = 0;
    if ((bits & 0x2) && xy_of(facet(&face, fwd.offset), a, b)) {
        // The size is taken before x1 and y1 change, so a move keeps it: a 10 by 4 widget moved to
        // 3,2 ends at 13,6. The size step comes after, as it measures from the new corner.
        float width = w->width(), height = w->height();
        w->x1 = a, w->y1 = b, w->x2 = a + width, w->y2 = b + height;
    }
    if ((bits & 0x4) && xy_of(facet(&face, fwd.size), a, b)) w->x2 = w->x1 + a, w->y2 = w->y1 + b;
    // Captures w by reference, so it acts on the pointer fetched again below.
    auto follow = [&](uint32_t flag, bool on) { w->flags = on ? w->flags | flag : w->flags & ~flag; };
    // A new image, or a new size the cells no longer fit.
    if (bits & (0x10 | 0x4)) {
        build_image_cells(id);
        w = s.get(id);
        if (!w) return;
    }
    if (bits & 0x100) follow(wflag::DISABLED, !is_true(facet(&face, fwd.enabled_q)));
    if (bits & 0x200) follow(wflag::HIDDEN, !is_true(facet(&face, fwd.visible_q)));
    if (bits & 0x800) {
        uint32_t f = widget_flags_of(&face);
        w = s.get(id);
        // Of the flags facet only these two are followed after creation; focusable and fullscreen
        // keep the values make_view gave them.
        follow(wflag::ALL_OVER, f & wflag::ALL_OVER);
        follow(wflag::PASSWORD, f & wflag::PASSWORD);
    }
    if (bits & 0x10000) {
        Cell rate = *facet(&face, fwd.rate);
        // A rate of none ends here with the old timer gone and no new one.
        backend().timers.remove(id);
        if (cell::type(&rate) != TYPE_NONE) backend().timers.set_rate(id, &rate, timer_fired);
    }
    if ((bits & 0x400) && s.get(id)->kind == Kind::WINDOW) {
        Cell* sel = facet(&face, fwd.selected);
        // A selected facet that holds no face gives the focus to the window itself.
        uint32_t target = sel && cell::type(sel) == TYPE_OBJECT ? face_widget(sel) : id;
        if (s.get(target)) set_focus(target, id);
    }
    if (s.get(id)) run_update_hook(id);
    redraw();
    // Fetched again, because hooks and focus handlers may have replaced the state or destroyed the
    // face, which leaves none there.
    state = facet(&face, fw().state);
    if (state && cell::type(state) == TYPE_BLOCK && block::rs_length_q(state) > 1)
        set_integer(block::rs_abs_at(state, series::index(state) + 1), 0);
}

// Clears the references to the widget, destroys its children through the pane, and then frees it.
// A face without a widget returns at once, so a second call does nothing.
void destroy_view(const Cell* face_in) {
    Cell face = *face_in;
    collector::Root keep(&face);
    uint32_t id = face_widget(&face);
    WidgetStore& s = widgets();
    if (!s.get(id)) return;
    forget(id);
    // The children first.
    Cell* pane = facet(&face, fw().pane);
    if (pane && cell::type(pane) == TYPE_BLOCK) {
        Cell children = *pane;
        collector::Root keep_pane(&children);
        uint32_t head = series::index(&children);
        // The length is read anew on every turn, as the pane may change during the walk.
        for (int32_t i = 0; i < block::rs_length_q(&children); ++i) {
            Cell child = *block::rs_abs_at(&children, head + static_cast<uint32_t>(i));
            if (cell::type(&child) == TYPE_OBJECT) destroy_view(&child);
        }
    }
    Widget* w = s.get(id);
    if (!w) return;
    bool window = w->kind == Kind::WINDOW;
    if (!window) {
        if (Widget* win = s.get(w->window); win && (w->flags & wflag::CARET)) --win->carets;
    }
    s.free(id);
    // Without a state the face no longer counts as shown; text_list_event, for one, then leaves
    // its selection alone.
    if (Cell* state = facet(&face, fw().state)) set_none(state);
    if (!window) return;
    s.windows.erase(std::remove(s.windows.begin(), s.windows.end(), id), s.windows.end());
    if (s.last_window == id) s.last_window = 0;
    if (s.current == id) s.current = 0;
    // Needed although forget ran first: a focused child that went after it handed the focus back
    // to this window.
    if (s.focused == id) s.focused = 0;
    // The window below becomes the current one, and its focus handlers may run before this
    // returns.
    if (!s.windows.empty()) activate_window(s.windows.back());
}

void os_destroy_view(const Cell* face, bool window_loop) {
    destroy_view(face);
    if (window_loop) backend().post_quit_msg();
    if (!widgets().windows.empty()) redraw();
}

void activate_window(uint32_t id) {
    WidgetStore& s = widgets();
    Widget* win = s.get(id);
    if (!win) return;
    s.current = id;
    // The window's remembered focus is taken up again if that widget still exists.
    uint32_t target = s.get(win->focused) ? win->focused : id;
    // Hover, capture and pressed widgets may belong to the window that was in front, so they end
    // here.
    s.hovered = s.captured = 0;
    s.pressed.clear();
    if (s.focused != target) {
        // Unlike set_focus, this takes the flag from the old widget without sending UNFOCUS.
        if (Widget* o = s.get(s.focused)) o->flags &= ~wflag::FOCUSED;
        s.focused = target;
        if (Widget* t = s.get(target)) t->flags |= wflag::FOCUSED;
        send_event(target, event_type::FOCUS, EventRecord{target}, 0);
    } else if (Widget* t = s.get(target)) {
        t->flags |= wflag::FOCUSED;
    }
    // The FOCUS handler may have closed the window.
    win = s.get(id);
    if (win && win->carets == 0 && backend().screen.active) backend().screen.hide_cursor();
}

void show_window(uint32_t id) {
    activate_window(id);
    redraw();
}

void teardown() {
    WidgetStore& s = widgets();
    // A copy, because destroy_view erases from s.windows as it goes. Scripts may also close
    // further windows meanwhile, which the lookup below passes over.
    std::vector<uint32_t> wins = s.windows;
    for (uint32_t id : wins) {
        Widget* w = s.get(id);
        if (!w) continue;
        Cell face = w->face;
        collector::Root keep(&face);
        destroy_view(&face);
    }
    Screen& sc = backend().screen;
    // The screen and store are reset after the loop, since destroying one window activates the
    // next and sets the focus again. The next run then starts from a zero size and no window.
    sc.resize_screen(0, 0);
    sc.buffer.width = sc.buffer.height = 0;
    sc.lines_above = 0;
    sc.caret_column = sc.caret_row = 0;
    sc.origin_row = sc.origin_column = 0;
    sc.full_screen = false;
    s.current = s.last_window = s.hovered = s.focused = s.captured = 0;
    s.windows.clear();
    s.pressed.clear();
    backend().click_state = 0;
    backend().click_counter = 0;
    sc.mouse_tracking = false;
}

}  // namespace zel::view::terminal::gui
