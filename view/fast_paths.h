// The view engine's routines behind its hottest Zel rules: each answers
// none for a shape it does not take, and the rule decides those.
#pragma once
#include "runtime/cell.h"

namespace zel::view_routines {

void plain_facet_change(Cell* args, int count);
// Whether a call of the function with these values as a word followed by
// them would take at most `count` of them, each evaluated and of a type the
// function takes (so that a call from C++ with them does the same).
bool takes_plainly(const Cell* fn, const Cell* values, int count);
void run_event_funcs(Cell* args, int count);

}  // namespace zel::view_routines
