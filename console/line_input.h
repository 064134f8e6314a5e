// The console's line input: one line at a time, edited at a terminal (the
// line editor over raw mode) or read plainly from a pipe or file, with no
// prompt and no echo. The console engine reads every line through this.
#pragma once
#include <vector>
#include "console/history.h"
#include "console/line_editor.h"
#include "console/terminal.h"

namespace zel::console::line_input {

// Whether standard input and output are a terminal (taken once, at the first call).
bool is_terminal();

// Called with the new size whenever the window's size changes while a
// line is edited (the console keeps system/console/size with it).
void set_size_hook(void (*hook)(terminal::Size));

// Reads one line into `line`, without its line end. At a terminal: the
// prompt is shown and the line edited; Enter gives the line (added to the
// history, newest first, unless `hidden`); Ctrl-C, and Ctrl-D on an empty
// line, give "q"; Escape gives the text typed followed by the character
// 27; several completions give an empty line (and the typed one comes back
// at the next call). From a pipe: the bytes up to a line feed, decoded as
// UTF-8 (a byte that is not becomes U+FFFD). False at the end of input, when
// nothing was read.
bool read_line(const Text& prompt, bool hidden, std::vector<Text>& history, Text& line,
               const Completer* completer = nullptr);

// One line of standard input read plainly, whatever it is (no prompt, no
// editing); false at the end of input, when nothing was read.
bool read_plain_line(Text& line);

// Up to n bytes of standard input, those read ahead for lines first; the
// count, or -1 at the end of input or on failure.
long read_bytes(uint8_t* out, size_t n);

}  // namespace zel::console::line_input
