// The boot library's own context: the library's code is bound to it as it
// is loaded, so that its functions keep the values the library gave their
// words whatever a script later does to the global words of the same names
// (`print: none` leaves the library's functions working).
#pragma once
#include "runtime/cell.h"

namespace zel::boot {

// Binds every word of a block of library code (deeply) to the library
// context, made on the first call; a word new to it starts with the
// global word's value.
void bind_to_library(Cell* code);
// The library context's node, for the boot payload's decoder to bind the
// payload's global words to it directly; `payload_decoded` (called as soon
// as the decoding ends, before any other global word is made) makes it the
// copy of the global context that those words' indexes expect.
Node payload_words_context();
void payload_decoded();
// Gives the library's first words the values their global words have been
// given since it was made (before the library runs).
void refresh_library();
// Gives each global word the value the library left in its word of the
// same name (after the library has run).
void export_library();
// Whether a block is the library's own code: its words are bound to the
// library context or its functions' contexts, none to the global context
// or a script's function.
bool is_library_code(const Cell* code);
// Unsets a word in the library context too (the routine maker, once the
// library has run).
void unset_in_library(const char* name);

}  // namespace zel::boot
