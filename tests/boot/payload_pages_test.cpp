// The encoded boot payload is read once, as the runtime starts: its whole
// pages are then let go (no longer mapped into the process), and what it
// decoded to stays at hand.
#include <fcntl.h>
#include <unistd.h>
#include <cstdint>
#include "boot/library.h"
#include "boot/payload.h"
#include "tests/runtime/test_support.h"

namespace zel {
namespace {

class PayloadPages : public test::RuntimeTest {};

TEST_F(PayloadPages, WholePagesAreLetGoOnceDecoded) {
    constexpr uintptr_t page = 4096;
    auto lo = (reinterpret_cast<uintptr_t>(boot::PAYLOAD) + page - 1) & ~(page - 1);
    auto hi = (reinterpret_cast<uintptr_t>(boot::PAYLOAD) + boot::PAYLOAD_SIZE) & ~(page - 1);
    ASSERT_LT(lo, hi);
    // One entry of 8 bytes a page; bit 63: the page is mapped in.
    int fd = open("/proc/self/pagemap", O_RDONLY);
    if (fd < 0) GTEST_SKIP() << "no page map here";
    int mapped = 0;
    for (uintptr_t p = lo; p < hi; p += page) {
        uint64_t entry = 0;
        ASSERT_EQ(pread(fd, &entry, sizeof entry, static_cast<off_t>(p / page * sizeof entry)),
                  static_cast<ssize_t>(sizeof entry));
        mapped += (entry >> 63) & 1;
    }
    close(fd);
    EXPECT_EQ(mapped, 0) << "of " << (hi - lo) / page << " pages";
    Cell scripts;
    boot::payload_part("scripts", &scripts);
    EXPECT_EQ(cell::type(&scripts), uint32_t{TYPE_BLOCK});
}

}  // namespace
}  // namespace zel
