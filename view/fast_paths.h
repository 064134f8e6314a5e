// The view engine's routines behind its hottest Zel rules: each answers
// none for a shape it does not take, and the rule decides those.
#pragma once
#include "runtime/cell.h"

namespace zel::view_routines {

void plain_facet_change(Cell* args, int count);
void run_event_funcs(Cell* args, int count);

}  // namespace zel::view_routines
