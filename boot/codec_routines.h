// The boot routines behind the JSON codec: unescape and decode-json, listed by name for the
// boot library's routine registration.
#pragma once
#include <cstddef>
#include "runtime/routine_table.h"

namespace zel::codec_routines {

extern const routine_table::Entry table[];
extern const size_t table_size;

}  // namespace zel::codec_routines
