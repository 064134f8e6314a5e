/*
 * Applies one decoded key at a time to a line and its cursor, and appends the terminal bytes that
 * show the result to the caller's string; nothing is written to the terminal here. An edit begins
 * with start, goes on through feed while it returns EDITING, and leaves its result in line().
 * Changes are drawn by laying out the whole prompt and line again and handing that to the screen.
 * The pending text and cursor belong to the process, not to an editor, which is how a line
 * survives from one LineEditor to the next.
 */
#include "console/line_editor.h"
#include <utility>

namespace zel::console {

namespace {

// A line a completion set aside; it comes back at the start of the next
// edit (the console then shows the completions above a fresh prompt).
Text pending;
size_t pending_cursor = 0;

// Decides where word moves and word kills stop. Path and bracket characters split words, so
// foo/bar is two, and control characters separate as a space does.
bool word_char(uint32_t c) {
    switch (c) {
        case ' ': case '\t': case '[': case ']': case '(': case ')': case '{': case '}': case '"': case '/':
            return false;
        default:
            return c > 0x20;
    }
}

}  // namespace

// The history is held by reference and the completer by pointer, so both must outlive the editor.
LineEditor::LineEditor(Text prompt, bool hidden, std::vector<Text>& history, uint32_t columns,
                       const Completer* completer)
    : prompt_(std::move(prompt)), hidden_(hidden), history_(history), completer_(completer), screen_(columns) {}

void LineEditor::start(std::string& out) {
    if (!pending.empty()) {
        // The exchange empties pending, so a line set aside comes back once only.
        line_ = std::exchange(pending, Text());
        cursor_ = pending_cursor <= line_.size() ? pending_cursor : line_.size();
    }
    redraw(out);
}

void LineEditor::redraw(std::string& out) {
    screen_.render(lay_out(prompt_, line_, cursor_, hidden_, screen_.columns()), out);
}

void LineEditor::resize(uint32_t columns, std::string& out) {
    // The new width must be in place first, because redraw lays the line out with
    // screen_.columns().
    screen_.resize(columns, out);
    redraw(out);
}

void LineEditor::hide(std::string& out) { screen_.clear(out); }

void LineEditor::show(bool after_line_end, std::string& out) {
    if (!after_line_end) out += "\r\n";
    redraw(out);
}

void LineEditor::set_line(Text text, size_t cursor) {
    line_ = std::move(text);
    // Keeps the cursor within the line, which insert and erase rely on; Text::npos therefore means
    // the end.
    cursor_ = cursor <= line_.size() ? cursor : line_.size();
}

void LineEditor::insert(uint32_t cp) {
    line_.insert(line_.begin() + static_cast<ptrdiff_t>(cursor_), static_cast<char32_t>(cp));
    ++cursor_;
}

void LineEditor::erase(size_t from, size_t to) {
    line_.erase(from, to - from);
    cursor_ = from;
}

// Skips separators leftwards, then the word before them: in "ab cd/" with the cursor at 6 it gives
// 3.
size_t LineEditor::word_start() const {
    size_t i = cursor_;
    while (i > 0 && !word_char(line_[i - 1])) --i;
    while (i > 0 && word_char(line_[i - 1])) --i;
    return i;
}

size_t LineEditor::word_end() const {
    size_t i = cursor_;
    while (i < line_.size() && !word_char(line_[i])) ++i;
    while (i < line_.size() && word_char(line_[i])) ++i;
    return i;
}

EditEnd LineEditor::end(EditEnd how, std::string& out) {
    switch (how) {
        case EditEnd::ENTERED:
            add_to_history(history_, line_, hidden_);
            pending.clear();
            break;
        case EditEnd::QUIT:
            line_.assign(1, U'q');
            break;
        case EditEnd::ESCAPED:
            pending.clear();
            line_ += U'\x1b';
            break;
        default:
            break;
    }
    screen_.finish(out);
    return how;
}

// Tab asks for completions: none inserts the tab; one takes its place in the
// line; several are shown on the input row and end the edit, the line set
// aside until the next one.
EditEnd LineEditor::complete(std::string& out) {
    std::vector<Completion> found;
    // The pointer may be null or the function empty. If the call throws, the line and cursor are
    // still untouched, so the caller can use set_aside.
    if (completer_ && *completer_) found = (*completer_)(line_, cursor_);
    if (found.empty()) {
        insert('\t');
        redraw(out);
        return EditEnd::EDITING;
    }
    if (found.size() == 1) {
        set_line(found[0].text, found[0].cursor);
        redraw(out);
        return EditEnd::EDITING;
    }
    pending = line_;
    pending_cursor = cursor_;
    Text shown = found[0].text;
    for (size_t i = 1; i < found.size(); ++i) shown += found[i].text + U" ";
    set_line(std::move(shown), Text::npos);
    redraw(out);
    // Cleared only after the redraw, so the list stays on screen while line() gives the caller an
    // empty line.
    line_.clear();
    cursor_ = 0;
    screen_.finish(out);
    return EditEnd::COMPLETIONS;
}

void LineEditor::set_aside(std::string& out) {
    pending = line_;
    pending_cursor = cursor_;
    screen_.finish(out);
}

EditEnd LineEditor::feed(const Key& key, std::string& out) {
    switch (key.kind) {
        case KeyKind::ENTER: return end(EditEnd::ENTERED, out);
        case KeyKind::CTRL_C: return end(EditEnd::QUIT, out);
        case KeyKind::ESCAPE: return end(EditEnd::ESCAPED, out);
        case KeyKind::CTRL_D:
            // Only an empty line quits; otherwise the key deletes forward, and at the line's end
            // it changes nothing.
            if (line_.empty()) return end(EditEnd::QUIT, out);
            if (cursor_ < line_.size()) erase(cursor_, cursor_ + 1);
            break;
        case KeyKind::TAB: return complete(out);
        case KeyKind::CHAR: insert(key.cp); break;
        case KeyKind::BACKSPACE:
            if (cursor_ > 0) erase(cursor_ - 1, cursor_);
            break;
        case KeyKind::DELETE:
            if (cursor_ < line_.size()) erase(cursor_, cursor_ + 1);
            break;
        case KeyKind::LEFT:
            if (cursor_ > 0) --cursor_;
            break;
        case KeyKind::RIGHT:
            if (cursor_ < line_.size()) ++cursor_;
            break;
        case KeyKind::HOME: cursor_ = 0; break;
        case KeyKind::END: cursor_ = line_.size(); break;
        case KeyKind::WORD_LEFT: cursor_ = word_start(); break;
        case KeyKind::WORD_RIGHT: cursor_ = word_end(); break;
        case KeyKind::UP: set_line(walk_.up(history_), Text::npos); break;
        case KeyKind::DOWN: set_line(walk_.down(history_), Text::npos); break;
        // The cursor stays put when text after it goes, so the string's own erase is enough.
        case KeyKind::KILL_TO_END: line_.erase(cursor_); break;
        case KeyKind::KILL_TO_START: erase(0, cursor_); break;
        case KeyKind::KILL_WORD_BACK: erase(word_start(), cursor_); break;
        case KeyKind::KILL_WORD_FORWARD: line_.erase(cursor_, word_end() - cursor_); break;
        case KeyKind::CLEAR_SCREEN:
            out += "\x1b[H\x1b[2J";
            // The screen was wiped behind the Screen's back, so its record of what is drawn must
            // go before the redraw below.
            screen_.forget();
            break;
        case KeyKind::NONE: return EditEnd::EDITING;
    }
    redraw(out);
    return EditEnd::EDITING;
}

}  // namespace zel::console
