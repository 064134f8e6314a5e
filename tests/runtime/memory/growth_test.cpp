// Growing a small buffer through series::extend: where it lies when it is
// the last one in the current series frame and the frame has the room,
// else by a copy, as before.
#include <cstring>
#include "runtime/memory/memory.h"
#include "tests/runtime/test_support.h"

namespace zel {
namespace {

class GrowthTest : public test::RuntimeTest {};

TEST_F(GrowthTest, ASmallBufferGrowsWhereItLiesOnlyWhenLastInItsFrameWithRoom) {
    constexpr uint64_t MiB = 1u << 20;
    struct Case {
        const char* what;
        uint64_t filler;     // bytes taken from the fresh frame before the buffer
        bool other_after;    // another buffer made after it
        uint64_t grow_to;    // the data area asked for
        bool in_place;
    };
    const Case cases[] = {
        {"last in its frame", 0, false, 1024, true},
        {"last, growing to most of the frame", 0, false, MiB + MiB / 2, true},
        {"another buffer after it", 0, true, 1024, false},
        {"too little room left in the frame", MiB + MiB / 2, false, MiB, false},
        {"grown to a big buffer's size", 0, false, BIG_THRESHOLD, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh frame, current, so that what lies after the buffer is known.
        SeriesFrame* f = memory::new_series_frame(0);
        memory_record.series_current = f;
        if (c.filler) series::alloc_bytes(c.filler);
        Node n = series::alloc(64, 1, 16);
        std::memcpy(series::grow_tail(n, 5), "hello", 5);
        SeriesBuffer* b = series::buffer_of(n);
        ASSERT_EQ(memory_record.series_current, f);
        ASSERT_EQ(f->heap, b->end_ptr());
        if (c.other_after) series::alloc_bytes(16);
        uint8_t* heap_before = f->heap;
        uint64_t counted_before = memory::allocated_since;
        SeriesBuffer* nb = series::extend(b, c.grow_to, 5);
        EXPECT_EQ(series::buffer_of(n), nb);
        EXPECT_EQ(nb->node, n);
        EXPECT_GE(nb->size, c.grow_to);
        EXPECT_EQ(nb->tail - nb->head, 5u);
        EXPECT_EQ(std::memcmp(nb->head_ptr(), "hello", 5), 0);
        EXPECT_EQ(nb == b, c.in_place);
        if (c.in_place) {
            // Its head kept, the frame's free room taken, and counted
            // towards the next collection as a new buffer's would be.
            EXPECT_EQ(nb->head, 16u);
            EXPECT_EQ(f->heap, nb->end_ptr());
            EXPECT_EQ(static_cast<uint64_t>(f->heap - heap_before), nb->size - 64);
            EXPECT_EQ(memory::allocated_since - counted_before, nb->size - 64);
            EXPECT_TRUE(nb->flags & SERIES_USED);
        } else {
            // Copied: the old one abandoned where it lies, the frame's top as it was.
            EXPECT_EQ(b->node, 0u);
            EXPECT_FALSE(b->flags & SERIES_USED);
            if (memory_record.series_current != f) {
                EXPECT_EQ(f->heap, heap_before);
            }
        }
        EXPECT_EQ((nb->flags & SERIES_BIG) != 0, c.grow_to + BUFFER_OVERHEAD >= BIG_THRESHOLD);
    }
}

}  // namespace
}  // namespace zel
