// The terminal's drawing surface: shapes rasterised in whole character
// cells straight into the screen buffer. Outlines are full blocks in the pen
// colour, fills are spaces on the fill colour, boxes get box-drawing borders.
// Lines, triangles, circles and ellipses take screen coordinates and are
// limited by the screen alone; boxes and text take face coordinates and are
// clipped to the face's area.
#pragma once
#include <cstdint>
#include "view/terminal/screen.h"

namespace zel::view::terminal {

// One drawing's state. A state with no screen draws nothing (a drawing that
// is only checked).
struct DrawState {
    ScreenBuffer* screen = nullptr;
    int32_t origin_x = 0, origin_y = 0;
    // The face's visible rectangle on the screen; right and bottom exclusive.
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool pen_on = true;
    uint32_t pen = 0;  // colour values (cells.h)
    uint32_t fill = 0;
    bool fill_on = false;
    uint32_t text_colour = 0;
    bool font_colour_set = false;
    uint32_t text_flags = 0;
};

constexpr uint32_t FULL_BLOCK = 0x2588;

// The state a drawing starts from: pen on in the default colour, fill off.
void draw_begin(DrawState& s);
// A colour tuple's word, or off.
void draw_pen(DrawState& s, uint32_t tuple_word, bool off);
void draw_fill_pen(DrawState& s, uint32_t tuple_word, bool off);
// A font's colour (a tuple's word) wins over later pens for text; a font
// without one gives text back to the pen.
void draw_font(DrawState& s, bool has_colour, uint32_t tuple_word);

// Screen coordinates; a segment stops where it leaves the screen.
void draw_segment(DrawState& s, int64_t x0, int64_t y0, int64_t x1, int64_t y1);
// Face coordinates, clipped to the face's area.
void draw_box(DrawState& s, int64_t x0, int64_t y0, int64_t x1, int64_t y1);
void draw_triangle(DrawState& s, const int64_t (&x)[3], const int64_t (&y)[3]);
// Centre and radii in screen cells.
void draw_ellipse_cells(DrawState& s, int64_t xm, int64_t ym, int64_t a, int64_t b);
// A circle's radii are 2r across and r down, as cells are about twice as
// tall as wide.
void draw_circle(DrawState& s, int64_t xm, int64_t ym, int64_t r);
// The ellipse inside the box at (x, y) of size (w, h).
void draw_ellipse(DrawState& s, int64_t x, int64_t y, int64_t w, int64_t h);

}  // namespace zel::view::terminal
