// The POSIX side of the terminal view's frames: standard input read without
// blocking, a bounded wait for input, output written whole, pending input
// dropped and a monotonic clock. Raw mode itself is the console's
// (console/terminal.h), so there is one saved state and one restore path.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zel::platform::tty {

// Standard input is a terminal (the frames' input and modes come from it).
bool input_is_terminal();

// Reads what standard input holds now, up to n bytes, without waiting.
// Returns the count (0 when nothing is there or a signal broke the read),
// -1 at the end of input (a closed terminal) or on failure.
long read_now(uint8_t* buf, size_t n);

// Waits at most ms milliseconds for input; a signal (a resize) ends the
// wait early. True when input is there.
bool wait_input(int ms);

// Sleeps ms milliseconds.
void pause(int ms);

// Flushes the C streams, then writes all n bytes to standard output,
// through short writes and interrupted calls. False when the write fails.
bool write_all(const char* p, size_t n);

// Drops the input the terminal has received and nobody has read.
void drop_pending_input();

// Milliseconds of a monotonic clock.
double now_ms();

}  // namespace zel::platform::tty
