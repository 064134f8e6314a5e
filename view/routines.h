// The view engine's routines (event?, send-event-os, find-flag? and the
// null handle), listed by name for the boot library's routine registration.
#pragma once
#include <cstddef>
#include "runtime/cell.h"
#include "runtime/routine_table.h"

namespace zel::view_routines {

extern const routine_table::Entry table[];
extern const size_t table_size;

// The backend's delivery of a script's event (queued? true: posted rather
// than dispatched at once); without a backend nothing is sent.
using SendEvent = bool (*)(const Cell* event, bool queued);
void set_send_event(SendEvent fn);

}  // namespace zel::view_routines
