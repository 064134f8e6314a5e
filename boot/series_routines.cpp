// The boot routines behind the series helpers. Each reads its arguments
// from the frame's base, in spec order, and leaves its result in the base
// cell.
#include "boot/series_routines.h"
#include "runtime/cell.h"
#include "runtime/datatypes/string_actions.h"

namespace zel::series_routines {

namespace {

// replace-all-text series pattern value case: every match replaced in one
// pass; false, the text unchanged, where replace must take its own way.
void replace_all_text(Cell* args, int) {
    Cell series = args[0];
    bool done = string::replace_all(&series, &args[1], &args[2], args[3].w1 != 0);
    set_logic(&args[0], done);
}

}  // namespace

const routine_table::Entry table[] = {
    {"replace-all-text", replace_all_text},
};
const size_t table_size = sizeof table / sizeof table[0];

}  // namespace zel::series_routines
