// Drawing the top window's widgets into the screen buffer.
#pragma once
#include <cstdint>
#include "runtime/cell.h"
#include "view/terminal/text_layout.h"

namespace zel::view::terminal {

// Runs a face's draw block over its cells: `box` is the face's absolute
// rectangle, `clip` the visible part of it. Set by the draw dialect; while
// unset, draw blocks are not drawn.
using DrawFaceHook = void (*)(ScreenBuffer& buf, const Cell* face, const Cell* commands, const ClipRect& box,
                              const ClipRect& clip);
void set_draw_face_hook(DrawFaceHook hook);

// Draws one widget at an absolute position with the render flags, inside
// the parent's visible rectangle; the rectangle it drew (empty when none).
ClipRect render_face(ScreenBuffer& buf, int32_t x, int32_t y, uint32_t id, uint32_t flags, const ClipRect& parent);

}  // namespace zel::view::terminal
