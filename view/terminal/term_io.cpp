/*
 * Implements the terminal interface twice: by forwarding to the process's console and tty layer,
 * and over plain fields in memory. The memory terminal takes reads from the front of `input`,
 * appends writes to `output`, and fails where its fields say so. With `fake_clock` on, waits only
 * add to `clock`, which now_ms returns, so time passes without real delay.
 */
#include "view/terminal/term_io.h"
#include <cstring>
#include "console/terminal.h"
#include "platform/tty.h"

namespace zel::view::terminal {

namespace {

class PosixIo : public TermIo {
public:
    bool is_terminal() override { return platform::tty::input_is_terminal(); }
    bool enter_raw() override { return console::terminal::enter_raw(console::terminal::RawKind::FRAMES); }
    void leave_raw() override { console::terminal::leave_raw(); }
    void output_processing(bool on) override { console::terminal::output_processing(on); }
    bool size(TermSize& out) override {
        // The console's reading falls back to 80x24 by itself.
        auto s = console::terminal::size();
        out.columns = s.columns;
        out.rows = s.rows;
        return true;
    }
    bool take_resize() override { return console::terminal::take_resize(); }
    long read(uint8_t* buf, size_t n) override { return platform::tty::read_now(buf, n); }
    void wait_input(int ms) override { platform::tty::wait_input(ms); }
    void pause(int ms) override { platform::tty::pause(ms); }
    bool write(const char* p, size_t n) override { return platform::tty::write_all(p, n); }
    void drop_input() override { platform::tty::drop_pending_input(); }
    double now_ms() override { return platform::tty::now_ms(); }
};

}  // namespace

TermIo& posix_io() {
    static PosixIo io;
    return io;
}

bool MemoryIo::enter_raw() {
    if (!terminal) return false;
    raw = true;
    processing = false;
    return true;
}

bool MemoryIo::size(TermSize& out) {
    // Screen answers this failure by falling back to a default TermSize, 80 by 24.
    if (term.columns < 1 || term.rows < 1) return false;
    out = term;
    return true;
}

bool MemoryIo::take_resize() {
    bool r = resized;
    resized = false;
    return r;
}

long MemoryIo::read(uint8_t* buf, size_t n) {
    // Queued bytes are handed out before `closed` shows as -1, so input can be ended early and
    // still be read to its last byte.
    if (input.empty()) return closed ? -1 : 0;
    size_t k = input.size() < n ? input.size() : n;
    std::memcpy(buf, input.data(), k);
    input.erase(0, k);
    return static_cast<long>(k);
}

void MemoryIo::wait_input(int ms) {
    // The fake clock moves by the full ms even with input queued; on the real clock, queued input
    // means no wait.
    if (fake_clock) {
        if (ms > 0) clock += ms;
    } else if (input.empty()) {
        platform::tty::pause(ms);
    }
}

void MemoryIo::pause(int ms) {
    if (fake_clock) {
        if (ms > 0) clock += ms;
    } else {
        platform::tty::pause(ms);
    }
}

bool MemoryIo::write(const char* p, size_t n) {
    if (fail_writes) return false;
    output.append(p, n);
    return true;
}

void MemoryIo::drop_input() {
    ++drops;
    input.clear();
}

double MemoryIo::now_ms() { return fake_clock ? clock : platform::tty::now_ms(); }

}  // namespace zel::view::terminal
