// The layout dialect's routines: setting the facets of the faces it makes.
#pragma once
#include "runtime/cell.h"

namespace zel::view_routines {

void set_facet_routine(Cell* args, int count);
void set_facets_routine(Cell* args, int count);
void append_face_routine(Cell* args, int count);
void plain_finish_q(Cell* args, int count);
void with_coord(Cell* args, int count);
void fit_plain(Cell* args, int count);
void aligned_q(Cell* args, int count);
void plain_options(Cell* args, int count);
void optimize_ranges(Cell* args, int count);

}  // namespace zel::view_routines
