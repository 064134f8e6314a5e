// The boot routines over files and folders: get-current-dir,
// set-current-dir, create-dir, exists?, to-zel-file and write-stdout. Each takes its
// arguments in spec order from the frame's base and leaves its result in
// the base cell, as routine bodies do; one table lists them by name for
// the boot library's routine registration.
#pragma once
#include <cstddef>
#include "runtime/routine_table.h"

namespace zel::file_routines {

using routine_table::Body;

// get-current-dir: the current folder as a file!, ending in "/".
void get_current_dir_(Cell* args, int count);
// set-current-dir path [file!]: cannot-open when the folder cannot be entered.
void set_current_dir_(Cell* args, int count);
// create-dir path [file!]: no-create when the folder cannot be made.
void create_dir_(Cell* args, int count);
// exists? path [file!]: whether anything (file or folder) is there.
void exists_q_(Cell* args, int count);
// to-zel-file path [file! string!]: the local path as a new file! (on
// POSIX the same text).
void to_zel_file_(Cell* args, int count);
// write-stdout data: the data's bytes, as a file write makes them, to
// standard output (nothing formed, no line end added).
void write_stdout_(Cell* args, int count);

extern const routine_table::Entry table[];
extern const size_t table_size;

}  // namespace zel::file_routines
