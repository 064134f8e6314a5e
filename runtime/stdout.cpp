// UTF-8 output through one small buffer, flushed at the end of every write so
// that a line costs one system call and nothing waits in the buffer.
#include "runtime/stdout.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <unistd.h>
#include "runtime/print.h"
#include "runtime/text/utf8.h"

namespace zel::std_out {

namespace {

constexpr size_t BUFFER_SIZE = 1024;
// Flush before the next code point could overflow the buffer.
constexpr size_t FLUSH_AT = BUFFER_SIZE - 4;

uint8_t buffer[BUFFER_SIZE];
size_t used = 0;
int out_fd = STDOUT_FILENO;
bool terminal = false;
WriteGuard guard_before = nullptr;
WriteGuard guard_after = nullptr;

FailureHook failure_hook = nullptr;
// Standard output has refused a write (a closed pipe, a full disk): from
// then on error reports go to standard error.
bool out_failed = false;

// Writes everything to fd, retrying interrupted and partial writes and
// waiting out a descriptor that would block; false when the write failed.
bool write_all(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                pollfd pfd{fd, POLLOUT, 0};
                poll(&pfd, 1, -1);
                continue;
            }
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Writes the buffer out. A failed write is not lost silently: the failure
// hook raises it (the bytes are dropped; a later write tries again).
void flush() {
    if (used > 0 && guard_before) guard_before(buffer, used);
    bool written = write_all(out_fd, buffer, used);
    if (used > 0 && guard_after) guard_after(buffer, used);
    used = 0;
    if (!written) {
        out_failed = true;
        if (failure_hook) failure_hook();
    }
}

inline void put(uint32_t cp) {
    if (used >= FLUSH_AT) flush();
    used += static_cast<size_t>(utf8::encode(cp, buffer + used));
}

void put_bytes(const char* s, size_t n) {
    while (n > 0) {
        if (used == BUFFER_SIZE) flush();
        size_t chunk = BUFFER_SIZE - used < n ? BUFFER_SIZE - used : n;
        std::memcpy(buffer + used, s, chunk);
        used += chunk;
        s += chunk;
        n -= chunk;
    }
}

void print_number(const char* text) {
    put_bytes(text, std::strlen(text));
    flush();
    print::call_text_hooks(text, std::strlen(text), 0);
}

}  // namespace

void init() {
    used = 0;
    terminal = isatty(out_fd) == 1;
}

bool is_terminal() { return terminal; }

void set_write_guard(WriteGuard before, WriteGuard after) {
    guard_before = before;
    guard_after = after;
}
void set_fd(int fd) {
    flush();
    out_fd = fd;
    terminal = isatty(out_fd) == 1;
}
int fd() { return out_fd; }

void set_failure_hook(FailureHook hook) { failure_hook = hook; }
bool failed() { return out_failed; }

void report(const char* text) {
    if (!out_failed) {
        // What waits in the buffer goes first, and a failure here is not raised.
        FailureHook hook = failure_hook;
        failure_hook = nullptr;
        put_bytes(text, std::strlen(text));
        flush();
        failure_hook = hook;
        if (!out_failed) {
            print::call_text_hooks(text, std::strlen(text), 0);
            return;
        }
    }
    write_all(STDERR_FILENO, reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

void write(const void* text, size_t bytes, int unit, bool new_line) {
    const auto* p = static_cast<const uint8_t*>(text);
    switch (unit) {
        case 1:
            for (size_t i = 0; i < bytes; ++i) put(p[i]);
            break;
        case 2:
            for (size_t i = 0; i + 1 < bytes; i += 2) {
                uint16_t u;
                std::memcpy(&u, p + i, 2);
                put(u);
            }
            break;
        case 4:
            for (size_t i = 0; i + 3 < bytes; i += 4) {
                uint32_t u;
                std::memcpy(&u, p + i, 4);
                put(u);
            }
            break;
        default: break;
    }
    if (new_line) put('\n');
    flush();
}

void print_latin1(const void* t, size_t n) { write(t, n, 1, false); }
void print_line_latin1(const void* t, size_t n) { write(t, n, 1, true); }
void print_ucs2(const void* t, size_t n) { write(t, n, 2, false); }
void print_line_ucs2(const void* t, size_t n) { write(t, n, 2, true); }
void print_ucs4(const void* t, size_t n) { write(t, n, 4, false); }
void print_line_ucs4(const void* t, size_t n) { write(t, n, 4, true); }

const char* print_c_string(const char* s) {
    size_t n = std::strlen(s);
    put_bytes(s, n);
    flush();
    print::call_text_hooks(s, n, 0);
    return s;
}

void print_int(int32_t i) {
    char b[32];
    std::snprintf(b, sizeof b, "%i", i);
    print_number(b);
}
void print_byte_hex(uint8_t v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02X", v);
    print_number(b);
}
void print_hex(uint32_t w) {
    char b[16];
    std::snprintf(b, sizeof b, "%08X", w);
    print_number(b);
}
void print_float(double d) {
    char b[64];
    std::snprintf(b, sizeof b, "%.16g", d);
    print_number(b);
}
void print_float32(float f) {
    char b[64];
    std::snprintf(b, sizeof b, "%.7g", static_cast<double>(f));
    print_number(b);
}

}  // namespace zel::std_out
