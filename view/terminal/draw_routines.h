// The terminal's drawing as routines of the view scripts: the draw renderer
// of an image and the rich-text metrics.
#pragma once
#include <cstddef>
#include "runtime/routine_table.h"

namespace zel::view::terminal::draw_routines {

extern const routine_table::Entry table[];
extern const size_t table_size;

}  // namespace zel::view::terminal::draw_routines
