// The terminal backend's screen: the grid of cells a frame is drawn into,
// the state of the terminal (modes, where the drawn interface sits), and the
// steps that write a frame and switch the terminal's modes. A frame is
// assembled in memory and leaves in one write.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "view/terminal/cells.h"
#include "view/terminal/term_io.h"

namespace zel::view::terminal {

// Width x height cells in row order. The array only grows: a smaller size
// changes width and height alone.
struct ScreenBuffer {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<ScreenCell> cells;

    ScreenCell& at(uint32_t x, uint32_t y) { return cells[x + y * width]; }
    void clear();
    // Puts a character at (x, y), a wide one over two cells (the right one
    // marked as covered); nothing outside the grid. Returns the columns used.
    int put(uint32_t x, uint32_t y, uint32_t ch, uint32_t fg = 0, uint32_t bg = 0, uint32_t attrs = 0);
};

class Screen;

// Filled by the widget layer: the top window's size and how to draw it.
struct ScreenHooks {
    // The top window's size in cells; false when there is no window.
    bool (*window_size)(double& width, double& height) = nullptr;
    // Draws the top window's widgets into the screen's buffer, and sets its
    // caret when the focused widget shows one.
    void (*render)(Screen& screen) = nullptr;
    // The terminal's size changed: the windows get their `resize` event.
    void (*resized)(uint32_t columns, uint32_t rows) = nullptr;
};

class Screen {
public:
    explicit Screen(TermIo& io) : io_(&io) { out_.reserve(2000); }

    TermIo& io() { return *io_; }
    void set_io(TermIo& io) { io_ = &io; }

    ScreenBuffer buffer;
    ScreenHooks hooks;
    TermSize term;

    // The backend's screen state.
    bool active = false;  // terminal mode
    bool full_screen = false;
    bool alt_screen = false;
    bool cursor_hidden = false;
    bool ui_shown = false;
    bool redraw = false;
    int32_t lines_above = 0;
    bool caret = false;  // the focused widget shows a caret
    int32_t caret_column = 0;
    int32_t caret_row = 0;
    int32_t origin_row = 0;
    int32_t origin_column = 0;
    bool mouse_tracking = false;
    // A write failed or the terminal closed: the loops end.
    bool failed = false;
    // Cursor-position queries written and not yet answered.
    int queries = 0;

    // Ends a frame: places the interface, draws it when a redraw was asked
    // for, writes it.
    void present();
    // Encodes the buffer after what the output holds, and writes it all.
    void write_frame();
    void resize_screen(double width, double height);

    bool enter_terminal_mode();
    void leave_terminal_mode();
    void update_terminal_size();
    void enter_alt_screen();
    void leave_alt_screen();
    void clear_alt_screen();
    void hide_cursor();
    void show_cursor();
    void mouse_tracking_on();
    void mouse_tracking_off();
    void query_cursor();
    void erase_ui();
    void move_below_ui();

    // The bytes assembled and not yet written; written in one call.
    std::string& pending() { return out_; }
    void flush();

private:
    TermIo* io_;
    std::string out_;
    bool encode_frame();
    void private_mode(int mode, bool set);
    void write_number_seq(int n, char final);
};

}  // namespace zel::view::terminal
