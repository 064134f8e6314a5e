// The operating-system services the runtime needs: page memory for frames,
// the current directory, environment, clock and time zone, sleeping and the
// secure random source. A thin layer over POSIX.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zel::platform {

// Read-write memory from the kernel, zero-filled; null on failure. With
// `populate`, backed at once (one call, rather than a fault for each page
// at its first touch): for memory filled soon after.
void* alloc_virtual(size_t size, bool populate = false);
// The same, placed so that the block's byte `lead` (a multiple of 4096,
// below a huge page) starts on a huge page's boundary, and marked for the
// kernel to back with huge pages where it can: one fault then fills 2 MiB
// instead of 4 KiB. For blocks of a huge page or more that are filled soon
// after; a lead keeps a header in a small page of its own before them.
constexpr size_t HUGE_PAGE = 2u << 20;
void* alloc_virtual_huge(size_t size, size_t lead = 0);
bool free_virtual(void* p, size_t size);
// Grows a block from alloc_virtual or alloc_virtual_huge from `old_size` to
// `new_size` bytes, its bytes kept: in place where the addresses after it
// are free, else moved whole by the kernel to a new place whose byte `lead`
// is on a huge page's boundary, moving its pages rather than copying them
// (so only the part added is fresh memory). The block's address, null on
// failure (the block then untouched).
void* grow_virtual(void* p, size_t old_size, size_t new_size, size_t lead = 0);

// A shared library opened with dlopen at its first use rather than linked,
// so that scripts that never need it neither load nor relocate it: the
// address of its entry point `name`, null when it has none.
void* library_entry(void* lib, const char* name);
// The same, as the function pointer `fn`; false when there is none.
template <typename F>
bool find_entry(void* lib, const char* name, F& fn) {
    fn = reinterpret_cast<F>(library_entry(lib, name));
    return fn != nullptr;
}

// The current directory (UTF-8), and changing it.
std::string get_current_dir();
bool set_current_dir(const char* path);

// Sleeps trunc(seconds x 1000) milliseconds, at least 1; returns early on an interrupt.
void wait(double seconds);

bool set_env(const char* name, const char* value);
bool unset_env(const char* name);
// Every variable of the environment as "NAME=value", in the environment's order.
std::vector<std::string> list_env();
// True when the variable exists; its value goes to `out`.
bool get_env(const char* name, std::string& out);

// UTC time of day in seconds; with `precise` the fraction of the second too.
double get_time(bool precise);
// The date packed as year << 17 | month << 12 | day << 7 | zone. Zone is 0
// for UTC; for local time: |hours| & 0Fh, 10h when negative, shifted left by
// 2, ORed with the quarter hours.
uint32_t get_date(bool utc);
// Zone field for an offset from UTC in seconds (tm_gmtoff).
uint32_t pack_zone(long gmtoff_seconds);

// Fills the buffer with cryptographically secure random bytes.
void secure_random(void* buf, size_t n);

// The lowest address of the calling thread's machine stack and its size;
// false when the system does not say.
bool thread_stack_bounds(uintptr_t* low, size_t* size);

// The platform start sequence (console output among it).
void init();

}  // namespace zel::platform
