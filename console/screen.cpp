#include "console/screen.h"

namespace zel::console {

namespace {

void csi(std::string& out, uint32_t n, char final) {
    out += "\x1b[";
    if (n != 1) out += std::to_string(n);
    out += final;
}

const char* const CLEAR_ROW_REST = "\x1b[K";
const char* const CLEAR_BELOW = "\x1b[J";

}  // namespace

// Rows below the last one made are reached with CR LF, which scrolls the
// window at its bottom; others with the cursor moves. After the last cell of
// a row the terminal waits to wrap: CR then goes back to that row's start,
// and a vertical move leaves the cursor in the last column.
void Screen::move_to(Position p, std::string& out) {
    if (p.row > at_.row) {
        uint32_t last = rows_ - 1;
        if (at_.row < last) {
            uint32_t down = (p.row < last ? p.row : last) - at_.row;
            csi(out, down, 'B');
            at_.row += down;
            if (at_.col >= columns_) at_.col = columns_ - 1;
        }
        while (at_.row < p.row) {
            out += "\r\n";
            ++at_.row;
            at_.col = 0;
        }
        if (rows_ < p.row + 1) rows_ = p.row + 1;
    } else if (p.row < at_.row) {
        csi(out, at_.row - p.row, 'A');
        at_.row = p.row;
        if (at_.col >= columns_) at_.col = columns_ - 1;
    }
    if (p.col == at_.col) return;
    if (p.col == 0) {
        out += '\r';
    } else if (at_.col >= columns_) {
        out += '\r';
        csi(out, p.col, 'C');
    } else if (p.col < at_.col) {
        csi(out, at_.col - p.col, 'D');
    } else {
        csi(out, p.col - at_.col, 'C');
    }
    at_.col = p.col;
}

void Screen::render(const Layout& next, std::string& out) {
    size_t k = 0;
    while (k < shown_.size() && k < next.glyphs.size() && shown_[k] == next.glyphs[k]) ++k;
    // Writing starts right after the last glyph that stays.
    Position from{};
    if (k > 0) from = Position{next.glyphs[k - 1].row, next.glyphs[k - 1].col + next.glyphs[k - 1].width};
    if (from.col >= columns_) from = Position{from.row + 1, 0};
    bool changed = k < shown_.size() || k < next.glyphs.size();
    if (changed) {
        move_to(from, out);
        for (size_t i = k; i < next.glyphs.size(); ++i) {
            const Glyph& g = next.glyphs[i];
            if (g.row > at_.row) {
                // The rest of the row left behind may hold old glyphs.
                if (at_.col < columns_) out += CLEAR_ROW_REST;
                move_to(Position{g.row, 0}, out);
            }
            out += g.bytes;
            at_.col += g.width;
        }
        // Old glyphs beyond the new end are cleared: the rest of this row
        // (unless it is full) and the rows below it.
        if (shown_end_ > next.end) {
            if (at_.col < columns_) out += CLEAR_ROW_REST;
            if (shown_end_.row > at_.row) {
                move_to(Position{at_.row + 1, 0}, out);
                out += CLEAR_BELOW;
            }
        }
        shown_ = next.glyphs;
        shown_end_ = next.end;
    }
    move_to(next.cursor, out);
}

void Screen::finish(std::string& out) {
    if (shown_end_.col >= columns_ && shown_end_.row + 1 < rows_) {
        move_to(Position{shown_end_.row + 1, 0}, out);  // the cursor already made the next row
    } else {
        move_to(Position{shown_end_.row, 0}, out);
        out += "\r\n";
    }
    shown_.clear();
    shown_end_ = Position{};
    at_ = Position{};
    rows_ = 1;
}

void Screen::resize(uint32_t columns, std::string& out) {
    // Terminals differ in how they rewrap old rows; going up as many rows as
    // the cursor stood below the prompt's first, then clearing everything
    // below, is right for the ones that do not and close for the others.
    if (at_.row > 0) csi(out, at_.row, 'A');
    out += '\r';
    out += CLEAR_BELOW;
    columns_ = columns < 2 ? 2 : columns;
    forget();
}

void Screen::clear(std::string& out) {
    move_to(Position{0, 0}, out);
    out += '\r';
    out += CLEAR_BELOW;
    forget();
}

void Screen::forget() {
    shown_.clear();
    shown_end_ = Position{};
    at_ = Position{};
    rows_ = 1;
}

}  // namespace zel::console
