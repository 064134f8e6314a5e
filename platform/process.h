// Launching another program for the `call` native: directly or through
// /bin/sh, with its standard input fed from bytes or a file and its standard
// output and error captured into bytes or appended to files. One poll loop
// feeds the input and drains both outputs, so a child that writes much
// before it reads, or fills its error pipe, cannot block either side.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zel::process {

// Where one of the child's standard streams goes or comes from.
struct Stream {
    enum Kind { INHERIT, NUL, DATA, FILE, CAPTURE } kind = NUL;
    std::string path;            // FILE: the file's path
    std::vector<uint8_t> bytes;  // DATA: the input; CAPTURE: what the child wrote
};

struct Launch {
    std::string command;
    bool wait = false;
    bool console = false;  // the child shares this process's streams
    bool shell = false;    // run through /bin/sh -c
    Stream input, output, error;
};

// Runs the command as `launch` says. A redirected stream forces a wait.
// Without the shell the command is split into words at blanks, double
// quotes grouping (a backslash takes the next quote or backslash as it is);
// a program that cannot be found is retried through the shell. Answers the
// exit code when waited for (128 + the signal when the child was killed),
// else the child's process id; -1 when it could not start. Children not
// waited for are reaped at later calls.
int64_t run(Launch& launch);

// Whether an executable of the name is found in the directories of PATH.
bool installed(const char* program);

// Splits a command into its words, as `run` does.
std::vector<std::string> split_command(const std::string& command);

}  // namespace zel::process
