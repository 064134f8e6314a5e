/*
 * Builds a frame in a grid of cells, turns the grid into terminal escape sequences and tracks what
 * the terminal shows. Sequences collect in one string, which flush hands to the terminal interface
 * in a single write. A call to present sizes and clears the grid, lets the render hook fill it,
 * encodes it and records in lines_above how many rows the cursor rests below the interface's first
 * row. The next inline frame, erase_ui and move_below_ui start from that number, so it has to
 * match the real cursor.
 */
#include "view/terminal/screen.h"
#include <algorithm>
#include "runtime/text/unicode.h"

namespace zel::view::terminal {

void ScreenBuffer::clear() {
    std::fill(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(width) * height, ScreenCell{});
}

int ScreenBuffer::put(uint32_t x, uint32_t y, uint32_t ch, uint32_t fg, uint32_t bg, uint32_t attrs) {
    if (x >= width || y >= height) return 0;
    int w = ch ? unicode::char_width(ch) : 1;
    if (w == 2 && x + 1 >= width) ch = ' ', w = 1;  // no room for its right half
    if (w < 1) w = 1;
    at(x, y) = ScreenCell{ch, bg, fg, attrs};
    // The right half carries no character of its own: encode_frame skips it, because writing the
    // left half already moves the terminal's cursor two columns.
    if (w == 2) at(x + 1, y) = ScreenCell{0, bg, fg, attrs | attr::CONTINUATION};
    return w;
}

// The bytes are dropped even when the write fails, so a lost terminal does not make the string
// grow; `failed` remembers it until enter_terminal_mode resets it.
void Screen::flush() {
    if (out_.empty()) return;
    if (!io_->write(out_.data(), out_.size())) failed = true;
    out_.clear();
}

void Screen::write_number_seq(int n, char final) {
    out_ += "\033[";
    out_ += std::to_string(n);
    out_ += final;
}

void Screen::private_mode(int mode, bool set) {
    out_ += "\033[?";
    out_ += std::to_string(mode);
    out_ += set ? 'h' : 'l';
}

bool Screen::encode_frame() {
    if (buffer.width < 1 || buffer.height < 1) return false;
    if (full_screen) {
        out_ += "\033[H";
    } else {
        out_ += '\r';
        // Climbs from the row where the last frame left the cursor. Zero is skipped because
        // terminals take a count of 0 as 1.
        if (lines_above > 0) write_number_seq(lines_above, 'A');
        out_ += "\033[0J";
    }
    ScreenCell prev{};
    const ScreenCell* row = buffer.cells.data();
    for (uint32_t y = 0; y < buffer.height; ++y, row += buffer.width) {
        for (uint32_t x = 0; x < buffer.width; ++x) {
            const ScreenCell& c = row[x];
            if (c.attrs & attr::CONTINUATION) continue;
            if (c.attrs != prev.attrs || c.fg != prev.fg || c.bg != prev.bg) write_cell_change(out_, prev, c);
            prev = c;
            if (c.attrs & attr::MASKED) {
                out_ += '*';
            } else if (c.ch < 0x80) {
                out_ += c.ch ? static_cast<char>(c.ch) : ' ';
            } else {
                uint8_t bytes[4];
                int n = unicode::encode_utf8_bounded(c.ch <= unicode::MAX_CODE_POINT ? c.ch : 0xFFFD, bytes, 4);
                out_.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
            }
        }
        if (y + 1 < buffer.height) {
            // The background goes back to default before the line break, since a scrolling
            // terminal may fill the new row with the current one. prev.bg follows, so the next row
            // compares with what the terminal really has.
            prev.bg = 0;
            out_ += "\033[49m\r\n";
        }
    }
    write_cell_change(out_, prev, ScreenCell{});
    if (caret && (caret_column >= 0 || caret_row >= 0)) {
        out_ += '\r';
        // The cursor stands on the last row here. With height 5 and caret_row 1, up is 5 - 2 = 3,
        // and lines_above becomes 1 for the next climb.
        int32_t up = static_cast<int32_t>(buffer.height) - (caret_row + 1);
        if (up > 0) write_number_seq(up, 'A');
        if (caret_column > 0) write_number_seq(caret_column, 'C');
        lines_above = caret_row;
    } else {
        lines_above = static_cast<int32_t>(buffer.height) - 1;
    }
    ui_shown = true;
    redraw = false;
    return true;
}

void Screen::write_frame() {
    if (encode_frame()) flush();
}

void Screen::present() {
    if (!active) return;  // not at a terminal: no frame
    if (full_screen) {
        origin_row = origin_column = 0;
    } else if (origin_row + static_cast<int32_t>(buffer.height) > static_cast<int32_t>(term.rows)) {
        // Drawing past the bottom scrolls the terminal, so the origin moves up: 24 rows, origin 20
        // and height 10 give 14.
        origin_row = std::max<int32_t>(0, static_cast<int32_t>(term.rows) - static_cast<int32_t>(buffer.height));
    }
    if (!redraw) return;
    double w = 0, h = 0;
    if (hooks.window_size && hooks.window_size(w, h)) resize_screen(w, h);
    buffer.clear();
    caret = false;
    if (hooks.render) hooks.render(*this);
    // The cursor's visibility and the frame leave in one write.
    if (!caret) hide_cursor();
    encode_frame();
    if (caret) show_cursor();
    flush();
    // encode_frame returns early on an empty grid and leaves the request set; this clears it in
    // that case too.
    redraw = false;
}

void Screen::resize_screen(double width, double height) {
    if (!active) return;
    auto cells_of = [](double v, uint32_t cap) {
        // Written this way, NaN gives 0 as well. The cap is tested before the cast, so a huge
        // value is never converted.
        if (!(v > 0)) return uint32_t{0};
        return v >= cap ? cap : static_cast<uint32_t>(v);
    };
    uint32_t w = cells_of(width, term.columns), h = cells_of(height, term.rows);
    if (w == buffer.width && h == buffer.height) return;
    size_t need = static_cast<size_t>(w) * h;
    if (need > buffer.cells.size()) buffer.cells.assign(need, ScreenCell{});
    buffer.width = w;
    buffer.height = h;
}

bool Screen::enter_terminal_mode() {
    if (active) return true;
    if (!io_->is_terminal() || !io_->enter_raw()) return false;
    // Runs while `active` is still false, so it asks for no redraw, though the resized hook is
    // called.
    update_terminal_size();
    active = true;
    failed = false;
    if (!full_screen) query_cursor();
    return true;
}

void Screen::leave_terminal_mode() {
    if (!active) return;
    // Queued sequences have to leave before raw mode ends.
    flush();
    io_->leave_raw();
    active = false;
    queries = 0;
}

void Screen::update_terminal_size() {
    TermSize s;
    if (!io_->size(s) || s.columns < 1 || s.rows < 1) s = TermSize{};
    term = s;
    if (hooks.resized) hooks.resized(term.columns, term.rows);
    if (active) redraw = true;
}

void Screen::enter_alt_screen() {
    if (alt_screen) return;
    private_mode(1049, true);
    out_ += "\033[2J";
    alt_screen = true;
}

void Screen::leave_alt_screen() {
    if (!alt_screen) return;
    private_mode(1049, false);
    alt_screen = false;
}

void Screen::clear_alt_screen() {
    if (!alt_screen) return;
    out_ += "\033[2J";
    flush();
}

void Screen::hide_cursor() {
    if (cursor_hidden) return;
    private_mode(25, false);
    cursor_hidden = true;
}

void Screen::show_cursor() {
    if (!cursor_hidden) return;
    private_mode(25, true);
    cursor_hidden = false;
}

void Screen::mouse_tracking_on() {
    for (int mode : {1000, 1003, 1015, 1006}) private_mode(mode, true);
}

void Screen::mouse_tracking_off() {
    for (int mode : {1000, 1003, 1015, 1006}) private_mode(mode, false);
}

void Screen::query_cursor() {
    out_ += "\033[6n";
    flush();
    ++queries;
}

// From the first line of the interface to the end of the screen, whatever
// line the cursor was left on (a one-line interface too).
void Screen::erase_ui() {
    if (!ui_shown) return;
    out_ += '\r';
    if (lines_above > 0) write_number_seq(lines_above, 'A');
    out_ += "\033[0J";
    // The cursor is now on the interface's first row, so the next inline frame must not climb.
    lines_above = 0;
    flush();
}

// To the line below the interface's last line, from whichever line of it
// the cursor is on.
void Screen::move_below_ui() {
    if (!ui_shown) return;  // erased for console text: the cursor is below it
    int32_t down = static_cast<int32_t>(buffer.height) - 1 - lines_above;
    if (down > 0) write_number_seq(down, 'B');
    out_ += "\r\n";
}

}  // namespace zel::view::terminal
