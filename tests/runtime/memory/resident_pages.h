// What of a range of memory is resident, for the tests of how frames are
// backed.
#pragma once
#include <sys/mman.h>
#include <cstdint>
#include <vector>
#include "runtime/memory/memory.h"

namespace zel::test {

// Bytes of [p, p + n) in memory, counted page by page.
inline uint64_t resident_bytes(const void* p, uint64_t n) {
    auto start = reinterpret_cast<uintptr_t>(p) & ~uintptr_t{PAGE_SIZE - 1};
    auto end = memory::round_up(reinterpret_cast<uintptr_t>(p) + n, PAGE_SIZE);
    std::vector<unsigned char> in((end - start) / PAGE_SIZE);
    uint64_t resident = 0;
    if (mincore(reinterpret_cast<void*>(start), end - start, in.data()) == 0)
        for (unsigned char b : in) resident += b & 1;
    return resident * PAGE_SIZE;
}

}  // namespace zel::test
