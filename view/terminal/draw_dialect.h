// The draw dialect: a block of command words and their arguments, walked
// once per rendering. Every command's arguments are checked, whether or not
// the terminal can show the command; the ones it can show are drawn through
// draw_cells.h.
#pragma once
#include "runtime/cell.h"
#include "view/terminal/draw_cells.h"
#include "view/terminal/text_layout.h"

namespace zel::view::terminal {

// Thrown inside a drawing to abandon it; the drawing's entry catches it.
struct DrawAbandoned {};

// Ends a drawing on a bad value at `pos` (an absolute index) of `block`:
// with system/view/silent? set, quietly; with `catch_flag`, after printing
// the report; otherwise by raising `draw-invalid` (`draw-infinite` when
// asked) with the block at that position.
[[noreturn]] void draw_error(const Cell* block, uint32_t pos, bool catch_flag, bool infinite = false);

// Walks a commands block with a state already begun.
void draw_block(DrawState& s, const Cell* commands, bool catch_flag);

// A face's draw block: origin at the face box's top-left, clipped to
// `clip`. A bad block ends this face's drawing with its report printed.
void draw_face(ScreenBuffer& buf, const Cell* face, const Cell* commands, const ClipRect& box,
               const ClipRect& clip);

// Commands checked without a surface (the terminal has no raster for an
// image): a bad block raises.
void check_commands(const Cell* commands);

}  // namespace zel::view::terminal
