// POSIX implementation of the operating-system services layer.
#include "platform/os.h"
#include <dlfcn.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <unistd.h>
#include "runtime/errors.h"
#include "runtime/stdout.h"

namespace zel::platform {

void* alloc_virtual(size_t size, bool populate) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | (populate ? MAP_POPULATE : 0),
                   -1, 0);
    // mmap signals failure with MAP_FAILED, which is not null, so it is turned into the null that
    // callers test for.
    return p == MAP_FAILED ? nullptr : p;
}

void* alloc_virtual_huge(size_t size, size_t lead) {
    // Map a huge page more than asked, then give back what lies before the
    // block (whose byte `lead` is the first aligned address past the
    // mapping's start) and after it.
    size_t span = size + HUGE_PAGE;
    void* p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    auto start = reinterpret_cast<uintptr_t>(p);
    // Rounds byte `lead` up to a boundary, then steps back to the block's start. With start
    // 0x10005000 and lead 0x1000, 0x10006000 rounds up to 0x10200000, so the block begins at
    // 0x101FF000. The rounding adds less than HUGE_PAGE, so the block still fits in the span.
    uintptr_t aligned = ((start + lead + HUGE_PAGE - 1) & ~uintptr_t{HUGE_PAGE - 1}) - lead;
    if (aligned > start) munmap(p, aligned - start);
    size_t after = start + span - (aligned + size);
    if (after) munmap(reinterpret_cast<void*>(aligned + size), after);
    // Only advice: the result is ignored because a refusal leaves the block usable with ordinary
    // pages.
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

bool free_virtual(void* p, size_t size) { return munmap(p, size) == 0; }

void* grow_virtual(void* p, size_t old_size, size_t new_size, size_t lead) {
    // Without MREMAP_MAYMOVE the kernel may only extend the block where it lies, and fails
    // otherwise.
    void* q = mremap(p, old_size, new_size, 0);
    if (q != MAP_FAILED) return q;
    // The addresses after it are taken: a place reserved first, so that the
    // block lands as it lay against the huge pages' boundaries, where its
    // huge pages move as they are.
    void* to = alloc_virtual_huge(new_size, lead);
    if (!to) return nullptr;
    // MREMAP_FIXED replaces whatever is mapped at `to`, which is why the range is reserved first:
    // here it can only overwrite our own reservation. On success the old address is no longer
    // valid.
    q = mremap(p, old_size, new_size, MREMAP_MAYMOVE | MREMAP_FIXED, to);
    if (q != MAP_FAILED) return q;
    free_virtual(to, new_size);
    return nullptr;
}

void* library_entry(void* lib, const char* name) { return dlsym(lib, name); }

bool thread_stack_bounds(uintptr_t* low, size_t* size) {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return false;
    void* addr = nullptr;
    size_t n = 0;
    bool ok = pthread_attr_getstack(&attr, &addr, &n) == 0;
    // The result is held in `ok` so that the attributes are destroyed on failure too.
    pthread_attr_destroy(&attr);
    if (!ok || !addr || !n) return false;
    *low = reinterpret_cast<uintptr_t>(addr);
    *size = n;
    return true;
}

std::string get_current_dir() {
    std::string out;
    size_t cap = 256;
    for (;;) {
        out.resize(cap);
        if (getcwd(out.data(), cap)) {
            out.resize(std::char_traits<char>::length(out.c_str()));
            return out;
        }
        // ERANGE means only that the buffer is too small, so it doubles and tries again. Any other
        // error, such as a directory that has been removed, gives an empty string.
        if (errno != ERANGE) return std::string();
        cap *= 2;
    }
}

bool set_current_dir(const char* path) { return chdir(path) == 0; }

void wait(double seconds) {
    double ms = seconds * 1000.0;
    // NaN and negative waits sleep the minimum; huge ones are capped at a day.
    long long whole = (ms >= 1.0 && ms < 86400000.0) ? static_cast<long long>(ms) : (ms >= 86400000.0 ? 86400000 : 1);
    // Splits the milliseconds for timespec, whose nanoseconds must stay below a second: 1.2345 s
    // gives 1234 ms, hence 1 s and 234000000 ns.
    timespec ts{static_cast<time_t>(whole / 1000), static_cast<long>((whole % 1000) * 1000000)};
    // nanosleep writes the time left back into ts, so a signal that is not an interrupt resumes
    // the rest of the wait instead of starting it again.
    while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
        if (sys::interrupt_pending) return;
    }
}

bool set_env(const char* name, const char* value) { return setenv(name, value, 1) == 0; }

bool unset_env(const char* name) { return unsetenv(name) == 0; }

std::vector<std::string> list_env() {
    std::vector<std::string> all;
    for (char** e = environ; *e; ++e) all.emplace_back(*e);
    return all;
}

bool get_env(const char* name, std::string& out) {
    const char* v = getenv(name);
    // `out` keeps its old value when the variable does not exist.
    if (!v) return false;
    out = v;
    return true;
}

double get_time(bool precise) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    double secs = static_cast<double>(ts.tv_sec % 86400);
    // The integer division cuts the fraction to steps of 100 ns: 123456789 ns becomes 123456700.
    if (precise) secs += static_cast<double>(ts.tv_nsec / 100 * 100) / 1e9;
    return secs;
}

// An offset of 20700 s (+5:45) is 345 minutes: 5 hours and 3 quarters, packed as 5 << 2 | 3 = 23.
// For -18000 s the hours are 5 | 10h = 15h, packed as 54h.
uint32_t pack_zone(long gmtoff) {
    long minutes = gmtoff / 60;
    long hours = minutes / 60;  // truncated toward zero
    long quarter = ((minutes % 60) + 60) % 60 / 15;
    uint32_t h = static_cast<uint32_t>(std::labs(hours)) & 0x0F;
    if (hours < 0) h |= 0x10;
    return (h << 2) | static_cast<uint32_t>(quarter);
}

uint32_t get_date(bool utc) {
    time_t now = time(nullptr);
    tm t{};
    if (utc) gmtime_r(&now, &t); else localtime_r(&now, &t);
    uint32_t zone = utc ? 0 : pack_zone(t.tm_gmtoff);
    uint32_t year = static_cast<uint32_t>(t.tm_year + 1900);
    // The zone takes at most 7 bits, the day 5 and the month 4, so the fields cannot overlap. 15
    // March 2024 in UTC is 265289728 + 12288 + 1920 = 265303936.
    return year << 17 | static_cast<uint32_t>(t.tm_mon + 1) << 12 | static_cast<uint32_t>(t.tm_mday) << 7 | zone;
}

void secure_random(void* buf, size_t n) {
    auto* p = static_cast<uint8_t*>(buf);
    while (n > 0) {
        // getrandom may deliver fewer bytes than asked for, so the loop continues from where it
        // stopped until the buffer is full.
        ssize_t got = getrandom(p, n, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            sys::runtime_error(99, ZEL_HERE());
        }
        p += got;
        n -= static_cast<size_t>(got);
    }
}

void init() { std_out::init(); }

}  // namespace zel::platform
