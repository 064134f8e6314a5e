/*
 * Gathers what the process can tell about its own start and its host. The argument vector is
 * copied into a file-wide list, which arguments and command_line then read, so keep_arguments must
 * run before them or they see an empty list. The cache folder is worked out from the environment
 * at each call and is not created here. os_info joins uname with the os-release text, and the
 * parsing helpers it calls keep no state.
 */
#include "platform/host_info.h"
#include <sys/utsname.h>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zel::platform::host_info {

namespace {

std::vector<std::string> kept;

// A shell-style value of os-release: in double or single quotes, with
// backslash escapes inside double quotes.
std::string unquote(const std::string& v) {
    // A value whose first and last characters are not the same quote comes back unchanged; the
    // size test keeps a lone quote from matching itself as both ends.
    if (v.size() < 2 || (v[0] != '"' && v[0] != '\'') || v.back() != v[0]) return v;
    std::string out;
    for (size_t i = 1; i + 1 < v.size(); ++i) {
        if (v[0] == '"' && v[i] == '\\' && i + 2 < v.size()) ++i;
        out += v[i];
    }
    return out;
}

}  // namespace

void keep_arguments(int argc, char** argv) {
    kept.clear();
    for (int i = 0; i < argc; ++i) kept.emplace_back(argv[i] ? argv[i] : "");
}

const std::vector<std::string>& arguments() { return kept; }

std::string quote_argument(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
    std::string out = "\"";
    for (char c : arg) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

std::string command_line() {
    std::string out;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i) out += ' ';
        out += quote_argument(kept[i]);
    }
    return out;
}

std::string cache_dir() {
    // An empty or relative XDG_CACHE_HOME is to be ignored, as the XDG rules say.
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    std::string base;
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = home && home[0] ? std::string(home) + "/.cache" : ".cache";
    }
    // base is never empty here, so back() is valid.
    if (base.back() != '/') base += '/';
    return base + "zel/";
}

std::string os_release_name(const std::string& text) {
    std::istringstream in(text);
    std::string line, pretty, name;
    while (std::getline(in, line)) {
        if (line.rfind("PRETTY_NAME=", 0) == 0) pretty = unquote(line.substr(12));
        else if (line.rfind("NAME=", 0) == 0) name = unquote(line.substr(5));
    }
    return pretty.empty() ? name : pretty;
}

std::string arch_word(const std::string& machine) {
    if (machine == "x86_64" || machine == "amd64") return "x86-64";
    // Must precede the "arm" prefix test below, which would turn arm64 into ARM.
    if (machine == "aarch64" || machine == "arm64") return "ARM64";
    if (machine == "ia64") return "IA-64";
    if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86") return "x86-32";
    if (machine.rfind("arm", 0) == 0) return "ARM";
    return "Unknown";
}

void release_numbers(const std::string& release, uint8_t out[3]) {
    out[0] = out[1] = out[2] = 0;
    size_t i = 0;
    for (int k = 0; k < 3 && i < release.size(); ++k) {
        if (release[i] < '0' || release[i] > '9') break;
        unsigned n = 0;
        while (i < release.size() && release[i] >= '0' && release[i] <= '9') {
            n = n * 10 + static_cast<unsigned>(release[i] - '0');
            // Capping inside the loop stops a long run of digits from overflowing n: "5.15.300"
            // gives 5, 15, 255.
            if (n > 255) n = 255;
            ++i;
        }
        out[k] = static_cast<uint8_t>(n);
        // "6.1.0-13-amd64" gives 6, 1, 0; "6.8-rc1" stops at the dash and leaves the third number
        // 0.
        if (i >= release.size() || release[i] != '.') break;
        ++i;
    }
}

OsInfo os_info() {
    OsInfo info{};
    utsname u{};
    bool named = uname(&u) == 0;
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream f(path);
        if (!f) continue;
        std::stringstream text;
        text << f.rdbuf();
        info.name = os_release_name(text.str());
        // A file that opens but names nothing still lets the second path be tried.
        if (!info.name.empty()) break;
    }
    if (info.name.empty()) info.name = named ? u.sysname : "Linux";
    info.arch = named ? arch_word(u.machine) : "Unknown";
    if (named) {
        release_numbers(u.release, info.version);
        // strtol stops at the first non-digit, so "#1 SMP" gives 1.
        if (u.version[0] == '#') info.build = static_cast<int32_t>(std::strtol(u.version + 1, nullptr, 10));
    }
    return info;
}

}  // namespace zel::platform::host_info
