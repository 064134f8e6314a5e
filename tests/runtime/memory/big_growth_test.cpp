// Big buffers: where their data lies against the huge pages, how a full
// one grows at its tail, and the frame cache's count of a waiting big
// frame cut in two.
#include <cstring>
#include <fstream>
#include "runtime/memory/compact.h"
#include "runtime/memory/gc.h"
#include "runtime/memory/memory.h"
#include "platform/os.h"
#include "tests/runtime/memory/resident_pages.h"
#include "tests/runtime/test_support.h"

namespace zel {
namespace {

// The big buffers made here are dropped as each test ends, so that the
// frames counted by later tests are theirs alone.
class BigGrowthTest : public test::RuntimeTest {
protected:
    void TearDown() override {
        gc::collect();
        test::RuntimeTest::TearDown();
    }
};

constexpr uint64_t MiB = 1u << 20;

bool huge_pages_here() { return static_cast<bool>(std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")); }

using test::resident_bytes;

// Past the last byte a frame may use: the end of its block.
uint8_t* frame_end(void* f) { return static_cast<uint8_t*>(f) + memory::frame_room(f); }

TEST_F(BigGrowthTest, AFreshBigFramesDataStartsOnAHugePagesBoundary) {
    // Its headers end a small page of their own, so that data filling
    // whole huge pages takes no more of them: 4 MiB written hold 4 MiB
    // and that page, not a third huge page for the headers' 48 bytes.
    memory::free_frame_cache();
    for (uint64_t data : {2 * MiB, 4 * MiB, 6 * MiB}) {
        SCOPED_TRACE(data);
        Node n = series::alloc_bytes(data);
        SeriesBuffer* b = series::buffer_of(n);
        ASSERT_TRUE(b->flags & SERIES_BIG);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b->data()) % platform::HUGE_PAGE, 0u);
        // The whole frame is usable: its room reaches past the data area.
        auto* f = reinterpret_cast<BigFrame*>(b) - 1;
        EXPECT_GE(frame_end(f), b->end_ptr());
        std::memset(series::grow_tail(n, data), 9, data);
        b = series::buffer_of(n);
        EXPECT_EQ(b->data()[0], 9);
        EXPECT_EQ(b->data()[data - 1], 9);
        uint64_t held = resident_bytes(memory::block_of(f), frame_end(f) - memory::block_of(f));
        EXPECT_GE(held, data);
        if (huge_pages_here()) {
            EXPECT_LE(held, data + PAGE_SIZE);
        }
    }
}

TEST_F(BigGrowthTest, AFullBigBufferGrowsAtItsTailInItsOwnMapping) {
    // Cells appended one by one and bytes added at the tail: a full big
    // buffer no one pins keeps its frame (grown in place or moved whole,
    // nothing copied, no second frame beside it); a pinned one is copied
    // into a new frame, the old one kept for its reader.
    struct Case {
        const char* what;
        bool cells;
        bool pinned;
    };
    const Case cases[] = {
        {"cells, unpinned", true, false},
        {"cells, pinned", true, true},
        {"bytes, unpinned", false, false},
        {"bytes, pinned", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        memory::free_frame_cache();
        uint32_t unit = c.cells ? sizeof(Cell) : 1;
        Node n = series::alloc(2 * MiB / unit, unit, 0);
        // Filled to the last unit, each one numbered.
        uint64_t units = series::buffer_of(n)->size / unit;
        for (uint64_t i = 0; i < units; ++i) {
            if (c.cells) set_integer(series::alloc_tail_cell(n), static_cast<int32_t>(i));
            else *series::grow_tail(n, 1) = static_cast<uint8_t>(i);
        }
        SeriesBuffer* full = series::buffer_of(n);
        ASSERT_EQ(full->tail, full->size);
        uint64_t full_size = full->size;  // (unpinned, its old address may be gone)
        if (c.pinned) ++full->pins;
        uint64_t frames = memory::counts().big_frames;
        if (c.cells) set_integer(series::alloc_tail_cell(n), -1);
        else *series::grow_tail(n, 1) = 0xEE;
        SeriesBuffer* grown = series::buffer_of(n);
        EXPECT_EQ(grown->node, n);
        EXPECT_GE(grown->size, 2 * full_size - 16);
        EXPECT_EQ(grown->length(), units + 1);
        for (uint64_t i : {uint64_t{0}, units / 2, units - 1}) {
            if (c.cells) {
                EXPECT_EQ(reinterpret_cast<Cell*>(grown->head_ptr())[i].w2, static_cast<uint32_t>(i));
            } else {
                EXPECT_EQ(grown->head_ptr()[i], static_cast<uint8_t>(i));
            }
        }
        if (c.cells) EXPECT_EQ(static_cast<int32_t>(grown->tail_cell()[-1].w2), -1);
        else EXPECT_EQ(grown->tail_ptr()[-1], 0xEE);
        EXPECT_TRUE(grown->flags & SERIES_BIG);
        if (c.pinned) {
            EXPECT_NE(grown, full);
            EXPECT_EQ(memory::counts().big_frames, frames + 1);
            EXPECT_EQ(full->node, 0u);
            --full->pins;
        } else {
            EXPECT_EQ(memory::counts().big_frames, frames);
            // Nothing but the data and the page of headers is held.
            auto* f = reinterpret_cast<BigFrame*>(grown) - 1;
            EXPECT_LE(resident_bytes(memory::block_of(f), frame_end(f) - memory::block_of(f)),
                      memory::round_up(grown->tail + BUFFER_OVERHEAD, platform::HUGE_PAGE) + PAGE_SIZE);
        }
    }
}

// Takes a series frame's free room with a dead buffer, as an expansion
// leaves one, for the next collection to close.
void fill_with_a_gap(SeriesFrame* f) {
    if (static_cast<uint64_t>(f->end - f->heap) < BUFFER_OVERHEAD) return;
    auto* gap = reinterpret_cast<SeriesBuffer*>(f->heap);
    gc::unpoison(gap, sizeof *gap);  // (free room is unaddressable in sanitized builds)
    std::memset(gap, 0, sizeof *gap);
    gap->size = static_cast<uint32_t>(f->end - f->heap - BUFFER_OVERHEAD);
    f->heap = f->end;
    memory::room_left = true;
}

TEST_F(BigGrowthTest, ABufferOfHalfAFrameWithNoFrameToHoldItGetsABigFrame) {
    // With every series frame full, a buffer of half a frame or more takes
    // a big frame with a huge page's room, where it grows on in place; a
    // smaller one a new series frame. One a frame has room for stays there.
    struct Case {
        uint64_t bytes;
        bool room_in_a_frame, big;
        const char* what;
    };
    const Case cases[] = {
        {SERIES_FRAME_DEFAULT / 2, false, true, "half a frame, no room"},
        {BIG_THRESHOLD - BUFFER_OVERHEAD - 16, false, true, "just under a big buffer, no room"},
        {SERIES_FRAME_DEFAULT / 2 - BUFFER_OVERHEAD - 8, false, false, "under half a frame, no room"},
        {SERIES_FRAME_DEFAULT / 2, true, false, "half a frame, room in a frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        memory::free_frame_cache();
        // Every frame filled to the brim, then one fresh one if asked for.
        for (SeriesFrame* f = memory_record.series_first; f; f = f->next) fill_with_a_gap(f);
        if (c.room_in_a_frame) memory::new_series_frame(0);
        uint64_t series_frames = memory::counts().series_frames;
        Node n = series::alloc_bytes(c.bytes);
        SeriesBuffer* b = series::buffer_of(n);
        EXPECT_EQ((b->flags & SERIES_BIG) != 0, c.big);
        EXPECT_EQ(b->size, c.bytes);
        if (c.big) {
            EXPECT_EQ(memory::counts().series_frames, series_frames);
            auto* f = reinterpret_cast<BigFrame*>(b) - 1;
            EXPECT_GE(frame_end(f), b->data() + platform::HUGE_PAGE);
            // Grown to a huge page's data it stays where it is.
            std::memset(series::grow_tail(n, c.bytes), 3, c.bytes);
            SeriesBuffer* grown = series::extend(series::buffer_of(n), platform::HUGE_PAGE, c.bytes);
            EXPECT_EQ(grown, b);
            EXPECT_EQ(grown->size, platform::HUGE_PAGE);
            EXPECT_EQ(grown->data()[c.bytes - 1], 3);
        } else {
            EXPECT_EQ(memory::counts().series_frames, series_frames + (c.room_in_a_frame ? 0 : 1));
        }
    }
}

TEST_F(BigGrowthTest, AWaitingBigFrameCutInTwoIsCountedExactly) {
    // A fresh big frame's block starts a page before its data's huge page:
    // cut for a smaller frame and the two given back, the memory counted
    // returns to what it was, and both pieces are usable whole.
    memory::free_frame_cache();
    uint64_t before = memory_record.total;
    BigFrame* big = memory::take_big_frame(8 * MiB);
    memory::give_frame(big);
    void* piece = memory::reuse_frame(3 * MiB);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(memory::block_of(piece), memory::block_of(big));
    EXPECT_GE(memory::frame_room(piece), 3 * MiB);
    std::memset(piece, 1, memory::frame_room(piece));
    void* rest = memory::reuse_frame(4 * MiB);
    ASSERT_NE(rest, nullptr);
    EXPECT_GE(memory::frame_room(rest), 4 * MiB);
    std::memset(rest, 2, memory::frame_room(rest));
    EXPECT_EQ(static_cast<uint8_t*>(piece)[memory::frame_room(piece) - 1], 1);
    memory::free_frame(piece);
    memory::free_frame(rest);
    EXPECT_EQ(memory_record.total, before);
}

}  // namespace
}  // namespace zel
