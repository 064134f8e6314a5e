// The terminal's widgets: one record for every face shown, the window
// stack, and the pointers of the focused, hovered and captured widgets.
// Records are named by id (slot and generation, as the face's handle holds
// it), never by address: an id of a widget freed meanwhile finds nothing, so
// code that ran script code (an actor may close any window) looks its
// widgets up again and stops at one that died.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "runtime/cell.h"
#include "view/terminal/cells.h"

namespace zel::view::terminal {

namespace wflag {
constexpr uint32_t SIZE_PAIR = 0x10000;
constexpr uint32_t HIDDEN = 0x20000;
constexpr uint32_t DISABLED = 0x40000;
constexpr uint32_t ALL_OVER = 0x100000;
constexpr uint32_t CARET = 0x200000;
constexpr uint32_t FOCUSABLE = 0x400000;
constexpr uint32_t AWAY = 0x1000000;
constexpr uint32_t FOCUSED = 0x2000000;
constexpr uint32_t PASSWORD = 0x10000000;
constexpr uint32_t FULLSCREEN = 0x40000000;
constexpr uint32_t CARET_BASE = 0x80000000u;
}  // namespace wflag

// The face flag words' bits.
namespace face_flag {
constexpr uint32_t ALL_OVER = 0x1, FOCUSABLE = 0x2, PASSWORD = 0x80000, FULLSCREEN = 0x200000;
}

// What picks a widget's hooks.
enum class Kind : uint8_t {
    OTHER, WINDOW, BASE, BUTTON, FIELD, PROGRESS, TEXT_LIST, GROUP_BOX, CHECK, RADIO, RICH_TEXT, SCREEN
};

struct Widget {
    uint32_t gen = 0;
    bool live = false;
    Kind kind = Kind::OTHER;
    uint32_t type = 0;  // the type word's symbol
    uint32_t flags = 0;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // relative to the parent
    uint32_t parent = 0;                   // ids; 0 none
    uint32_t window = 0;                   // the window it is in (itself for a window)
    Cell face{};                           // marked by the backend's marker
    bool has_ui = false;
    std::u32string ui;
    // The face's image as cells, a row of `image_columns` after another.
    std::vector<ScreenCell> image;
    int32_t image_columns = 0;
    // Field: caret index, caret column, used width. Text list: the head.
    int32_t caret_index = 0, caret_column = 0, used = 0;
    int32_t head = 0;
    // Its shown text is rebuilt before the next frame (a text list told of
    // items about to be taken out of its data).
    bool stale = false;
    // A caret base: the widget whose caret it shows.
    uint32_t caret_of = 0;
    // A window's record.
    float ex1 = 0, ey1 = 0, ex2 = 0, ey2 = 0;
    uint32_t focused = 0;
    int32_t carets = 0;

    float width() const { return x2 - x1; }
    float height() const { return y2 - y1; }
};

class WidgetStore {
public:
    static constexpr uint32_t SLOT_BITS = 20;
    static constexpr uint32_t SLOT_MASK = (1u << SLOT_BITS) - 1;

    // A new zeroed record's id (never 0).
    uint32_t make();
    // The record, or null for 0 or an id whose widget was freed.
    Widget* get(uint32_t id);
    void free(uint32_t id);

    // The backend's pointers.
    uint32_t current = 0;      // the top window
    uint32_t last_window = 0;  // the window made last
    uint32_t hovered = 0, focused = 0, captured = 0;
    float last_x = 0, last_y = 0;
    std::vector<uint32_t> windows;  // in the order they opened
    std::vector<uint32_t> pressed;
    // The widget being made: its face has no state yet.
    uint32_t making = 0;

    template <class F>
    void each_live(F f) {
        for (Widget& w : slots_)
            if (w.live) f(w);
    }
    uint32_t id_of(const Widget& w) const {
        return w.gen << SLOT_BITS | (static_cast<uint32_t>(&w - slots_.data()) + 1);
    }

private:
    std::vector<Widget> slots_;
    std::vector<uint32_t> free_;
};

WidgetStore& widgets();

// The widget id a face's state holds (its first value, a handle); 0 when
// the face has none.
uint32_t face_widget(const Cell* face);
// The handle! cell of a widget id.
void set_widget_handle(Cell* out, uint32_t id);
// The id a handle holds; 0 for another value.
uint32_t handle_widget(const Cell* handle);

// Marks the faces the widgets hold (registered once by init).
void mark_widgets();

}  // namespace zel::view::terminal
