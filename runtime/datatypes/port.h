// port!: an object that stands for an I/O channel. Its cell is an object's
// (word 1 the context, word 2 the class id, word 3 the events block) with
// the port's type. The fields follow system/standard/port: spec, scheme,
// actor, awake, state, data, extra. The datatype does no I/O itself: the
// series and port actions applied to a port call the function of the same
// name in its actor, an object its scheme supplies.
#pragma once
#include <cstdint>
#include <vector>
#include "runtime/cell.h"
#include "runtime/datatype.h"

namespace zel::port {

// A port from a specification: an object (copied), or a block evaluated as
// the body of a copy of system/standard/url-parts. Its scheme word picks
// the scheme in system/schemes, whose actor the port takes. Pushed.
Cell* make(Cell* proto, Cell* spec, uint32_t type);
int32_t mold(Cell* value, Cell* buffer, bool only, bool all, bool flat, Cell* arg, int32_t part, int32_t indent);
int32_t form(Cell* value, Cell* buffer, Cell* arg, int32_t part);

// Calls the actor's function named by the action slot with the port and
// the arguments (each refinement's state as a logic!, then its arguments),
// in a frame named by the action word; pushes and returns the result.
Cell* call_actor(int slot, const Cell* port, const std::vector<Cell>& args);

// The action of a port whose actor is a handle!: the handle type's own
// (null when it has none); `handled` is false for any other actor.
ActionFn handle_action(const Cell* port, int slot, bool* handled);

// Registers the datatype; the forwarding methods are in port_actions.cpp.
void init();

}  // namespace zel::port
