// The bodies of the boot library's read-clipboard and write-clipboard.
#pragma once
#include "runtime/cell.h"

namespace zel::clipboard_routines {

// read-clipboard: a string!, a block! of file!, none when the clipboard is
// empty, false when it could not be read.
void read(Cell* args, int count);
// write-clipboard data: data is a string!, a block! of file! or none (which
// empties the clipboard); any other value raises invalid-arg. Answers
// whether the clipboard took it.
void write(Cell* args, int count);
// Registers both bodies under their routine names.
void register_bodies();

}  // namespace zel::clipboard_routines
