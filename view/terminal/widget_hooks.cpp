// What each widget type does itself with an event: fields edit their text,
// text lists move their selection, check boxes and radio buttons switch,
// buttons take Space as a click. Changes to the face go through the script
// side, so that the face reacts to them as to a script's own.
#include <algorithm>
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/char.h"
#include "runtime/datatypes/hash.h"
#include "runtime/datatypes/map.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/word.h"
#include "runtime/memory/guards.h"
#include "view/terminal/backend.h"
#include "view/terminal/face_access.h"
#include "view/terminal/gui.h"
#include "view/terminal/text_layout.h"

namespace zel::view::terminal::gui {

namespace {

// Hands the face, the facet's name as a word and the value to the script side. Script code runs in
// this call, so callers look the widget up again before using it.
void set_facet(const Cell* face, const char* name, const Cell* value) {
    Cell args[3];
    args[0] = *face;
    word::load(name, &args[1]);
    args[2] = *value;
    call_script(FN_SET_FACET, args, 3);
}

// The characters of a text that fit into `width` cells, and their cells.
void fit(const std::u32string& text, int32_t width, int32_t& count, int32_t& cells) {
    // Stops at the first character that does not fit whole: with width 5 and three characters of 2
    // cells, count is 2 and cells is 4.
    count = cells = 0;
    for (char32_t c : text) {
        int32_t w = char_width(c);
        if (cells + w > width) break;
        cells += w;
        ++count;
    }
}

// The caret state kept consistent with a text a script may have changed
// (cleared, shortened): the caret stays at its index where the text still
// reaches it, and the used width is the text's.
void sync_caret(Widget& w, const std::u32string& text) {
    // The index may equal the text's size, which puts the caret after the last character.
    w.caret_index = std::clamp<int32_t>(w.caret_index, 0, static_cast<int32_t>(text.size()));
    w.caret_column = w.used = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        int32_t cw = char_width(text[i]);
        if (static_cast<int32_t>(i) < w.caret_index) w.caret_column += cw;
        w.used += cw;
    }
}

// Edits through the script side: the caret state is brought in line with the text, moved for the
// key, and then FN_REMOVE or FN_INSERT changes the text itself. w is not used after those calls,
// because the script may have destroyed the widget.
void field_key(uint32_t id, int32_t key, uint32_t flags) {
    WidgetStore& s = widgets();
    Widget* w = s.get(id);
    Cell face = w->face;
    collector::Root keep(&face);
    Cell* text_cell = facet(&face, fw().text);
    std::u32string text = text_of(text_cell);
    sync_caret(*w, text);
    bool special = flags & event_flag::SPECIAL_KEY;
    int32_t i = w->caret_index;
    if (key == 9 || key == 13 || key == 0) return;
    if ((special && key == key_code::LEFT) || (!special && key == 2)) {
        if (i > 0) {
            w->caret_column -= char_width(text[static_cast<size_t>(i - 1)]);
            --w->caret_index;
        }
    } else if ((special && key == key_code::RIGHT) || (!special && key == 6)) {
        if (i < static_cast<int32_t>(text.size())) {
            w->caret_column += char_width(text[static_cast<size_t>(i)]);
            ++w->caret_index;
        }
    } else if (special) {
        // The remaining special keys end here, before the tests below could take their codes for
        // characters to insert.
        return;
    } else if (key == 8 || key == 127) {
        if (i <= 0) return;
        int32_t cw = char_width(text[static_cast<size_t>(i - 1)]);
        w->caret_index = i - 1;
        w->caret_column -= cw;
        w->used -= cw;
        Cell args[2];
        args[0] = face;
        // The script gets the 0-based index of the character before the caret: with the caret at
        // 3, character 2 goes.
        set_integer(&args[1], i - 1);
        call_script(FN_REMOVE, args, 2);
    } else if (key < 32) {
        return;
    } else {
        int32_t cw = char_width(static_cast<uint32_t>(key));
        // With width 10 and 9 cells used, a character of one cell still goes in (9 < 9 is false),
        // while one of two cells is refused (8 < 9).
        if (static_cast<int32_t>(w->width()) - cw < w->used) return;  // full: the field does not scroll
        w->caret_index = i + 1;
        w->caret_column += cw;
        w->used += cw;
        Cell args[3];
        args[0] = face;
        set_integer(&args[1], i);
        char_::set_code_point(cell::set(&args[2], TYPE_CHAR), static_cast<uint32_t>(key));
        call_script(FN_INSERT, args, 3);
    }
    redraw();
}

void field_click(uint32_t id, float x) {
    Widget* w = widgets().get(id);
    std::u32string text = text_of(facet(&w->face, fw().text));
    // The caret goes after the last character that lies whole to the left of x; a click past the
    // end of the text puts it at the end. The used width stays as it was.
    fit(text, static_cast<int32_t>(x), w->caret_index, w->caret_column);
    redraw();
}

// Gives -1 when the data is no list, so that a click finds no row and Down cannot move the
// selection.
int32_t item_count(const Cell* data) {
    if (!data) return -1;
    switch (cell::type(data)) {
        case TYPE_BLOCK: case TYPE_HASH: return block::rs_length_q(data);
        case TYPE_MAP: return static_cast<int32_t>(map::count(data));
        default: return -1;
    }
}

// A changed selection goes out as SELECT first, is then written to the face, and is followed by
// CHANGE. Handlers run at each stage, so the widget is looked up again after them and facet cells
// are fetched anew.
void text_list_event(uint32_t id, uint8_t type, const EventRecord& r, uint32_t flags) {
    WidgetStore& s = widgets();
    Widget* w = s.get(id);
    Cell face = w->face;
    collector::Root keep(&face);
    if (type == event_type::FOCUS) {
        run_update_hook(id);
        redraw();
        return;
    }
    int32_t count = item_count(facet(&face, fw().data));
    Cell* sel_cell = facet(&face, fw().selected);
    bool was_integer = sel_cell && cell::type(sel_cell) == TYPE_INTEGER;
    // Selections count from 1 while head and rows count from 0; 0 stands for no selection.
    int32_t old = was_integer ? cell::get_int(sel_cell) : 0;
    int32_t sel = old;
    int32_t visible = static_cast<int32_t>(w->height());
    if (type == event_type::KEY && (flags & event_flag::SPECIAL_KEY)) {
        if (r.key == key_code::UP) {
            if (sel > 1) --sel;
            // Scrolls by one row when the selected row lies above the view: with head 3 and the
            // selection going from 4 to 3, row 2 is above row 3 and head becomes 2.
            if (sel - 1 < w->head && w->head > 0) --w->head;
        } else if (r.key == key_code::DOWN) {
            if (sel < count) ++sel;
            // With 5 visible rows and head 0, moving from item 5 to 6 gives 0 < 1, so head becomes
            // 1.
            if (w->head < sel - visible) ++w->head;
        } else {
            return;
        }
    } else if (type == event_type::CLICK) {
        int32_t row = static_cast<int32_t>(r.y);
        // A click below the last item selects nothing.
        if (row < 0 || w->head + row >= count) return;
        sel = w->head + row + 1;
        // A selection that was no integer is first written as 0. The test after SELECT needs an
        // integer equal to old before it stores the new one.
        if (!was_integer) {
            Cell v;
            set_integer(&v, old);
            set_facet(&face, "selected", &v);
        }
    } else {
        return;
    }
    if (sel == old) {
        // The view may have scrolled although the selection stayed.
        redraw();
        return;
    }
    bool done = send_to_actors(id, event_type::SELECT, sel, 0);
    if (!s.get(id)) return;
    sel_cell = facet(&face, fw().selected);
    Cell* state = facet(&face, fw().state);
    // The new selection is written only while the face still has its state block and the handler
    // left the old value in place; a selection the handler made itself stands.
    if (state && cell::type(state) == TYPE_BLOCK && sel_cell && cell::type(sel_cell) == TYPE_INTEGER &&
        cell::get_int(sel_cell) == old) {
        Cell v;
        set_integer(&v, sel);
        set_facet(&face, "selected", &v);
        if (!s.get(id)) return;
        run_update_hook(id);
        redraw();
    }
    // CHANGE is held back when the SELECT handlers reported the event as done.
    if (!done && s.get(id)) send_to_actors(id, event_type::CHANGE, sel, 0);
}

void switch_event(uint32_t id, uint8_t type, const EventRecord& r, uint32_t flags) {
    WidgetStore& s = widgets();
    Widget* w = s.get(id);
    if (type == event_type::FOCUS) {
        redraw();
        return;
    }
    bool space = type == event_type::KEY && r.key == ' ' && !(flags & event_flag::SPECIAL_KEY);
    // A click on a radio is the built-in radio event function's: it
    // switches the radio and sends the one change.
    bool click = type == event_type::CLICK && w->kind == Kind::CHECK;
    if (!space && !click) return;
    Cell face = w->face;
    collector::Root keep(&face);
    Cell* data = facet(&face, fw().data);
    Cell v;
    // A radio can only be switched on here. For a check box none becomes true, a logic value is
    // flipped, and any other value becomes false.
    if (w->kind == Kind::RADIO || cell::type(data) == TYPE_NONE)
        set_logic(&v, true);
    else if (cell::type(data) == TYPE_LOGIC)
        set_logic(&v, data->w1 == 0);
    else
        set_logic(&v, false);
    set_facet(&face, "data", &v);
    // The face may react to the new data by destroying the widget.
    if (!s.get(id)) return;
    run_update_hook(id);
    redraw();
    if (s.get(id)) send_to_actors(id, event_type::CHANGE, 0, 0);
}

}  // namespace

void field_sync_caret(uint32_t id) {
    if (Widget* w = widgets().get(id)) sync_caret(*w, text_of(facet(&w->face, fw().text)));
}

void field_caret_from_text(uint32_t id) {
    Widget* w = widgets().get(id);
    if (!w) return;
    std::u32string text = text_of(facet(&w->face, fw().text));
    // The caret lands after the last character that fits the field, and used counts just that
    // part, whereas sync_caret measures the whole text.
    fit(text, static_cast<int32_t>(w->width()), w->caret_index, w->caret_column);
    w->used = w->caret_column;
}

int32_t text_list_head(uint32_t id) {
    Widget* w = widgets().get(id);
    if (!w) return 0;
    int32_t count = item_count(facet(&w->face, fw().data));
    // Keeps the last page full: 12 items in 5 rows allow a head of at most 7. A list shorter than
    // the view, or data that is no list (-1), gives 0. The corrected head is stored in the widget.
    int32_t last_page = std::max(0, count - static_cast<int32_t>(w->height()));
    if (w->head > last_page) w->head = last_page;
    return w->head;
}

void run_update_hook(uint32_t id) {
    Widget* w = widgets().get(id);
    if (!w) return;
    switch (w->kind) {
        case Kind::PROGRESS: case Kind::TEXT_LIST: case Kind::CHECK: case Kind::RADIO: break;
        default: return;
    }
    // The face is copied and rooted because the script may free the widget that holds it.
    Cell face = w->face;
    collector::Root keep(&face);
    call_script(FN_UPDATE, &face, 1);
}

void event_hook(uint32_t id, uint8_t type, const EventRecord& r, uint32_t flags) {
    Widget* w = widgets().get(id);
    if (!w) return;
    switch (w->kind) {
        case Kind::BUTTON:
            if (type != event_type::KEY) return;
            // Space goes back through send_event as a click, so handlers see it as they see one
            // from the mouse.
            if (r.key == ' ' && !(flags & event_flag::SPECIAL_KEY)) send_event(id, event_type::CLICK, EventRecord{id}, 0);
            redraw();
            return;
        case Kind::FIELD:
            if (type == event_type::KEY) field_key(id, r.key, flags);
            if (type == event_type::CLICK) field_click(id, r.x);
            return;
        case Kind::TEXT_LIST: text_list_event(id, type, r, flags); return;
        case Kind::CHECK: case Kind::RADIO: switch_event(id, type, r, flags); return;
        default: return;
    }
}

}  // namespace zel::view::terminal::gui
