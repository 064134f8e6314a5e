// Pixel blocks: where each size comes from, the pool's reuse and its
// bounds, carving one region, and fresh memory backed as it is taken.
#include "runtime/image/pixel_blocks.h"
#include <sys/resource.h>
#include <algorithm>
#include <cstring>
#include <vector>
#include "runtime/memory/collector.h"
#include "runtime/memory/compact.h"
#include "runtime/memory/memory.h"
#include "tests/runtime/test_support.h"

namespace zel {
namespace {

namespace pb = image_backend::blocks;

class PixelBlocks : public test::RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        pb::drain();
    }
    void TearDown() override {
        pb::drain();
        RuntimeTest::TearDown();
    }
    // Writes every byte in use, then checks it: the block holds its size.
    static void fill_and_check(pb::Block* b, uint8_t byte) {
        auto* p = reinterpret_cast<uint8_t*>(b->pixels());
        std::memset(p, byte, b->bytes);
        EXPECT_EQ(p[0], byte);
        EXPECT_EQ(p[b->bytes - 1], byte);
    }
};

TEST_F(PixelBlocks, EachSizeFromItsSourceAndPooledOnlyWhenMapped) {
    struct Case {
        uint64_t bytes;
        bool mapped;
    } cases[] = {
        {4, false},
        {pb::POOLED_FROM - sizeof(pb::Block) - 1, false},
        {pb::POOLED_FROM - sizeof(pb::Block), true},
        {1000000, true},
        {pb::CARVED_UP_TO, true},  // a region of its own
        {pb::CARVED_UP_TO * 3, true},
    };
    for (const Case& c : cases) {
        pb::Block* b = pb::take(c.bytes);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->bytes, c.bytes);
        EXPECT_GE(b->capacity, c.bytes);
        EXPECT_EQ(pb::mapped(b), c.mapped) << c.bytes;
        fill_and_check(b, 0x5A);
        int before = pb::pooled_blocks();
        pb::give(b);
        EXPECT_EQ(pb::pooled_blocks(), before + (c.mapped ? 1 : 0)) << c.bytes;
    }
}

TEST_F(PixelBlocks, APooledBlockServesTheNextImageOfAboutItsSize) {
    pb::Block* a = pb::take(1000000);
    uint64_t capacity = a->capacity;
    pb::give(a);
    EXPECT_EQ(pb::pooled_bytes(), capacity);
    // More than twice the need: a fresh block, the pooled one kept.
    pb::Block* small = pb::take(capacity / 2 - 4096);
    EXPECT_NE(small, a);
    // Larger than the pooled block: fresh.
    pb::Block* large = pb::take(capacity + 1);
    EXPECT_NE(large, a);
    // Within both: the pooled one, taking the new size.
    pb::Block* again = pb::take(capacity - 100);
    EXPECT_EQ(again, a);
    EXPECT_EQ(again->bytes, capacity - 100);
    EXPECT_EQ(pb::pooled_blocks(), 0);
    fill_and_check(again, 1);
    for (pb::Block* b : {small, large, again}) pb::give(b);
    // The newest first: the last given back serves a request both fit.
    pb::Block* first = pb::take(200000);
    pb::Block* second = pb::take(200000);
    pb::give(first);
    pb::give(second);
    EXPECT_EQ(pb::take(200000), second);
    EXPECT_EQ(pb::take(200000), first);
}

TEST_F(PixelBlocks, ThePoolLetsItsOldestGoPastItsBytes) {
    // Blocks of a quarter of the floor: the pool holds four times the floor,
    // so sixteen of them, and the seventeenth lets the first go.
    uint64_t bytes = memory::OUTSIDE_FLOOR / 4 - 4096;
    std::vector<pb::Block*> taken;
    for (int i = 0; i < 17; ++i) taken.push_back(pb::take(bytes));
    for (pb::Block* b : taken) pb::give(b);
    EXPECT_EQ(pb::pooled_blocks(), 16);
    EXPECT_LE(pb::pooled_bytes(), 4 * memory::OUTSIDE_FLOOR);
    // The first given is gone: every block taken now is one of the rest.
    for (int i = 0; i < 16; ++i) {
        pb::Block* b = pb::take(bytes);
        EXPECT_NE(b, taken[0]);
        EXPECT_NE(std::find(taken.begin() + 1, taken.end(), b), taken.end());
    }
    EXPECT_EQ(pb::pooled_blocks(), 0);
    for (int i = 1; i < 17; ++i) pb::give(taken[static_cast<size_t>(i)]);
}

TEST_F(PixelBlocks, BlocksAreCarvedOneAfterAnotherFromARegion) {
    // Fresh blocks of a region lie end to end, each rounded to whole pages,
    // so that a block's last huge page serves the next block.
    std::vector<pb::Block*> taken;
    for (int i = 0; i < 4; ++i) taken.push_back(pb::take(300000));
    uint64_t span = sizeof(pb::Block) + taken[0]->capacity;
    EXPECT_EQ(span % PAGE_SIZE, 0u);
    int adjacent = 0;
    for (size_t i = 1; i < taken.size(); ++i)
        adjacent += reinterpret_cast<uintptr_t>(taken[i]) == reinterpret_cast<uintptr_t>(taken[i - 1]) + span;
    // (One step may open a new region.)
    EXPECT_GE(adjacent, 2);
    for (pb::Block* b : taken) pb::give(b);
}

TEST_F(PixelBlocks, AFreshBlockIsBackedAsItIsTaken) {
    // Writing a fresh block's pixels faults at most once: its pages were
    // backed in one call rather than one fault each.
    pb::Block* b = pb::take(3000000);
    rusage before{}, after{};
    getrusage(RUSAGE_THREAD, &before);
    std::memset(b->pixels(), 7, b->bytes);
    getrusage(RUSAGE_THREAD, &after);
    EXPECT_LE(after.ru_minflt - before.ru_minflt, 1);
    pb::give(b);
}

// Under collector stress a block given back is filled with the pattern
// whole, the bytes past a smaller image's own included.
TEST_F(PixelBlocks, UnderStressAPooledBlockIsFilledWithThePatternWhole) {
    bool was = collector::stress;
    collector::stress = true;
    pb::Block* b = pb::take(100000);
    fill_and_check(b, 7);
    pb::give(b);
    pb::Block* again = pb::take(90000);
    ASSERT_EQ(again, b);
    fill_and_check(again, 9);
    pb::give(again);
    collector::stress = was;
#ifndef ZEL_ASAN
    auto* p = reinterpret_cast<uint8_t*>(b->pixels());
    EXPECT_EQ(p[0], 0xDB);
    EXPECT_EQ(p[99999], 0xDB);
    EXPECT_EQ(p[b->capacity - 1], 0xDB);
#endif
}

#ifdef ZEL_ASAN
TEST_F(PixelBlocks, PastTheBytesAndInThePoolIsUnaddressable) {
    pb::Block* b = pb::take(100000);
    auto* p = reinterpret_cast<uint8_t*>(b->pixels());
    EXPECT_FALSE(__asan_address_is_poisoned(p + 99999));
    EXPECT_TRUE(__asan_address_is_poisoned(p + 100000));
    pb::give(b);
    EXPECT_TRUE(__asan_address_is_poisoned(p));
    pb::Block* again = pb::take(90000);
    ASSERT_EQ(again, b);
    EXPECT_FALSE(__asan_address_is_poisoned(p + 89999));
    EXPECT_TRUE(__asan_address_is_poisoned(p + 90000));
    pb::give(again);
}
#endif

}  // namespace
}  // namespace zel
