// The boot routines behind the image codec objects, listed by name for the
// boot library's routine registration.
#pragma once
#include <cstddef>
#include "runtime/routine_table.h"

namespace zel::image_codec_routines {

extern const routine_table::Entry table[];
extern const size_t table_size;

}  // namespace zel::image_codec_routines
