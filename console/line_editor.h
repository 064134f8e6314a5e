// The line editor's state for one edit: the prompt, the line and its
// cursor, the history walk, and the screen it is drawn on. Keys go in,
// the terminal output that shows their effect comes out; the terminal
// itself (console/terminal.h) and the console's line input
// (console/line_input.h) sit around it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "console/history.h"
#include "console/keys.h"
#include "console/screen.h"

namespace zel::console {

// A completion: the text the line becomes and the cursor in it.
struct Completion {
    Text text;
    size_t cursor = 0;
};
using Completer = std::function<std::vector<Completion>(const Text& line, size_t cursor)>;

enum class EditEnd {
    EDITING,      // the edit goes on
    ENTERED,      // Enter: the line is the input
    QUIT,         // Ctrl-C, or Ctrl-D on an empty line: the line is "q"
    ESCAPED,      // Escape: the line's text followed by the character 27
    COMPLETIONS,  // Tab found several completions, shown on the input row; the line is empty
};

class LineEditor {
public:
    LineEditor(Text prompt, bool hidden, std::vector<Text>& history, uint32_t columns,
               const Completer* completer = nullptr);

    // Draws the prompt (and the line a completion set aside, if any).
    void start(std::string& out);
    EditEnd feed(const Key& key, std::string& out);
    void resize(uint32_t columns, std::string& out);
    // Around output written while the line is edited: the input leaves the
    // screen before and comes back after, below the output (which is taken
    // to end its last line).
    void hide(std::string& out);
    void show(bool after_line_end, std::string& out);

    // The edit stops short (an error raised by a completion): the line is
    // set aside for the next edit, as when completions are listed.
    void set_aside(std::string& out);

    const Text& line() const { return line_; }
    size_t cursor() const { return cursor_; }

private:
    void redraw(std::string& out);
    EditEnd end(EditEnd how, std::string& out);
    void insert(uint32_t cp);
    void erase(size_t from, size_t to);
    void set_line(Text text, size_t cursor);
    EditEnd complete(std::string& out);
    size_t word_start() const;
    size_t word_end() const;

    Text prompt_;
    bool hidden_;
    std::vector<Text>& history_;
    const Completer* completer_;
    Text line_;
    size_t cursor_ = 0;
    HistoryWalk walk_;
    Screen screen_;
};

}  // namespace zel::console
