// Events routed to widgets: keys to the focused widget, buttons and moves
// down the tree under the pointer, and every event through the widget's own
// hook and the face's actors. Any actor may destroy any widget (its own
// window too): after each call the widgets in hand are looked up again.
#include <algorithm>
#include "runtime/datatypes/char.h"
#include "runtime/datatypes/event.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/none.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/word.h"
#include "runtime/memory/guards.h"
#include "runtime/stack.h"
#include "view/terminal/backend.h"
#include "view/terminal/face_access.h"
#include "view/terminal/gui.h"

namespace zel::view::terminal::gui {

namespace {

struct Level {
    uint32_t id;
    float x, y;  // the pointer in the widget's parent's coordinates less its own offset
};

// Children are tried from the last in the pane to the first, so where two overlap the later one
// wins. The answer is 0 when no child is hit.
uint32_t hit_test(uint32_t id, float x, float y) {
    WidgetStore& s = widgets();
    Widget* w = s.get(id);
    if (!w) return 0;
    Cell* pane = facet(&w->face, fw().pane);
    if (!pane || cell::type(pane) != TYPE_BLOCK) return 0;
    // The pane's block may stand past its head, so children are counted from its own index.
    uint32_t head = series::index(pane);
    for (int32_t i = block::rs_length_q(pane) - 1; i >= 0; --i) {
        Cell* child = block::rs_abs_at(pane, head + static_cast<uint32_t>(i));
        if (cell::type(child) != TYPE_OBJECT) continue;
        uint32_t cid = face_widget(child);
        Widget* c = s.get(cid);
        // A hidden child, or one without a widget, is passed over and lets the pointer reach a
        // sibling under it.
        if (!c || (c->flags & wflag::HIDDEN)) continue;
        // The right and bottom edges are exclusive: a widget from 2 to 5 takes columns 2, 3 and 4.
        if (c->x1 <= x && x < c->x2 && c->y1 <= y && y < c->y2) return cid;
    }
    return 0;
}

// The widgets under the pointer from the current window down.
std::vector<Level> path_at(float x, float y) {
    std::vector<Level> path;
    uint32_t cur = widgets().current;
    if (!widgets().get(cur)) return path;
    // The window goes in without a bounds test and with the pointer unchanged. With a panel at
    // (10, 5) and a button in it at (2, 1), a pointer at (14, 7) gives (14, 7), (4, 2) and (2, 1).
    path.push_back({cur, x, y});
    while (uint32_t child = hit_test(cur, x, y)) {
        Widget* c = widgets().get(child);
        x -= c->x1;
        y -= c->y1;
        path.push_back({child, x, y});
        cur = child;
    }
    return path;
}

// The test starts at b's parent, so a widget does not count as its own ancestor.
bool is_ancestor(uint32_t a, uint32_t b) {
    WidgetStore& s = widgets();
    for (Widget* w = s.get(b); w; w = s.get(w->parent))
        if (w->parent == a) return true;
    return false;
}

bool ancestor_or_sibling(uint32_t a, uint32_t b) {
    Widget *wa = widgets().get(a), *wb = widgets().get(b);
    if (!wa || !wb) return false;
    // Two widgets without a parent are not siblings, hence the test for a non-zero parent.
    return is_ancestor(a, b) || (wa->parent && wa->parent == wb->parent);
}

// A widget gets no events while it or a face it is in (a window below a
// modal one) is disabled.
bool disabled(uint32_t id) {
    WidgetStore& s = widgets();
    for (Widget* w = s.get(id); w; w = s.get(w->parent))
        if (w->flags & wflag::DISABLED) return true;
    return false;
}

bool is_done(const Cell* c) {
    static uint32_t done_sym = 0;
    if (!done_sym) done_sym = symbol::resolve(symbol::make("done"));
    return word_sym(c) == done_sym;
}

}  // namespace

// The event cell carries only the type, the flags and the record's number; event_field finds the
// record again by that number when a script asks for a field.
bool dispatch_to_actors(uint8_t type, const EventRecord& r, uint32_t flags) {
    Cell e;
    cell::set(&e, TYPE_EVENT, type, event_records().make(r), flags);
    Cell result = call_script(FN_AWAKE, &e, 1);
    return is_done(&result);
}

// The widget's hook runs before the actors, and the id is looked up again between them because the
// hook may destroy the widget. False means refused as well as not done.
bool send_event(uint32_t id, uint8_t type, const EventRecord& r, uint32_t flags) {
    if (!widgets().get(id) || disabled(id)) return false;
    event_hook(id, type, r, flags);
    if (!widgets().get(id)) return false;
    return dispatch_to_actors(type, r, flags);
}

bool send_event_at(uint32_t id, uint8_t type, float x, float y, uint32_t flags) {
    return send_event(id, type, EventRecord{id, x, y, 0, 0}, flags);
}

// Goes to the actors without the widget's hook. The picked number travels in the record's key
// slot, where event_field reads it.
bool send_to_actors(uint32_t id, uint8_t type, int32_t picked, uint32_t flags) {
    if (!widgets().get(id) || disabled(id)) return false;
    return dispatch_to_actors(type, EventRecord{id, 0, 0, picked, 0}, flags);
}

// Here the actors come before the hook, the reverse of send_event: a done from KEY_DOWN stops KEY,
// and a done from either keeps the key from the widget's own handling. An id of 0 means the
// focused widget.
bool send_key(uint32_t id, int32_t key, uint32_t flags) {
    WidgetStore& s = widgets();
    uint32_t target = id ? id : s.focused;
    if (!s.get(target) || disabled(target) || key == 0) return false;
    EventRecord r{target, 0, 0, key, 0};
    if (dispatch_to_actors(event_type::KEY_DOWN, r, flags)) return true;
    if (!s.get(target)) return false;
    if (dispatch_to_actors(event_type::KEY, r, flags)) return true;
    if (!s.get(target)) return false;
    event_hook(target, event_type::KEY, r, flags);
    return false;
}

namespace {

// Pointer events go to the deepest enabled widget under the pointer only:
// the view engine's awake passes them on to the face's parents until one
// answers done, so the backend's own passing up would give each parent
// the event twice.
const Level* target_of(const std::vector<Level>& path) {
    // The answer points into the caller's path, so that vector must outlive it and stay unchanged.
    for (size_t i = path.size(); i-- > 0;)
        if (widgets().get(path[i].id) && !disabled(path[i].id)) return &path[i];
    return nullptr;
}

void mouse_button(uint8_t type, float x, float y, uint32_t flags) {
    WidgetStore& s = widgets();
    Backend& b = backend();
    // The widget hovered at the press is captured, so that it can still be told of drags and the
    // release after the pointer has left it.
    if (type == event_type::DOWN) s.captured = s.hovered;
    std::vector<Level> path = path_at(x, y);
    if (const Level* l = target_of(path)) {
        if (type == event_type::DOWN) s.pressed.push_back(l->id);
        send_event_at(l->id, type, l->x, l->y, flags);
        // A click needs the release to land on a widget that is in the pressed list; pressing one
        // widget and releasing on another gives none.
        bool pressed = std::find(s.pressed.begin(), s.pressed.end(), l->id) != s.pressed.end();
        if (type == event_type::UP && pressed && s.get(l->id)) {
            // Read before the click is sent, since what the click's actor runs could change the
            // click state.
            bool dbl = b.double_click_due();
            send_event_at(l->id, event_type::CLICK, l->x, l->y, flags);
            if (dbl && s.get(l->id)) {
                send_event_at(l->id, event_type::DBL_CLICK, l->x, l->y, flags);
                b.click_state = 10;
            }
        }
    }
    if (type != event_type::UP) return;
    if (!path.empty()) {
        uint32_t deepest = path.back().id;
        Widget* d = s.get(deepest);
        // Focus moves on the release, after the click events, and the widget is looked up again
        // because they may have destroyed it.
        if (d && (d->flags & wflag::FOCUSABLE) && !(d->flags & wflag::FOCUSED)) set_focus(deepest, 0);
    }
    if (Widget* c = s.get(s.captured); c && (c->flags & wflag::AWAY)) {
        float ax, ay;
        absolute_of(s.captured, ax, ay);
        // The captured widget gets the release in its own coordinates, which may be negative or
        // past its size.
        send_event_at(s.captured, event_type::UP, x - ax, y - ay, flags);
    }
    s.captured = 0;
    s.pressed.clear();
    // A first release goes from 0 to 2; a double click sets 10, which ends here as 0, so a third
    // quick click counts as a new first one.
    b.click_state = b.click_state == 10 ? 0 : 2;
    b.click_counter = 0;
}

void mouse_over(float x, float y, uint32_t flags, bool drag) {
    WidgetStore& s = widgets();
    std::vector<Level> path = path_at(x, y);
    if (path.empty()) return;
    const Level deepest = path.back();
    // The widget that has had an OVER for this move, so that the loop for ALL_OVER widgets doesn't
    // send it a second one.
    uint32_t told = 0;
    if (deepest.id != s.hovered) {
        uint32_t h = s.hovered;
        if (!s.get(h)) {
            send_event_at(deepest.id, event_type::OVER, deepest.x, deepest.y, flags);
            told = deepest.id;
        } else if (ancestor_or_sibling(deepest.id, h)) {
            // The pointer left the hovered widget for its ancestor or sibling: the old widget is
            // told with the AWAY flag, at the saved position. If captured, it is marked AWAY
            // first, which the drag and release code test.
            float ax, ay;
            absolute_of(h, ax, ay);
            if (h == s.captured) s.get(h)->flags |= wflag::AWAY;
            send_event_at(h, event_type::OVER, s.last_x - ax, s.last_y - ay, flags | event_flag::AWAY);
        } else if (ancestor_or_sibling(h, deepest.id) && s.get(deepest.id)) {
            s.get(deepest.id)->flags &= ~wflag::AWAY;
            send_event_at(deepest.id, event_type::OVER, deepest.x, deepest.y, flags);
            told = deepest.id;
        }
        // The actors called above may have destroyed the new widget; 0 then makes the next move
        // count as a fresh entry.
        s.hovered = s.get(deepest.id) ? deepest.id : 0;
        s.last_x = x, s.last_y = y;
    }
    // The deepest widget that wants every move gets it.
    for (size_t i = path.size(); i-- > 0;) {
        Widget* w = s.get(path[i].id);
        if (!w || !(w->flags & wflag::ALL_OVER)) continue;
        if (path[i].id != told) send_event_at(path[i].id, event_type::OVER, path[i].x, path[i].y, flags);
        // One widget at most gets the move here, even if its ancestors want every move too.
        break;
    }
    Widget* c = s.get(s.captured);
    if (drag && c && (c->flags & wflag::AWAY) && (c->flags & wflag::ALL_OVER)) {
        float ax, ay;
        absolute_of(s.captured, ax, ay);
        send_event_at(s.captured, event_type::OVER, x - ax, y - ay, flags);
    }
}

void mouse_wheel(double step, float x, float y, uint32_t flags) {
    std::vector<Level> path = path_at(x, y);
    if (const Level* l = target_of(path))
        dispatch_to_actors(event_type::WHEEL, EventRecord{l->id, l->x, l->y, 0, step}, flags);
}

}  // namespace

void dispatch(const InputEvent& e) {
    switch (e.type) {
        case event_type::KEY: send_key(0, e.key, e.flags); break;
        case event_type::DOWN: case event_type::UP: case event_type::MID_DOWN: case event_type::MID_UP:
        case event_type::ALT_DOWN: case event_type::ALT_UP: mouse_button(e.type, e.x, e.y, e.flags); break;
        case event_type::OVER: mouse_over(e.x, e.y, e.flags, e.drag); break;
        case event_type::WHEEL: mouse_wheel(e.picked, e.x, e.y, e.flags); break;
        default: break;
    }
}

void timer_fired(uint32_t owner, int32_t) { send_event(owner, event_type::TIME, EventRecord{owner}, 0); }

void resized(uint32_t, uint32_t) {
    // A copy of the list, because an actor may close windows while it is walked; send_event
    // refuses an id that is gone.
    std::vector<uint32_t> wins = widgets().windows;
    for (uint32_t id : wins) send_event(id, event_type::RESIZE, EventRecord{id}, 0);
    Screen& screen = backend().screen;
    if (screen.alt_screen) {
        screen.redraw = true;
        screen.present();
    }
}

// A record that can't be found gives none for each field, and a destroyed widget gives none for
// the face and window.
Cell* event_field(const Cell* e, int field) {
    const EventRecord* r = event_records().find(e->w2);
    Widget* w = r ? widgets().get(r->widget) : nullptr;
    switch (field) {
        case event::F_FACE: return w ? stack::push(&w->face) : none::push();
        case event::F_WINDOW: {
            Widget* win = w ? widgets().get(w->window) : nullptr;
            return win ? stack::push(&win->face) : none::push();
        }
        case event::F_OFFSET:
            return r ? pair::push(static_cast<int32_t>(r->x), static_cast<int32_t>(r->y)) : none::push();
        case event::F_KEY:
            if (!r || (e->w1 != event_type::KEY && e->w1 != event_type::KEY_DOWN) || r->key == 0) return none::push();
            // Negative codes are named keys and come back as words; positive ones are code points
            // and come back as characters.
            if (r->key < 0) {
                const char* name = key_name(r->key);
                if (!name) return none::push();
                Cell word;
                word::load(name, &word);
                return stack::push(&word);
            }
            return char_::push(static_cast<uint32_t>(r->key));
        case event::F_PICKED:
            if (!r) return none::push();
            if (e->w1 == event_type::WHEEL) return float_::push(r->picked);
            return integer::push(r->key);
        default: return none::push();
    }
}

}  // namespace zel::view::terminal::gui
