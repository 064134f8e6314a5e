// The start-up sequence of the program, run on the runtime thread.
#pragma once
#include "runtime/errors.h"

namespace zel::boot {

// Sets up the process and the runtime, runs what the command line asks for,
// and takes the orderly quit path. Returns the exit status.
int main(int argc, char** argv);

// The end of a run that went as it should: status 0.
[[noreturn]] void end_run();

// What the top error frame does with a throw no other frame took: the quit
// code ends the run silently with status 0, any other is runtime error 95
// (reported, and the process ends with status 95).
[[noreturn]] void end_uncaught(const Thrown& t);

// Runs fn on a thread with a large reserved stack and returns its status,
// so that the language's own depth limits are reached long before the
// machine stack runs out.
int run_on_runtime_stack(int (*fn)(int, char**), int argc, char** argv);

}  // namespace zel::boot
