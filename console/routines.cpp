#include "console/routines.h"
#include <cstring>
#include <vector>
#include "console/console_object.h"
#include "console/line_input.h"
#include "platform/host_info.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/series_cell.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/memory/gc.h"
#include "runtime/memory/guards.h"
#include "runtime/memory/mark.h"
#include "runtime/names.h"
#include "runtime/stack.h"

namespace zel::console::routines {

namespace {

// The line and history given by _set-buffer-history, kept between the two
// calls (and marked by every collection while they are held).
Cell line_cell{};
Cell history_cell{};

void mark_held() {
    if (!is_null_cell(&line_cell)) gc::mark_value(&line_cell);
    if (!is_null_cell(&history_cell)) gc::mark_value(&history_cell);
}

// The window's new size goes to the console's size field.
void size_changed(terminal::Size size) {
    if (Cell* slot = console_object::field("size"))
        pair::make_in(slot, static_cast<int32_t>(size.columns), static_cast<int32_t>(size.rows));
}
bool asked = false;
// Standard input has ended: every read since has given an empty line.
bool ended = false;

Text text_of(const Cell* s) {
    Text out;
    uint32_t head = string::head_index(s);
    int32_t n = string::rs_length_q(s);
    for (int32_t i = 0; i < n; ++i) out += static_cast<char32_t>(string::get_char_at(s, head + static_cast<uint32_t>(i)));
    return out;
}

// The string's text from its head becomes `text`.
void put_text(Cell* s, const Text& text) {
    string::truncate(series::buffer_of(s), string::head_index(s));
    for (char32_t c : text) string::append_char(series::buffer_of(s), c);
}

Cell new_string(const Text& text) {
    Cell s;
    string::rs_make_at(&s, static_cast<uint32_t>(text.size()) + 1);
    put_text(&s, text);
    return s;
}

// The history's strings from its first, newest first.
std::vector<Text> history_of(const Cell* blk) {
    std::vector<Text> out;
    int32_t n = block::rs_length_q(blk) + static_cast<int32_t>(blk->w1);
    for (int32_t i = 0; i < n; ++i) {
        const Cell* entry = block::rs_abs_at(blk, static_cast<uint32_t>(i));
        if (string::is_family(cell::type(entry))) out.push_back(text_of(entry));
    }
    return out;
}

// A string! of UTF-8 text; an invalid byte becomes U+FFFD.
Cell utf8_string(const std::string& text) {
    Cell s;
    string::load(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), &s,
                 string::ENCODING_UTF8);
    return s;
}

// A string's whole text, from the start of its buffer.
Text whole_text(const Cell* s) {
    Cell from = *s;
    series::set_index(&from, 0);
    return text_of(&from);
}

// Tab's completions: the global zel-complete-input (a script may put its
// own there) asked with the line at the cursor and the console flag. One
// entry is the completed line, positioned at the new cursor; more are the
// completed line and the candidates to list. An error it raises passes on
// to the console, which brings the line back.
std::vector<Completion> complete_line(const Text& line, size_t cursor) {
    std::vector<Completion> out;
    uint32_t name = names::symbol("zel-complete-input");
    collector::RootedCell fn;
    context::get_global(name, fn.get());
    if (cell::type(fn.get()) != TYPE_FUNCTION) return out;
    Cell args[2];
    args[0] = new_string(line);
    series::set_index(&args[0], static_cast<uint32_t>(cursor));
    set_logic(&args[1], true);
    collector::RootedCell found;
    *found.get() = *interpreter::call_with(fn.get(), args, 2, name, 0);
    if (cell::type(found.get()) != TYPE_BLOCK) return out;
    int32_t n = block::rs_length_q(found.get());
    uint32_t head = series::index(found.get());
    for (int32_t i = 0; i < n; ++i) {
        const Cell* entry = block::rs_abs_at(found.get(), head + static_cast<uint32_t>(i));
        if (!string::is_family(cell::type(entry))) continue;
        if (out.empty()) out.push_back({whole_text(entry), string::head_index(entry)});
        else out.push_back({text_of(entry), 0});
    }
    return out;
}

}  // namespace

bool line_asked() { return asked; }

void set_buffer_history_(Cell* args, int) {
    static bool marked = false;
    if (!marked) {
        gc::add_marker(mark_held);
        marked = true;
    }
    line_cell = args[0];
    history_cell = args[1];
    set_unset(&args[0]);
}

void read_input_(Cell* args, int) {
    asked = true;
    line_input::set_size_hook(size_changed);
    if (is_null_cell(&line_cell)) {
        Cell s = new_string(Text());
        line_cell = s;
    }
    std::vector<Text> history = is_null_cell(&history_cell) ? std::vector<Text>() : history_of(&history_cell);
    size_t before = history.size();
    Text line;
    static const Completer completer = complete_line;
    if (!line_input::read_line(text_of(&args[0]), cell::type(&args[1]) == TYPE_LOGIC && args[1].w1 != 0, history,
                               line, &completer)) {
        ended = true;
        line.clear();
    }
    put_text(&line_cell, line);
    if (history.size() > before && !is_null_cell(&history_cell)) {
        Cell entry = new_string(history.front());
        history_cell.w1 = 0;
        block::insert_value(&history_cell, &entry, false, true);
    }
    set_unset(&args[0]);
}

void terminate_console_(Cell* args, int) { set_unset(&args[0]); }

void end_of_input_q_(Cell* args, int) { set_logic(&args[0], ended); }

void input_stdin_(Cell* args, int) {
    Text line;
    line_input::read_plain_line(line);
    args[0] = new_string(line);
}

void read_stdin_(Cell* args, int) {
    int32_t want = cell::type(&args[1]) == TYPE_INTEGER ? cell::get_int(&args[1]) : 0;
    long got = 0;
    if (want > 0) {
        std::vector<uint8_t> bytes(static_cast<size_t>(want));
        got = line_input::read_bytes(bytes.data(), bytes.size());
        if (got > 0) {
            uint8_t* at = series::grow_tail(series::node(&args[0]), static_cast<uint64_t>(got));
            std::memcpy(at, bytes.data(), static_cast<size_t>(got));
        }
    }
    set_integer(&args[0], static_cast<int32_t>(got));
}

// _interruptible code: code's value; an interrupt while it runs halts it
// there, as halt does, and gives the word halt-request instead. The
// targets nest: the innermost entry under way is the one halted.
void interruptible_(Cell* args, int) {
    Cell code = args[0];
    stack::HaltTarget target{stack::call_top, stack::arguments, stack::top, stack::halt_target};
    struct Scope {
        stack::HaltTarget& t;
        explicit Scope(stack::HaltTarget& target) : t(target) { stack::halt_target = &t; }
        ~Scope() { stack::halt_target = t.outer; }
    } scope(target);
    try {
        interpreter::eval_block(&code, false);
        interpreter::throw_pending();
        args[0] = *stack::top_cell();
    } catch (const Thrown& t) {
        if (t.code != THROWN_HALT || stack::halt_target != &target) throw;
        word::load("halt-request", &args[0]);
    }
}

void console_size_(Cell* args, int) {
    terminal::Size size{80, 50};
    if (line_input::is_terminal()) size = terminal::size();
    pair::make_in(&args[0], static_cast<int32_t>(size.columns), static_cast<int32_t>(size.rows));
}

void command_args_(Cell* args, int) {
    const auto& all = platform::host_info::arguments();
    collector::RootedCell out;
    block::make_at(out.get(), static_cast<int32_t>(all.size()));
    for (size_t i = 1; i < all.size(); ++i) {
        Cell s = utf8_string(all[i]);
        block::append_copy(out.get(), &s);
    }
    args[0] = *out.get();
}

const routine_table::Entry table[] = {
    {"_set-buffer-history", set_buffer_history_},
    {"_read-input", read_input_},
    {"_terminate-console", terminate_console_},
    {"_end-of-input?", end_of_input_q_},
    {"input-stdin", input_stdin_},
    {"read-stdin", read_stdin_},
    {"_console-size", console_size_},
    {"_interruptible", interruptible_},
    {"_command-args", command_args_},
};
const size_t table_size = sizeof table / sizeof table[0];

}  // namespace zel::console::routines
