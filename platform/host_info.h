// What the process learns of its host: the command line it was started
// with, the folder for its files kept between runs, and a description of
// the operating system (from uname and /etc/os-release). The environment
// is platform/os.h's.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zel::platform::host_info {

// Keeps the arguments the program was started with (call once, at start).
void keep_arguments(int argc, char** argv);
const std::vector<std::string>& arguments();
// The arguments as one line, each that holds a space, a quote or nothing
// at all written in double quotes (a quote inside doubled).
std::string command_line();
std::string quote_argument(const std::string& arg);

// The folder for the program's own files kept between runs (the console's
// configuration among them): $XDG_CACHE_HOME/zel/, else $HOME/.cache/zel/,
// else .cache/zel/ under the current folder. Ends with "/".
std::string cache_dir();

struct OsInfo {
    std::string name;     // "Debian GNU/Linux 12 (bookworm)", or the kernel's name
    std::string arch;     // x86-64, x86-32, ARM64, ARM, IA-64 or Unknown
    uint8_t version[3];   // the kernel release's first three numbers
    int32_t build;        // the kernel's build number ("#N" of its version), 0 if none
};
OsInfo os_info();

// The pieces os_info reads, apart for testing: the PRETTY_NAME (else NAME)
// of an os-release text, unquoted; the architecture word of a machine name;
// the numbers of a release such as "6.1.0-13-amd64".
std::string os_release_name(const std::string& text);
std::string arch_word(const std::string& machine);
void release_numbers(const std::string& release, uint8_t out[3]);

}  // namespace zel::platform::host_info
