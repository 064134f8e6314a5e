// Rich text on the terminal: a face's text as one styled cell a character,
// its `data` block of ranges and styles applied to the cells, and the
// text-box metrics (caret and offset conversions, line height, size and
// line count) of a `rich-text` face.
#pragma once
#include <string>
#include <vector>
#include "runtime/cell.h"
#include "view/terminal/cells.h"

namespace zel::view::terminal {

// For a text of 4-byte units, `length` grown by `step` once for each
// character above U+FFFF among the `length` characters at `start` (0-based);
// other texts give `length` back.
int64_t style_index_adjust(const Cell* text, int64_t start, int64_t length, int64_t step);

// Applies a style block to the text's cells (one a character). A bad value
// ends as draw_error does, with the block at that value.
void apply_text_styles(std::vector<ScreenCell>& cells, const Cell* styles, const Cell* text, bool catch_flag);

// A rich-text face's cells: its text styled by its data; false when its
// text is not a string.
bool rich_text_cells(const Cell* face, bool catch_flag, std::vector<ScreenCell>& cells);

// The metric query `type` (0-6) of a face about `arg`, into `out`; raises
// `face-type` for a face that is not `rich-text`; none when its text is not
// a string.
void text_box_metrics(const Cell* face, const Cell* arg, int type, Cell* out);

}  // namespace zel::view::terminal
