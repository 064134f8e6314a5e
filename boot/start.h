// The start-up sequence of the program, run on the runtime thread.
#pragma once

namespace zel::boot {

// Sets up the process and the runtime, runs what the command line asks for,
// and takes the orderly quit path. Returns the exit status.
int main(int argc, char** argv);

// The top error frame: runs fn(data); a throw of the quit code that no
// frame took ends the run silently with status 0, any other throw is
// runtime error 95 (reported, and the process ends with status 95).
void run_in_top_frame(void (*fn)(void*), void* data);

// Runs fn on a thread with a large reserved stack and returns its status,
// so that the language's own depth limits are reached long before the
// machine stack runs out.
int run_on_runtime_stack(int (*fn)(int, char**), int argc, char** argv);

}  // namespace zel::boot
