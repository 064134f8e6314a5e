// The boot routines behind the codecs. Each reads its arguments from the
// frame's base, in spec order, and leaves its result in the base cell.
#include "boot/codec_routines.h"
#include "runtime/text/json_unescape.h"

namespace zel::codec_routines {

namespace {

// unescape str: the string with its JSON escapes resolved in place.
void unescape(Cell* args, int) { json::unescape(&args[0]); }

}  // namespace

const routine_table::Entry table[] = {
    {"unescape", unescape},
};
const size_t table_size = sizeof table / sizeof table[0];

}  // namespace zel::codec_routines
