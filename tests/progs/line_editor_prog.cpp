// Drives the console's line input on its own, for the terminal tests
// (tests/py/terminal/test_line_editor.py): reads lines with the prompt ">> " and
// prints each as "got: " and the line, the character 27 shown as <ESC> and a
// tab as <TAB>. "secret" makes the next line hidden; Tab completes the last
// word from a small word list (and, for "say" and "half", prints a text
// first, as output written during an edit); "q" or the end of input ends
// the program.
#include <cstdio>
#include <string>
#include <vector>
#include "console/line_input.h"
#include "runtime/stdout.h"
#include "runtime/text/unicode.h"

using namespace zel::console;

namespace {

std::string shown(const Text& line) {
    std::string out;
    for (char32_t c : line) {
        if (c == 0x1B) {
            out += "<ESC>";
        } else if (c == '\t') {
            out += "<TAB>";
        } else {
            uint8_t bytes[4];
            int n = zel::unicode::encode_utf8_bounded(c, bytes, 4);
            out.append(reinterpret_cast<char*>(bytes), static_cast<size_t>(n));
        }
    }
    return out;
}

std::vector<Completion> complete(const Text& line, size_t cursor) {
    static const std::vector<Text> words = {U"print", U"prin", U"probe", U"quit"};
    size_t start = line.find_last_of(U' ', cursor == 0 ? 0 : cursor - 1);
    start = start == Text::npos ? 0 : start + 1;
    Text prefix = line.substr(start, cursor - start);
    // Output written during an edit, with and without a line end.
    if (prefix == U"say") zel::std_out::print_c_string("hello\n");
    if (prefix == U"half") zel::std_out::print_c_string("half-line");
    std::vector<Completion> found;
    for (const Text& w : words) {
        if (prefix.empty() || w.compare(0, prefix.size(), prefix) != 0) continue;
        Text text = line.substr(0, start) + w + line.substr(cursor);
        found.push_back({text, start + w.size()});
    }
    if (found.size() > 1)
        for (auto& f : found) f.text = f.text.substr(start, f.cursor - start);
    return found;
}

}  // namespace

int main() {
    std::vector<Text> history;
    Completer completer = complete;
    bool hidden = false;
    Text line;
    for (;;) {
        if (!line_input::read_line(hidden ? U"password: " : U">> ", hidden, history, line, &completer)) {
            std::printf("end\n");
            return 0;
        }
        std::printf("got: %s\n", shown(line).c_str());
        std::fflush(stdout);
        if (line == U"q") return 0;
        hidden = line == U"secret";
    }
}
