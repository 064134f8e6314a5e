// The boot routines: C++ bodies registered by name, which the boot library
// binds to words with their specs (boot/zel/04-routines.zel), so that help
// and reflection show them like any function.
#pragma once

namespace zel::boot {

// Registers every body and defines `boot-routine`, the maker the library
// uses: boot-routine SPEC NAME gives a routine! of that body. It is taken
// away again once the library has run (see `end_routines`).
void register_routines();
void end_routines();
// The type predicates' bodies (boot/predicates.cpp).
void register_predicates();

}  // namespace zel::boot
