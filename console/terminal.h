// The POSIX terminal under the line editor: raw mode through termios, put
// back on every way out (return, exit, a terminating signal, a fault
// report), the window size and its changes (SIGWINCH), and reads that wait
// a bounded time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace zel::console::terminal {

// Standard input and output are both a terminal.
bool is_terminal();

struct Size {
    uint32_t columns = 80;
    uint32_t rows = 24;
};
// The window size; 80x24 when the terminal does not tell.
Size size();

// Raw mode: keys arrive one by one, unechoed, Ctrl-C as a byte. False when
// the mode cannot be set. The frames mode of the terminal view also turns
// off output processing (a line feed moves down only, as the frames expect)
// and makes reads return at once (VMIN 0): it polls, never blocks in read.
// Both leave through the one saved state and its restore on every way out.
enum class RawKind { LINES, FRAMES };
bool enter_raw(RawKind kind = RawKind::LINES);
void leave_raw();
// While in raw mode: output processing back on (true) for console text
// written between frames, or off again (false).
void output_processing(bool on);

// True once after each change of the window's size.
bool take_resize();

// Waits at most timeout_ms (-1: for ever) for bytes of standard input and
// reads up to n. Returns the count, 0 when the wait ended first (or a
// signal such as a resize broke it), -1 at the end of input or on failure.
long read_input(uint8_t* buf, size_t n, int timeout_ms);

// Writes all of the text to standard output.
void write_output(const std::string& text);

}  // namespace zel::console::terminal
