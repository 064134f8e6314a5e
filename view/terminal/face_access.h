// Reading a face's facets from C++: the words the backend looks up, and the
// facets it turns into cells' colours, alignment flags and text.
#pragma once
#include <cstdint>
#include <string>
#include "runtime/cell.h"

namespace zel::view::terminal {

// Symbols of the words the backend reads, interned at the first use.
struct FaceWords {
    uint32_t type, offset, size, text, image, color, data, enabled_q, visible_q, selected, flags, options,
        parent, pane, state, rate, para, font, draw;
    uint32_t align, v_align, wrap_q, left, center, right, top, middle, bottom;
    uint32_t hint, caret, border_corners, round, border_color;
    uint32_t window, base, button, field, progress, text_list, group_box, check, radio, rich_text, screen;
};
const FaceWords& fw();

// A facet of a face (null when the object has no such word). The address
// holds until the next allocation.
Cell* facet(const Cell* face, uint32_t sym);
// A word's (or lit-word's) resolved symbol; 0 for another value.
uint32_t word_sym(const Cell* c);
bool is_true(const Cell* c);
// A number, pair coordinate or point coordinate as a float.
bool xy_of(const Cell* c, float& x, float& y);
double number_of(const Cell* c, double otherwise);

// A string's characters from its head.
std::u32string text_of(const Cell* str);
// The palette colour of a colour tuple; the default for anything else.
uint32_t tuple_colour(const Cell* c);
// The foreground of a face's font; the default without one.
uint32_t font_colour(const Cell* face);
// The alignment flags of a face's para.
uint32_t para_align(const Cell* face);
// The value after a word in an options block (null when absent).
Cell* option(const Cell* face, uint32_t sym);

}  // namespace zel::view::terminal
