// Text laid into the screen's cells: where each character of a string goes
// inside a clip rectangle (line feeds, wrapping, wide characters and the
// colour sequences a string may carry), and how big a text is in cells.
// The face renderer and the draw dialect's text command both use it.
#pragma once
#include <cstdint>
#include <string_view>
#include "view/terminal/screen.h"

namespace zel::view::terminal {

// A rectangle of cells: x1 <= x < x2, y1 <= y < y2.
struct ClipRect {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool empty() const { return x2 <= x1 || y2 <= y1; }
};

// The part of `a` inside `b`.
ClipRect intersect(const ClipRect& a, const ClipRect& b);
// The whole buffer.
ClipRect screen_rect(const ScreenBuffer& buf);

// What a text is drawn with.
namespace render_flag {
// The low bits are cell attributes added to every text cell (reverse 0x8,
// masked 0x800 ...).
constexpr uint32_t ATTR_BITS = 0xBFF;
constexpr uint32_t SGR = 0x1000;      // ESC "[" ... sequences in a string are read, not drawn
constexpr uint32_t NO_TEXT = 0x2000;  // the face's own text is not drawn
}  // namespace render_flag

// A face's para as bits.
namespace align {
constexpr uint32_t LEFT = 0, RIGHT = 1, CENTER = 2, TOP = 0, MIDDLE = 4, BOTTOM = 8, WRAP = 0x20;
}

struct TextStyle {
    uint32_t flags = 0;  // render flags
    uint32_t align = 0;
    uint32_t fg = colour::DEFAULT;
    uint32_t bg = colour::DEFAULT;
};

// A cell's width: 0 (combining), 1 or 2.
int char_width(uint32_t cp);

// Lays a string out from (x, y): only what falls inside the clip is stored.
// The cells keep the background they have; the foreground is the style's,
// changed by the string's own sequences when the style reads them.
void layout_text(ScreenBuffer& buf, std::u32string_view text, int32_t x, int32_t y, const ClipRect& clip,
                 const TextStyle& style);
// The same for cells that carry their own colours and attributes (rich
// text): only the character, the colours and the attributes are taken.
void layout_cells(ScreenBuffer& buf, const ScreenCell* cells, size_t count, int32_t x, int32_t y,
                  const ClipRect& clip, const TextStyle& style);

struct TextSize {
    int32_t width = 0;  // the widest line, in cells
    int32_t lines = 0;
};
// The size of a text wrapped at `wrap_width` cells (0: never wrapped).
TextSize measure_text(std::u32string_view text, int32_t wrap_width);

// Every cell of the rectangle (clipped to the buffer) becomes a space on
// `bg`; its foreground and attributes stay.
void fill_rect(ScreenBuffer& buf, const ClipRect& r, uint32_t bg);
// One character at (x, y) when it lies wholly inside the clip (a wide one
// takes its right neighbour too). The columns used, 0 when not drawn.
int put_clipped(ScreenBuffer& buf, int32_t x, int32_t y, uint32_t ch, uint32_t fg, uint32_t bg, uint32_t attrs,
                const ClipRect& clip);

}  // namespace zel::view::terminal
