// The console's routines: thin wrappers over the line input
// (console/line_input.h). Each takes its arguments in spec order from the
// frame's base and leaves its result in the base cell, as routine bodies
// do; one table lists them by the names the console's script calls, for
// the boot library's routine registration.
#pragma once
#include <cstddef>
#include <cstdint>
#include "runtime/routine_table.h"

namespace zel::console::routines {

using routine_table::Body;

// _set-buffer-history line [string!] hist [block!]: the string the next
// line goes to and the history (strings, newest first) it walks.
void set_buffer_history_(Cell* args, int count);
// _read-input prompt [string!] hidden? [logic!]: reads one line into the
// string given to _set-buffer-history (Ctrl-C, Ctrl-D on an empty line: "q";
// Escape: the text and the character 27) and puts it at the history's head
// as the editor's rules say. At the end of input the line is empty.
void read_input_(Cell* args, int count);
// _terminate-console: nothing to undo on this platform.
void terminate_console_(Cell* args, int count);
// _end-of-input?: true once _read-input has met the end of standard input
// (the console's loop then quits; a script's ask goes on getting empty lines).
void end_of_input_q_(Cell* args, int count);
// input-stdin: one line of standard input, read plainly, as a new string
// (empty at the end of input).
void input_stdin_(Cell* args, int count);
// read-stdin buffer [binary!] size [integer!]: reads up to size bytes of
// standard input onto the binary's tail; the count read, 0 or less at the end.
void read_stdin_(Cell* args, int count);

// _console-size: the window's size in character cells (80x50 when
// standard input or output is no terminal).
void console_size_(Cell* args, int count);
// _interruptible code [block!]: code's value; an interrupt (Ctrl-C) while
// it runs halts it as halt does and gives the word halt-request.
void interruptible_(Cell* args, int count);
// _command-args: the program's arguments after its own name, as strings.
void command_args_(Cell* args, int count);

// True once _read-input has been asked for a line: a person or a pipe has
// been talking to the console, and its history may have grown.
bool line_asked();

extern const routine_table::Entry table[];
extern const size_t table_size;

}  // namespace zel::console::routines
