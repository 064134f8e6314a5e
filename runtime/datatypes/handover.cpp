// The hand-overs that still wait for their owners: each raises
// internal/not-done with the datatype it needs.
#include "runtime/datatypes/handover.h"
#include "runtime/errors.h"
#include "runtime/stack.h"

namespace zel::handover {

namespace {
[[noreturn]] void waiting_for(uint32_t type) {
    Cell t;
    fire(ERR_INTERNAL, "not-done", set_datatype(&t, type));
}
}  // namespace

void object_fire_on_change(Cell*, Cell*, Cell*, Cell*) { waiting_for(TYPE_OBJECT); }
void ownership_check(Cell*, const char*, Cell*, int32_t) { waiting_for(TYPE_OBJECT); }

}  // namespace zel::handover
