// The actions of port!: each series and port action forwards to the
// function of its name in the port's actor; read and write are made of the
// actor's open, insert, copy and close.
#pragma once
#include "runtime/datatypes/row.h"

namespace zel::port {

// A row with the forwarding methods (append to write, but open?), the
// object slots a port keeps (reflect, eval-path, compare) inherited, and
// every other slot empty.
datatypes::Row forwarding_row();

}  // namespace zel::port
