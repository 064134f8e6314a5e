// The window's widgets drawn each frame: the tree walked in pane order,
// each widget by its type's render hook, text laid out by text_layout.
#include "view/terminal/render.h"
#include <cmath>
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "runtime/memory/guards.h"
#include "view/terminal/backend.h"
#include "view/terminal/face_access.h"
#include "view/terminal/gui.h"

namespace zel::view::terminal {

namespace {

// Draws the current window into the screen's cell buffer once per frame. render_tree first runs
// the update hooks of stale widgets, then render_children walks the pane blocks depth first, so a
// child paints over its parent and a later sibling over an earlier one. Each widget goes through
// render_widget, which picks flags by kind, has render_face paint it, and adds a group box's
// border or a field's caret. The rectangle it returns clips the children, and an empty one skips
// the whole subtree. Update hooks and draw blocks may change the widget store, so ids rather than
// Widget pointers are carried across them.
DrawFaceHook draw_face_hook = nullptr;

// The box-drawing corners, square then round: top-left, top-right,
// bottom-left, bottom-right.
constexpr uint32_t CORNERS[2][4] = {{0x250C, 0x2510, 0x2514, 0x2518}, {0x256D, 0x256E, 0x2570, 0x256F}};
constexpr uint32_t VERTICAL = 0x2502, HORIZONTAL = 0x2500;

int32_t cells(float v) { return static_cast<int32_t>(std::floor(v)); }

// Runs after render_face, over the background already filled. The clip must lie inside the buffer,
// because put casts coordinates to unsigned on the strength of that test alone.
void border(ScreenBuffer& buf, uint32_t id, int32_t x, int32_t y, const ClipRect& clip) {
    Widget* w = widgets().get(id);
    const Cell* face = &w->face;
    const FaceWords& fwd = fw();
    bool round = word_sym(option(face, fwd.border_corners)) == fwd.round;
    Cell* colour_cell = option(face, fwd.border_color);
    bool coloured = colour_cell && cell::type(colour_cell) == TYPE_TUPLE;
    uint32_t fg = coloured ? tuple_colour(colour_cell) : 0;
    // The last column and row are inclusive: a box at x 2 with width 10 has its right edge at
    // column 11.
    int32_t x2 = x + cells(w->width()) - 1, y2 = y + cells(w->height()) - 1;
    auto put = [&](int32_t cx, int32_t cy, uint32_t ch) {
        if (cx < clip.x1 || cx >= clip.x2 || cy < clip.y1 || cy >= clip.y2) return;
        ScreenCell& c = buf.at(static_cast<uint32_t>(cx), static_cast<uint32_t>(cy));
        c.ch = ch;
        // The cell now holds a character of its own, so it can't stay marked as the continuation
        // of another.
        c.attrs &= ~attr::CONTINUATION;
        if (coloured) c.fg = fg;
    };
    for (int32_t cx = x + 1; cx < x2; ++cx) put(cx, y, HORIZONTAL), put(cx, y2, HORIZONTAL);
    for (int32_t cy = y + 1; cy < y2; ++cy) put(x, cy, VERTICAL), put(x2, cy, VERTICAL);
    const uint32_t* corner = CORNERS[round ? 1 : 0];
    // Corners go last, so in a box one row high, where y2 equals y, the bottom pair replaces the
    // top pair.
    put(x, y, corner[0]);
    put(x2, y, corner[1]);
    put(x, y2, corner[2]);
    put(x2, y2, corner[3]);
    Cell* text = facet(face, fwd.text);
    if (text && cell::type(text) == TYPE_STRING) {
        // The title overwrites the top line but is cut to the columns between the corners, since
        // x2 is exclusive here.
        ClipRect top = intersect(clip, ClipRect{x + 1, y, x2, y + 1});
        layout_text(buf, text_of(text), x + 1, y, top, TextStyle{render_flag::SGR, 0, font_colour(face)});
    }
}

// Text attributes and render switches share one word. Group boxes, checks and radios skip the text
// step of render_face: the first has its title written by border, and the others still show their
// ui string, which NO_TEXT doesn't suppress.
uint32_t render_flags_of(const Widget& w) {
    bool focused = w.flags & wflag::FOCUSED;
    switch (w.kind) {
        case Kind::BUTTON: return render_flag::SGR | (focused ? attr::REVERSE : 0);
        case Kind::FIELD: return render_flag::SGR | (w.flags & wflag::PASSWORD ? attr::MASKED : 0);
        case Kind::PROGRESS: case Kind::RICH_TEXT: return 0;
        case Kind::GROUP_BOX: return render_flag::NO_TEXT;
        case Kind::CHECK: case Kind::RADIO: return render_flag::SGR | render_flag::NO_TEXT | (focused ? attr::REVERSE : 0);
        default: return render_flag::SGR;
    }
}

// The widget's render hook at its absolute position; the rectangle its
// children are cut by.
ClipRect render_widget(Screen& screen, uint32_t id, int32_t x, int32_t y, const ClipRect& parent) {
    WidgetStore& s = widgets();
    Widget* w = s.get(id);
    switch (w->kind) {
        case Kind::WINDOW: case Kind::SCREEN: return parent;
        case Kind::BASE:
            if (w->flags & wflag::CARET_BASE) {
                // A caret base paints nothing; it only places the terminal caret at its own corner
                // while the widget it serves has focus.
                if (gui::has_focus(w->caret_of)) {
                    screen.caret = true;
                    screen.caret_column = x;
                    screen.caret_row = y;
                }
                return intersect(parent, ClipRect{x, y, x + cells(w->width()), y + cells(w->height())});
            }
            break;
        default: break;
    }
    uint32_t flags = render_flags_of(*w);
    ClipRect drawn = render_face(screen.buffer, x, y, id, flags, parent);
    w = s.get(id);
    if (!w) return ClipRect{};  // its draw block took it away
    if (w->kind == Kind::GROUP_BOX && !drawn.empty()) border(screen.buffer, id, x, y, drawn);
    if (w->kind == Kind::FIELD && (w->flags & wflag::FOCUSED) && (w->flags & wflag::CARET)) {
        gui::field_sync_caret(id);
        screen.caret = true;
        screen.caret_column = x + w->caret_column;
        screen.caret_row = y;
    }
    return drawn;
}

void render_children(Screen& screen, const Cell* face, int32_t x, int32_t y, const ClipRect& clip) {
    Cell* pane = facet(face, fw().pane);
    if (!pane || cell::type(pane) != TYPE_BLOCK) return;
    // The cell is copied and rooted because drawing a child can run a draw block while this loop
    // still needs the pane. The length is read again on each pass for the same reason.
    Cell children = *pane;
    collector::Root keep(&children);
    uint32_t head = series::index(&children);
    for (int32_t i = 0; i < block::rs_length_q(&children); ++i) {
        Cell child = *block::rs_abs_at(&children, head + static_cast<uint32_t>(i));
        if (cell::type(&child) != TYPE_OBJECT) continue;
        uint32_t id = face_widget(&child);
        Widget* w = widgets().get(id);
        if (!w || (w->flags & wflag::HIDDEN)) continue;
        // Offsets are relative to the parent and floored at each level: a panel at 3.7 holding a
        // child at 2.6 puts the child at column 3 + 2 = 5, not 6.
        int32_t cx = x + cells(w->x1), cy = y + cells(w->y1);
        ClipRect inner = render_widget(screen, id, cx, cy, clip);
        if (!inner.empty()) render_children(screen, &child, cx, cy, inner);
    }
}

}  // namespace

void set_draw_face_hook(DrawFaceHook hook) { draw_face_hook = hook; }

// Paints in layers, each over the last: background, image, ui string, text or hint, draw block.
// The id must name a live widget. Returns the visible part of the box, empty when nothing shows.
ClipRect render_face(ScreenBuffer& buf, int32_t x, int32_t y, uint32_t id, uint32_t flags, const ClipRect& parent) {
    Widget* w = widgets().get(id);
    Cell face = w->face;
    collector::Root keep(&face);
    const FaceWords& fwd = fw();
    TextStyle style{flags, para_align(&face), font_colour(&face), tuple_colour(facet(&face, fwd.color))};
    int32_t width = cells(w->width()), height = w->kind == Kind::FIELD ? 1 : cells(w->height());
    ClipRect box{x, y, x + width, y + height};
    ClipRect clip = intersect(intersect(box, parent), screen_rect(buf));
    clip.x1 = std::max(clip.x1, 0), clip.y1 = std::max(clip.y1, 0);
    if (clip.empty()) return clip;
    fill_rect(buf, clip, style.bg);
    // Image cells are stored row by row: with 8 columns, index 19 is row 2, column 3. Testing
    // image_columns first also keeps the division from seeing zero.
    for (size_t i = 0; w->image_columns > 0 && i < w->image.size(); ++i) {
        const ScreenCell& c = w->image[i];
        int32_t row = static_cast<int32_t>(i) / w->image_columns, column = static_cast<int32_t>(i) % w->image_columns;
        put_clipped(buf, x + column, y + row, c.ch, c.fg, c.bg, c.attrs, clip);
    }
    if (w->has_ui) layout_text(buf, w->ui, x, y, clip, style);
    if (!(flags & render_flag::NO_TEXT)) {
        Cell* text = facet(&face, fwd.text);
        std::u32string shown;
        TextStyle look = style;
        // Empty or missing text falls back to the hint, dimmed.
        if (text && string::is_family(cell::type(text)) && string::rs_length_q(text) > 0) {
            shown = text_of(text);
        } else if (Cell* hint = option(&face, fwd.hint); hint && cell::type(hint) == TYPE_STRING) {
            shown = text_of(hint);
            look.flags |= attr::DIM;
        }
        if (!shown.empty()) {
            int32_t tx = x, ty = y;
            if (style.align & (align::CENTER | align::RIGHT | align::MIDDLE | align::BOTTOM)) {
                TextSize size = measure_text(shown, style.align & align::WRAP ? width : 0);
                // Text of width 4 in a box of 10 moves right by 3. Text wider than the box gets a
                // negative shift, and the clip cuts what sticks out.
                if (style.align & align::CENTER) tx += (width - size.width) / 2;
                if (style.align & align::RIGHT) tx += width - size.width;
                if (style.align & align::MIDDLE) ty += (height - size.lines) / 2;
                if (style.align & align::BOTTOM) ty += height - size.lines;
            }
            layout_text(buf, shown, tx, ty, clip, look);
        }
    }
    Cell* draw = facet(&face, fwd.draw);
    if (draw_face_hook && draw && cell::type(draw) == TYPE_BLOCK && block::rs_length_q(draw) > 0) {
        Cell commands = *draw;
        collector::Root keep_draw(&commands);
        // The hook may destroy this widget, so w must not be used after the call; box and clip are
        // values taken beforehand.
        draw_face_hook(buf, &face, &commands, box, clip);
    }
    return clip;
}

namespace gui {

// Without a live current window it returns false and leaves both outputs untouched.
bool window_size(double& w, double& h) {
    Widget* win = widgets().get(widgets().current);
    if (!win) return false;
    w = win->width();
    h = win->height();
    return true;
}

void render_tree(Screen& screen) {
    std::vector<uint32_t> stale;
    widgets().each_live([&](Widget& w) {
        if (w.stale) stale.push_back(widgets().id_of(w));
        // The mark is cleared before the hooks run, so a widget marked again by a hook is picked
        // up next frame. Ids are collected first so that no hook runs during the walk over the
        // store.
        w.stale = false;
    });
    for (uint32_t sid : stale) run_update_hook(sid);
    // Read after the hooks, so the frame shows whichever window is current once they have
    // finished.
    uint32_t id = widgets().current;
    Widget* win = widgets().get(id);
    if (!win || (win->flags & wflag::HIDDEN)) return;
    Cell face = win->face;
    collector::Root keep(&face);
    render_children(screen, &face, 0, 0, screen_rect(screen.buffer));
}

}  // namespace gui

}  // namespace zel::view::terminal
