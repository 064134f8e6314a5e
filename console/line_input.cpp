#include "console/line_input.h"
#include <unistd.h>
#include <cerrno>
#include "console/keys.h"
#include "runtime/errors.h"
#include "runtime/stdout.h"
#include "runtime/text/unicode.h"

namespace zel::console::line_input {

namespace {

// How long the rest of an escape sequence may take to arrive before a lone
// ESC counts as the Escape key.
constexpr int ESCAPE_WAIT_MS = 50;

void (*size_hook)(terminal::Size) = nullptr;

// The edit under way, which output written meanwhile steps around.
LineEditor* editing = nullptr;

void before_output(const uint8_t*, size_t) {
    std::string out;
    editing->hide(out);
    terminal::write_output(out);
}

void after_output(const uint8_t* bytes, size_t n) {
    std::string out;
    editing->show(n > 0 && bytes[n - 1] == '\n', out);
    terminal::write_output(out);
}

// Bytes read from standard input and not yet used (pipes read ahead; keys
// may arrive several at a time).
struct InputBuffer {
    uint8_t bytes[4096];
    size_t start = 0;
    size_t end = 0;
    size_t size() const { return end - start; }
    const uint8_t* data() const { return bytes + start; }
    void take(size_t n) { start += n; }
    // Reads more after what is held; the count read, 0 or -1 as
    // terminal::read_input gives.
    long fill(int timeout_ms) {
        if (start > 0) {
            for (size_t i = start; i < end; ++i) bytes[i - start] = bytes[i];
            end -= start;
            start = 0;
        }
        if (end == sizeof bytes) return 0;
        long got = terminal::read_input(bytes + end, sizeof bytes - end, timeout_ms);
        // No safe point comes while input is awaited: an interrupt that
        // broke the wait is honoured here.
        if (got == 0 && sys::interrupt_pending) sys::honour_interrupt();
        if (got > 0) end += static_cast<size_t>(got);
        return got;
    }
};
InputBuffer input;

// Appends n bytes decoded as UTF-8; a byte that does not begin a whole
// character becomes U+FFFD.
void append_decoded(Text& line, const uint8_t* p, size_t n) {
    const uint8_t* end = p + n;
    while (p < end) {
        uint32_t cp;
        const uint8_t* next = unicode::fast_decode_utf8_char(p, end, &cp);
        line += static_cast<char32_t>(cp == unicode::UTF8_INVALID ? unicode::REPLACEMENT_CHAR : cp);
        p = next > p ? next : p + 1;
    }
}

// A line from a pipe or file: the bytes up to a line feed (a carriage
// return stays in the line). At the end of input, the last line if it had
// no line feed; then false.
bool read_pipe_line(Text& line) {
    line.clear();
    for (;;) {
        for (size_t i = 0; i < input.size(); ++i) {
            if (input.data()[i] != '\n') continue;
            append_decoded(line, input.data(), i);
            input.take(i + 1);
            return true;
        }
        if (input.size() == sizeof input.bytes) {
            // A line longer than the buffer: take what is held, but for a
            // character the buffer's end cuts, which waits for its rest.
            size_t n = input.size();
            size_t lead = n;
            while (lead > 0 && n - lead < 4 && (input.data()[lead - 1] & 0xC0) == 0x80) --lead;
            if (lead > 0 && lead - 1 + static_cast<size_t>(unicode::utf8_length(input.data()[lead - 1])) > n) n = lead - 1;
            append_decoded(line, input.data(), n);
            input.take(n);
        }
        if (input.fill(-1) < 0) break;
    }
    bool any = input.size() > 0 || !line.empty();
    append_decoded(line, input.data(), input.size());
    input.take(input.size());
    return any;
}

// The next key at the terminal; false at the end of input. A resize is
// passed to the editor as it happens.
bool read_key(LineEditor& editor, Key& key) {
    for (;;) {
        if (terminal::take_resize()) {
            terminal::Size s = terminal::size();
            std::string out;
            editor.resize(s.columns, out);
            terminal::write_output(out);
            if (size_hook) size_hook(s);
        }
        if (input.size() > 0) {
            size_t used = decode_key(input.data(), input.size(), false, key);
            if (used == 0) {
                // The start of a sequence: wait briefly for the rest.
                long got = input.fill(ESCAPE_WAIT_MS);
                if (got > 0) continue;
                used = decode_key(input.data(), input.size(), true, key);
            }
            input.take(used);
            return true;
        }
        if (input.fill(-1) < 0) return false;
    }
}

}  // namespace

bool read_plain_line(Text& line) { return read_pipe_line(line); }

long read_bytes(uint8_t* out, size_t n) {
    while (input.size() == 0)
        if (input.fill(-1) < 0) return -1;
    size_t take = input.size() < n ? input.size() : n;
    for (size_t i = 0; i < take; ++i) out[i] = input.data()[i];
    input.take(take);
    return static_cast<long>(take);
}

bool is_terminal() {
    static const bool tty = terminal::is_terminal();
    return tty;
}

void set_size_hook(void (*hook)(terminal::Size)) { size_hook = hook; }

bool read_line(const Text& prompt, bool hidden, std::vector<Text>& history, Text& line,
               const Completer* completer) {
    if (!is_terminal() || !terminal::enter_raw()) return read_pipe_line(line);
    LineEditor editor(prompt, hidden, history, terminal::size().columns, completer);
    // However the edit ends, an error raised by a completion among the
    // ways, the terminal gets its mode back and output goes straight out.
    struct Scope {
        explicit Scope(LineEditor& e) {
            editing = &e;
            std_out::set_write_guard(before_output, after_output);
        }
        ~Scope() {
            std_out::set_write_guard(nullptr, nullptr);
            editing = nullptr;
            terminal::leave_raw();
        }
    } scope(editor);
    std::string out;
    editor.start(out);
    terminal::write_output(out);
    EditEnd end = EditEnd::EDITING;
    Key key;
    while (end == EditEnd::EDITING) {
        if (!read_key(editor, key)) break;
        out.clear();
        try {
            end = editor.feed(key, out);
        } catch (...) {
            out.clear();
            editor.set_aside(out);
            terminal::write_output(out);
            throw;
        }
        terminal::write_output(out);
    }
    line = editor.line();
    if (end == EditEnd::EDITING) {
        terminal::write_output("\r\n");
        return false;
    }
    return true;
}

}  // namespace zel::console::line_input
