/*
 * Switches the terminal on standard input into raw mode and back, tells the window's size, and
 * carries bytes in and out. The first enter_raw installs the exit, fault and signal hooks, then
 * saves the settings it finds; restore puts these back from leave_raw, at exit, on a fault report
 * or on a terminating signal. Handlers and ordinary code meet in two flags: raw says that saved
 * must be put back, resized waits for take_resize to collect it.
 */
#include "console/terminal.h"
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include "platform/files.h"
#include "runtime/errors.h"

namespace zel::console::terminal {

namespace {

termios saved{};
volatile sig_atomic_t raw = 0;
volatile sig_atomic_t resized = 0;

// Async-signal-safe: a fault report and the signal handlers call it.
void restore() {
    // The flag falls only after the settings are back, so a signal between the two restores once
    // more and does not leave the terminal raw.
    if (raw) {
        tcsetattr(STDIN_FILENO, TCSADRAIN, &saved);
        raw = 0;
    }
}

void on_resize(int) { resized = 1; }

// A signal that ends the process leaves the terminal as it found it, then
// ends the process as that signal would have.
void on_terminate(int sig) {
    restore();
    signal(sig, SIG_DFL);
    // The signal is blocked while its own handler runs, so the raised one takes effect, with the
    // default action, when this handler returns.
    raise(sig);
}

void install_once() {
    static bool done = false;
    if (done) return;
    done = true;
    std::atexit(restore);
    sys::set_fault_hook(restore);
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_resize;  // no SA_RESTART: a resize wakes a waiting read
    sigaction(SIGWINCH, &sa, nullptr);
    sa.sa_handler = on_terminate;
    for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGABRT}) sigaction(sig, &sa, nullptr);
}

}  // namespace

bool is_terminal() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

Size size() {
    Size s;
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0) {
        if (ws.ws_col > 0) s.columns = ws.ws_col;
        if (ws.ws_row > 0) s.rows = ws.ws_row;
    }
    return s;
}

bool enter_raw(RawKind kind) {
    // A second call keeps the first kind, and saved is not overwritten with raw settings.
    if (raw) return true;
    install_once();
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return false;
    termios t = saved;
    t.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
    t.c_cflag |= CS8;
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
    t.c_cc[VMIN] = kind == RawKind::FRAMES ? 0 : 1;
    t.c_cc[VTIME] = 0;
    if (kind == RawKind::FRAMES) t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw = 1;  // set first: a signal between the two still restores
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &t) != 0) {
        raw = 0;
        return false;
    }
    return true;
}

void leave_raw() { restore(); }

void output_processing(bool on) {
    if (!raw) return;
    termios t{};
    if (tcgetattr(STDIN_FILENO, &t) != 0) return;
    if (on)
        t.c_oflag |= OPOST;
    else
        t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(STDIN_FILENO, TCSADRAIN, &t);
}

bool take_resize() {
    if (!resized) return false;
    resized = 0;
    return true;
}

long read_input(uint8_t* buf, size_t n, int timeout_ms) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int ready = poll(&p, 1, timeout_ms);
    if (ready < 0) return errno == EINTR ? 0 : -1;
    if (ready == 0) return 0;
    ssize_t got = read(STDIN_FILENO, buf, n);
    if (got < 0) return errno == EINTR || errno == EAGAIN ? 0 : -1;
    // poll reported something to read, so zero bytes mean the end of input, not a wait that ran
    // out.
    return got == 0 ? -1 : got;
}

void write_output(const std::string& text) { platform::files::write_fd(STDOUT_FILENO, text.data(), text.size()); }

}  // namespace zel::console::terminal
