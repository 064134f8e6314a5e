/*
 * Polls, reads and writes the process's standard streams by their descriptors, keeping no state
 * between calls. Each poll covers one descriptor, and interrupted calls count as "nothing yet"
 * when reading and as "try again" when writing.
 */
#include "platform/tty.h"
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <ctime>

namespace zel::platform::tty {

bool input_is_terminal() { return isatty(STDIN_FILENO) == 1; }

long read_now(uint8_t* buf, size_t n) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int ready = poll(&p, 1, 0);
    if (ready < 0) return errno == EINTR ? 0 : -1;
    if (ready == 0) return 0;
    // POLLIN is tested first, so input still held after a hang-up is read before the end is
    // reported.
    if ((p.revents & POLLIN) == 0) return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) ? -1 : 0;
    ssize_t got = read(STDIN_FILENO, buf, n);
    if (got < 0) return errno == EINTR || errno == EAGAIN ? 0 : -1;
    return got == 0 ? -1 : got;
}

bool wait_input(int ms) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    // A negative timeout would make poll wait forever, so it becomes 0.
    return poll(&p, 1, ms < 0 ? 0 : ms) > 0;
}

void pause(int ms) {
    if (ms <= 0) return;
    // 1500 ms becomes 1 s and 500000000 ns.
    timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

bool write_all(const char* p, size_t n) {
    std::fflush(stdout);
    std::fflush(stderr);
    while (n > 0) {
        ssize_t put = write(STDOUT_FILENO, p, n);
        if (put < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                // A non-blocking output that is full is polled for up to 100 ms instead of
                // spinning.
                pollfd w{STDOUT_FILENO, POLLOUT, 0};
                poll(&w, 1, 100);
                continue;
            }
            return false;
        }
        if (put == 0) return false;
        p += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

void drop_pending_input() { tcflush(STDIN_FILENO, TCIFLUSH); }

double now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

}  // namespace zel::platform::tty
