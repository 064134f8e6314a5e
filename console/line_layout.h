// Where the prompt and the line fall on the terminal: every character is
// placed in a row and column by its display width, wrapping at the window's
// width. Pure: the screen code (console/screen.h) compares two layouts and
// writes only what changed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "console/history.h"

namespace zel::console {

// What one character (or one part of a tab) shows at one place.
struct Glyph {
    uint32_t row = 0;
    uint32_t col = 0;
    uint32_t width = 0;  // 0 for escape sequences; combining marks join the glyph before them
    std::string bytes;   // UTF-8, as written to the terminal
    bool operator==(const Glyph&) const = default;
};

struct Position {
    uint32_t row = 0;
    uint32_t col = 0;
    auto operator<=>(const Position&) const = default;
};

struct Layout {
    std::vector<Glyph> glyphs;
    Position cursor;  // where the terminal's cursor goes
    Position end;     // after the last glyph (col may equal the width: a full row)
};

// Lays out the prompt and the line for a window `columns` wide, the cursor
// before the line's character `cursor`. With `hidden` each character of the
// line shows as "*". Escape sequences (ESC, then "[" or "(", digits and ";",
// and one final character) take no room; a tab shows as four spaces; a
// control character as "^" and its letter; a wide character that would
// start in a row's last cell moves to the next row.
Layout lay_out(const Text& prompt, const Text& line, size_t cursor, bool hidden, uint32_t columns);

// Columns a code point takes (0, 1 or 2).
uint32_t display_width(uint32_t cp);

}  // namespace zel::console
