// Frames, nodes and series buffers; the watched cell series.
#include <sys/mman.h>
#include <sys/resource.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>
#include "runtime/memory/collector.h"
#include "runtime/datatypes/context.h"
#include "runtime/memory/memory.h"
#include "platform/os.h"
#include "tests/runtime/memory/resident_pages.h"
#include "tests/runtime/test_support.h"

namespace zel {
namespace {

class MemoryTest : public test::RuntimeTest {};

TEST_F(MemoryTest, ZeroUnitRequestsGiveEmptyBuffers) {
    SeriesBuffer* cells = series::buffer_of(series::alloc_cells(0));
    EXPECT_EQ(cells->size, 0u);
    EXPECT_EQ(cells->head, cells->tail);
    // Byte and text series of 0 still get 16 bytes.
    EXPECT_EQ(series::buffer_of(series::alloc_bytes(0))->size, 16u);
    EXPECT_EQ(series::buffer_of(series::alloc_text(0, 4))->size, 16u);
    EXPECT_EQ(series::buffer_of(series::alloc_text(0, 4))->unit(), 4u);
}

TEST_F(MemoryTest, FlagsAndNodeBackPointer) {
    Node n = series::alloc_cells(3);
    SeriesBuffer* b = series::buffer_of(n);
    EXPECT_EQ(b->node, n);
    EXPECT_EQ(b->unit(), 16u);
    EXPECT_TRUE(b->flags & SERIES_USED);
    EXPECT_TRUE(b->flags & SERIES_NEW);
    EXPECT_FALSE(b->flags & (SERIES_BIG | SERIES_FIXED | SERIES_CENTRED));
    EXPECT_EQ(b->size, 48u);
    series::set_flag(n, SERIES_OWNED);
    EXPECT_TRUE(series::buffer_of(n)->flags & SERIES_OWNED);
}

TEST_F(MemoryTest, CentredHeadStartsInTheMiddle) {
    SeriesBuffer* b = memory::alloc_buffer(10, 16, -1);
    EXPECT_EQ(b->head, 80u);
    EXPECT_EQ(b->tail, 80u);
    EXPECT_TRUE(b->flags & SERIES_CENTRED);
}

TEST_F(MemoryTest, UnsetCellsFillTheWholeDataArea) {
    SeriesBuffer* b = series::buffer_of(series::alloc_unset_cells(4));
    auto* c = reinterpret_cast<Cell*>(b->data());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c[i].header, uint32_t{TYPE_UNSET});
    EXPECT_EQ(b->head, b->tail);
}

TEST_F(MemoryTest, BytesFilled) {
    SeriesBuffer* b = series::buffer_of(series::alloc_bytes_filled(20, 0xAB));
    EXPECT_EQ(b->size, 24u);
    for (uint32_t i = 0; i < b->size; ++i) ASSERT_EQ(b->data()[i], 0xAB);
}

TEST_F(MemoryTest, BigThresholdIsExact) {
    // total = size + 24; exactly 2 MiB goes to a big frame, 16 bytes less
    // does not (given a series frame with the room for it).
    uint64_t big_size = BIG_THRESHOLD - BUFFER_OVERHEAD;
    SeriesBuffer* big = memory::alloc_buffer(big_size, 1, 0);
    EXPECT_TRUE(big->flags & SERIES_BIG);
    memory_record.series_current = memory::new_series_frame(0);
    SeriesBuffer* small = memory::alloc_buffer(big_size - 16, 1, 0);
    EXPECT_FALSE(small->flags & SERIES_BIG);
}

TEST_F(MemoryTest, SeriesFramesAreTwoMiBFromTheFirst) {
    // A fresh record: every frame is 2 MiB, one huge page, the first too
    // (the boot fills two, rather than a small-paged 1 MiB frame, a full
    // 2 MiB one and a third it barely uses).
    MemoryRecord saved = memory_record;
    memory_record.series_next = SERIES_FRAME_DEFAULT;
    SeriesFrame* a = memory::new_series_frame(0);
    SeriesFrame* b = memory::new_series_frame(0);
    SeriesFrame* c = memory::new_series_frame(0);
    EXPECT_EQ(a->end - a->arena(), 2 << 20);
    EXPECT_EQ(b->end - b->arena(), 2 << 20);
    EXPECT_EQ(c->end - c->arena(), 2 << 20);
    // The list stays sorted by address.
    for (SeriesFrame* f = memory_record.series_first; f && f->next; f = f->next) EXPECT_LT(f, f->next);
    memory_record.series_next = saved.series_next;
}

// A field of the entry of /proc/self/smaps for the mapping that holds `p`:
// the line that starts with `field`, or "" when there is none.
std::string smaps_field(const void* p, const char* field) {
    std::ifstream smaps("/proc/self/smaps");
    auto at = reinterpret_cast<uintptr_t>(p);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        unsigned long lo = 0, hi = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx", &lo, &hi) == 2) inside = at >= lo && at < hi;
        else if (inside && line.rfind(field, 0) == 0) return line;
    }
    return "";
}

// Whether the kernel was asked to back the mapping that holds `p` with huge
// pages: the "hg" flag of its entry.
bool advised_huge(const void* p) { return smaps_field(p, "VmFlags:").find(" hg") != std::string::npos; }

// The kilobytes of the mapping that holds `p` that are resident.
unsigned long resident_kb(const void* p) {
    unsigned long kb = 0;
    std::sscanf(smaps_field(p, "Rss:").c_str(), "Rss: %lu", &kb);
    return kb;
}

TEST_F(MemoryTest, AWaitingFrameIsCutForAFrameItFitsLoosely) {
    // A request no waiting frame fits within a quarter is cut from the
    // front of a larger one; the rest waits on, taken later whole or cut
    // again; every piece is a frame of its own, written end to end, and
    // given back on its own with the bytes counted right.
    memory::free_frame_cache();
    uint64_t total = memory_record.total;
    constexpr uint64_t MiB = 1u << 20;
    auto* whole = static_cast<uint8_t*>(memory::alloc_frame(10 * MiB, false));
    uint64_t room = memory::frame_room(whole);
    memory::give_frame(whole);
    EXPECT_EQ(memory_record.total, total + 16);  // a waiting frame is left out but for its prefix
    auto* first = static_cast<uint8_t*>(memory::reuse_frame(3 * MiB));
    auto* second = static_cast<uint8_t*>(memory::reuse_frame(3 * MiB));
    ASSERT_EQ(first, whole);
    ASSERT_TRUE(second);
    EXPECT_EQ(second, first + memory::frame_room(first) + 16);
    EXPECT_GE(memory::frame_room(first), 3 * MiB);
    EXPECT_LT(memory::frame_room(first), 3 * MiB + PAGE_SIZE);
    auto* rest = static_cast<uint8_t*>(memory::reuse_frame(3 * MiB + MiB / 2));  // within a quarter: whole
    ASSERT_EQ(rest, second + memory::frame_room(second) + 16);
    EXPECT_EQ(rest + memory::frame_room(rest), whole + room);
    for (uint8_t* f : {first, second, rest}) std::memset(f, 0x5A, memory::frame_room(f));
    // The rest is too small for 5 MiB: none is given, and the rest goes
    // back to the system before a frame of 5 MiB is mapped.
    memory::give_frame(rest);
    EXPECT_EQ(memory::reuse_frame(5 * MiB), nullptr);
    EXPECT_EQ(memory::reuse_frame(3 * MiB), nullptr);
    // A rest too small to keep stays with the piece.
    auto* small = static_cast<uint8_t*>(memory::alloc_frame(400 * 1024, false));
    uint64_t small_room = memory::frame_room(small);
    memory::give_frame(small);
    EXPECT_EQ(memory::reuse_frame(200 * 1024), small);
    EXPECT_EQ(memory::frame_room(small), small_room);
    for (uint8_t* f : {first, second, small}) memory::free_frame(f);
    EXPECT_EQ(memory_record.total, total);
}

TEST_F(MemoryTest, WaitingFramesAreBoundedByTheCollectorsBudget) {
    // Frames given back wait as long as the heap may take that much again
    // before the next collection (at least 64 MiB); a smaller budget gives
    // the oldest back; a frame none fits is mapped only after as many
    // waiting bytes went back. Each row: the budget, the 2 MiB frames
    // given, the budget then, and the frames still waiting after a
    // request none fits of `miss` bytes (0: none).
    constexpr uint64_t MiB = 1u << 20;
    struct Case {
        uint64_t budget;
        int given;
        uint64_t budget_after;
        uint64_t miss;
        int waiting;
    };
    const Case cases[] = {
        {memory::COLLECT_FLOOR, 40, memory::COLLECT_FLOOR, 0, 31},  // the floor: 64 MiB of frames of 2 MiB and a page
        {100 * MiB, 40, 100 * MiB, 0, 40},          // a larger heap: all wait
        {100 * MiB, 40, memory::COLLECT_FLOOR, 0, 31},      // the heap shrank: back to the floor
        {100 * MiB, 10, 100 * MiB, 5 * MiB, 7},     // three of them make room for 5 MiB
        {100 * MiB, 3, 100 * MiB, 40 * MiB, 0},     // all of them, too few for it
    };
    uint64_t saved_budget = memory::collect_budget;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.given << " given, miss " << c.miss);
        memory::free_frame_cache();
        uint64_t total = memory_record.total;
        memory::collect_budget = c.budget;
        std::vector<void*> frames;
        for (int i = 0; i < c.given; ++i) frames.push_back(memory::alloc_frame(2 * MiB, false));
        for (void* f : frames) memory::give_frame(f);
        memory::collect_budget = c.budget_after;
        memory::trim_frame_cache();
        if (c.miss) {
            EXPECT_EQ(memory::reuse_frame(c.miss), nullptr);
        }
        std::vector<void*> taken;
        while (void* f = memory::reuse_frame(2 * MiB)) taken.push_back(f);
        EXPECT_EQ(static_cast<int>(taken.size()), c.waiting);
        // The newest first, each whole.
        for (size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i], frames[frames.size() - 1 - i]);
        for (void* f : taken) memory::free_frame(f);
        EXPECT_EQ(memory_record.total, total);
    }
    memory::collect_budget = saved_budget;
}

TEST_F(MemoryTest, SeriesFramesAreBackedWholeInHugePages) {
    // A new series frame is backed whole as it is mapped (buffers fill it
    // from its start); one of 2 MiB is taken in a huge page. (A record with
    // no frames yet, and frames of 2 MiB.)
    MemoryRecord saved = memory_record;
    // (Frames an earlier test gave up would be taken again as they were.)
    memory::free_frame_cache();
    memory_record.series_first = memory_record.series_last = memory_record.series_current = nullptr;
    memory_record.series_next = BIG_THRESHOLD;
    SeriesFrame* frames[3];
    for (SeriesFrame*& f : frames) f = memory::new_series_frame(0);
    bool huge[3];
    unsigned long resident[3];
    for (int i = 0; i < 3; ++i) {
        huge[i] = advised_huge(frames[i]->arena());
        resident[i] = resident_kb(frames[i]->arena());
    }
    for (SeriesFrame* f : frames) memory::free_frame(f);
    memory_record = saved;
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(resident[i], 2048u);
        if (std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")) {
            EXPECT_TRUE(huge[i]) << i;
        }
    }
    // The node table: in small pages for its first 262,144 nodes (2 MiB of
    // entries), in huge pages from the first huge page's boundary after them.
    EXPECT_FALSE(advised_huge(node_table + 1));
    EXPECT_FALSE(advised_huge(node_table + (1u << 18) - 1));
    if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")) GTEST_SKIP() << "no huge pages here";
    EXPECT_TRUE(advised_huge(node_table + (1u << 19)));
}

TEST_F(MemoryTest, BigFramesAreBackedAsMappedUpToALimitInHugePages) {
    // A new big frame up to BIG_BACKED_MOST is backed whole as it is
    // mapped; a larger one is faulted in as it fills. Both are taken in
    // huge pages. (No waiting frame may serve them.)
    memory::free_frame_cache();
    struct Case {
        uint64_t bytes;
        bool backed;
    };
    for (Case c : {Case{3u << 20, true}, Case{BIG_BACKED_MOST - 4096, true}, Case{BIG_BACKED_MOST + (4u << 20), false}}) {
        SCOPED_TRACE(testing::Message() << c.bytes);
        BigFrame* f = memory::take_big_frame(c.bytes);
        uint8_t* data = f->buffer()->data();
        // Its own pages in memory, read page by page (a mapping beside it
        // may be counted with it in the process's maps).
        auto start = reinterpret_cast<uintptr_t>(f) & ~uintptr_t{PAGE_SIZE - 1};
        std::vector<unsigned char> in(memory::frame_room(f) / PAGE_SIZE);
        uint64_t resident = 0;
        if (mincore(reinterpret_cast<void*>(start), in.size() * PAGE_SIZE, in.data()) == 0)
            for (unsigned char b : in) resident += b & 1;
        bool huge = advised_huge(data);
        memory::free_frame(f);
        if (c.backed) EXPECT_GE(resident * PAGE_SIZE, c.bytes);
        else EXPECT_LT(resident * PAGE_SIZE, 4u << 20);
        if (std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")) {
            EXPECT_TRUE(huge);
        }
    }
}

using test::resident_bytes;

// The most that backing the `want` bytes from `data` may back: as far as
// the page holding the last of them, a huge page where the frame is in
// huge pages, and two pages of slack.
uint64_t backing_bound(const void* data, uint64_t want) {
    uint64_t grain = advised_huge(data) ? platform::HUGE_PAGE : PAGE_SIZE;
    auto at = reinterpret_cast<uintptr_t>(data);
    return memory::round_up(at + want, grain) - at + 2 * PAGE_SIZE;
}

TEST_F(MemoryTest, ABigFrameIsBackedAsFarAsItsBufferIsAboutToBeWritten) {
    // What is about to be written is backed in one call as the frame is
    // mapped; the rest of the frame is left to be faulted in as reached.
    memory::free_frame_cache();
    constexpr uint64_t MiB = 1u << 20;
    struct Case {
        uint64_t space, fill;
    };
    for (Case c : {Case{6 * MiB, 0}, Case{6 * MiB, 4 * MiB}, Case{6 * MiB, 6 * MiB}, Case{3 * MiB, UINT64_MAX}}) {
        SCOPED_TRACE(testing::Message() << c.space << " filled to " << c.fill);
        BigFrame* f = memory::take_big_frame(c.space, c.fill);
        uint64_t data = c.space - BUFFER_OVERHEAD;
        uint64_t want = std::min(c.fill, data);
        uint64_t resident = resident_bytes(f->buffer()->data(), data);
        uint64_t bound = backing_bound(f->buffer()->data(), want);
        memory::free_frame(f);
        EXPECT_GE(resident, want);
        EXPECT_LE(resident, bound);
    }
}

TEST_F(MemoryTest, ABigBufferGrownByCopyGivesItsPagesBackAndBacksWhatIsWritten) {
    // Doubled by a copy, a big buffer's new one is backed as far as the
    // bytes about to be written, and the old one's pages go back at once
    // (its header stays for the collector); a pinned one keeps them, being
    // still read. (Pinned, it is copied when its tail grows; unpinned, it
    // would be grown in its own mapping, so it is copied here directly.)
    memory::free_frame_cache();
    for (bool pinned : {false, true}) {
        SCOPED_TRACE(pinned ? "pinned" : "unpinned");
        Node n = series::alloc_bytes(3u << 20);
        std::memset(series::grow_tail(n, 3u << 20), 7, 3u << 20);
        SeriesBuffer* old = series::buffer_of(n);
        ASSERT_TRUE(old->flags & SERIES_BIG);
        uint8_t* at;
        if (pinned) {
            ++old->pins;
            at = series::grow_tail(n, 1u << 20);
        } else {
            SeriesBuffer* copied = series::expand_copy(old, uint64_t{old->size} * 2, 4u << 20);
            at = copied->tail_ptr();
            copied->tail += 1u << 20;
        }
        SeriesBuffer* nb = series::buffer_of(n);
        ASSERT_NE(nb, old);
        EXPECT_EQ(nb->tail - nb->head, 4u << 20);
        EXPECT_EQ(at[-1], 7);
        EXPECT_EQ(nb->head_ptr()[0], 7);
        uint64_t backed = resident_bytes(nb->data(), nb->size);
        EXPECT_GE(backed, 4u << 20);
        EXPECT_LE(backed, backing_bound(nb->data(), 4u << 20));
        EXPECT_EQ(old->node, 0u);
        uint64_t kept = resident_bytes(old->data() + PAGE_SIZE, (3u << 20) - PAGE_SIZE);
        if (pinned) {
            EXPECT_GE(kept, (3u << 20) - PAGE_SIZE);
            EXPECT_EQ(old->data()[(3u << 20) - 1], 7);
            --old->pins;
        } else {
            EXPECT_EQ(kept, 0u);
        }
    }
}

TEST_F(MemoryTest, AnExtendedBigBufferBacksItsAddedRoomAsFarAsAsked) {
    // The room added is backed in one call up to what the caller is about
    // to write, all of it when no bound is given.
    constexpr uint64_t MiB = 1u << 20;
    for (uint64_t fill : {5 * MiB, UINT64_MAX}) {
        SCOPED_TRACE(fill);
        Node n = series::alloc_bytes(3 * MiB);
        std::memset(series::grow_tail(n, 3 * MiB), 7, 3 * MiB);
        SeriesBuffer* nb = series::extend(series::buffer_of(n), 8 * MiB, fill);
        EXPECT_GE(nb->size, 8 * MiB);
        EXPECT_EQ(nb->tail - nb->head, 3 * MiB);
        EXPECT_EQ(nb->head_ptr()[3 * MiB - 1], 7);
        uint64_t want = std::min<uint64_t>(fill, nb->size);
        uint64_t backed = resident_bytes(nb->data(), nb->size);
        EXPECT_GE(backed, want);
        EXPECT_LE(backed, backing_bound(nb->data(), want));
    }
}

TEST_F(MemoryTest, AFreshNodeFramesEntriesAreBackedAsItIsMade) {
    // Its nodes are taken in order: the entries of a frame new to the
    // table are backed when the frame is made, not by a fault each page as
    // nodes reach them. (Frames past those earlier tests made, so that the
    // last one's range is new.)
    NodeFrame* f = nullptr;
    for (int i = 0; i < 40; ++i) f = memory::new_node_frame();
    rusage before{}, after{};
    getrusage(RUSAGE_THREAD, &before);
    uintptr_t sum = 0;
    for (uint32_t i = 0; i < f->count; i += 512) sum += reinterpret_cast<uintptr_t>(node_table[f->base + i]);
    getrusage(RUSAGE_THREAD, &after);
    EXPECT_EQ(sum, 0u);  // free nodes, chained to the next
#ifdef ZEL_SANITIZED
    // (Each load is checked against its shadow, whose pages for these 80 KB
    // of entries, up to three, may be touched first here, depending on
    // where the range lies.)
    constexpr long SHADOW_PAGES = 3;
#else
    constexpr long SHADOW_PAGES = 0;
#endif
    EXPECT_LE(after.ru_minflt - before.ru_minflt, 1 + SHADOW_PAGES);
    memory::node_frame_pass();  // the empty frames given back
}

TEST_F(MemoryTest, ExpandCopyKeepsNodeAndLength) {
    Node n = series::alloc_bytes(16);
    SeriesBuffer* old = series::buffer_of(n);
    std::memcpy(series::grow_tail(n, 5), "hello", 5);
    old = series::buffer_of(n);
    SeriesBuffer* nb = series::expand_copy(old, 0);
    EXPECT_EQ(series::buffer_of(n), nb);
    EXPECT_EQ(nb->size, 32u);
    EXPECT_EQ(nb->length(), 5u);
    EXPECT_EQ(std::memcmp(nb->head_ptr(), "hello", 5), 0);
    // The old buffer is abandoned: node 0, used bit clear.
    EXPECT_EQ(old->node, 0u);
    EXPECT_FALSE(old->flags & SERIES_USED);
}

TEST_F(MemoryTest, ExpandFilledFillsTheNewPart) {
    Node n = series::alloc_bytes(16);
    SeriesBuffer* nb = series::expand_filled(series::buffer_of(n), 64, 7);
    EXPECT_EQ(nb->size, 64u);
    for (uint32_t i = 16; i < 64; ++i) ASSERT_EQ(nb->data()[i], 7);
}

TEST_F(MemoryTest, AllocTailCellDoublesAFullBlock) {
    Node n = series::alloc_cells(2);
    for (int i = 0; i < 2; ++i) set_integer(series::alloc_tail_cell(n), i);
    EXPECT_EQ(series::buffer_of(n)->size, 32u);
    Cell* c = series::alloc_tail_cell(n);
    EXPECT_EQ(c->header, uint32_t{TYPE_UNSET});
    SeriesBuffer* b = series::buffer_of(n);
    EXPECT_EQ(b->size, 64u);
    EXPECT_EQ(b->length(), 3u);
    EXPECT_EQ(cell::get_int(b->head_cell() + 1), 1);
}

TEST_F(MemoryTest, GrowTailSizesToTheRequest) {
    Node n = series::alloc_bytes(16);
    series::grow_tail(n, 100);  // size below n: grows to 2 x n
    EXPECT_EQ(series::buffer_of(n)->size, 200u);
    EXPECT_EQ(series::buffer_of(n)->tail, 100u);
}

TEST_F(MemoryTest, CopyBufferCopiesFlagsAndContent) {
    Node n = series::alloc_text(8, 2);
    uint16_t text[3] = {'a', 0x100, 'c'};
    std::memcpy(series::grow_tail(n, 6), text, 6);
    Node c = series::copy_buffer(series::buffer_of(n));
    SeriesBuffer* b = series::buffer_of(c);
    EXPECT_NE(c, n);
    EXPECT_EQ(b->unit(), 2u);
    EXPECT_EQ(b->node, c);
    EXPECT_EQ(b->length(), 3u);
    EXPECT_EQ(std::memcmp(b->head_ptr(), text, 6), 0);
}

TEST_F(MemoryTest, FixedBuffersComeFromTheHeapAndMayStillGrow) {
    Node n = series::alloc_fixed(4, 16, 0);
    EXPECT_TRUE(series::buffer_of(n)->flags & SERIES_FIXED);
    set_integer(series::alloc_tail_cell(n), 42);
    for (int i = 0; i < 4; ++i) series::alloc_tail_cell(n);
    SeriesBuffer* b = series::buffer_of(n);
    EXPECT_FALSE(b->flags & SERIES_FIXED);
    EXPECT_EQ(cell::get_int(b->head_cell()), 42);
}

TEST_F(MemoryTest, OversizedRequestsRaiseNoMemory) {
    // 2^28 cells of 16 bytes overflow the 32-bit size field: an error, never a wrap.
    EXPECT_EQ(test::raised_id([] { series::alloc_cells(uint64_t{1} << 28); }), "no-memory");
    EXPECT_EQ(test::raised_id([] { series::alloc_text(uint64_t{3} << 30, 4); }), "no-memory");
    EXPECT_EQ(test::raised_id([] { series::alloc_fixed(uint64_t{1} << 32, 1, 0); }), "no-memory");
    // Byte and text buffers stop where an integer! can no longer count their
    // elements, though the size field would hold more.
    EXPECT_EQ(test::raised_id([] { series::alloc_bytes(memory::MAX_ELEMENTS + 1); }), "no-memory");
    EXPECT_EQ(test::raised_id([] { series::alloc_text(memory::MAX_ELEMENTS + 1, 2); }), "no-memory");
    EXPECT_EQ(test::raised_id([] { series::alloc_fixed(memory::MAX_ELEMENTS + 1, 1, 0); }), "no-memory");
}

TEST_F(MemoryTest, NodeFramesAreReleasedWhenEmpty) {
    // Fill a whole fresh frame, free every node, run the node-frame pass.
    // (With no budget, empty frames are kept for no node: those earlier
    // tests left go first.)
    uint64_t saved_budget = memory::collect_budget;
    memory::collect_budget = 0;
    memory::node_frame_pass();
    uint32_t frames_before = static_cast<uint32_t>(memory::counts().node_frames);
    NodeFrame* f = memory::new_node_frame();
    std::vector<Node> nodes;
    NodeFrame* saved_current = memory_record.node_current;
    memory_record.node_current = f;
    for (uint32_t i = 0; i < NODES_PER_FRAME; ++i) nodes.push_back(memory::alloc_node());
    EXPECT_EQ(f->used, NODES_PER_FRAME);
    EXPECT_EQ(f->free_head, 0u);
    for (Node n : nodes) {
        ASSERT_EQ(memory::node_frame_of(n), f);
        memory::free_node(n);
    }
    EXPECT_EQ(f->used, 0u);
    memory::node_frame_pass();
    memory::collect_budget = saved_budget;
    EXPECT_EQ(memory::counts().node_frames, frames_before);
    (void)saved_current;
    // node_current is the first remaining frame with room.
    ASSERT_NE(memory_record.node_current, nullptr);
    EXPECT_NE(memory_record.node_current->free_head, 0u);
    // Allocation keeps working after the pass.
    EXPECT_NE(series::alloc_cells(1), 0u);
}

TEST_F(MemoryTest, EmptyNodeFramesAreKeptWithinTheBudgetAndReused) {
    // A frame emptied by a collection keeps its free chain and its table
    // range while the budget's smallest buffers would need its nodes: the
    // next nodes come from it, with no range cleared nor page faulted in.
    // Past the bound, the frames beyond it are given back. (Frames are
    // only headers: making one maps nothing.)
    uint64_t saved_budget = memory::collect_budget;
    uint64_t total_before = memory_record.total;
    NodeFrame* made[3];
    for (NodeFrame*& f : made) f = memory::new_node_frame();
    EXPECT_EQ(memory_record.total, total_before);
    std::vector<Node> nodes;
    for (NodeFrame* f : made) {
        memory_record.node_current = f;
        for (uint32_t i = 0; i < NODES_PER_FRAME; ++i) nodes.push_back(memory::alloc_node());
        EXPECT_EQ(f->used, NODES_PER_FRAME);
    }
    for (Node n : nodes) memory::free_node(n);
    auto listed = [](const NodeFrame* f) {
        for (const NodeFrame* g = memory_record.node_first; g; g = g->next)
            if (g == f) return true;
        return false;
    };
    struct Case {
        uint64_t budget;
        int kept_at_least;  // of the three frames
    };
    // (Frames emptied before this test may take part of the bound first.)
    uint64_t per_frame = uint64_t{NODES_PER_FRAME} * (BUFFER_OVERHEAD + 16);
    for (Case c : {Case{per_frame * 1000, 3}, Case{0, 0}}) {
        memory::collect_budget = c.budget;
        memory::node_frame_pass();
        int kept = 0;
        for (NodeFrame* f : made) kept += listed(f) ? 1 : 0;
        EXPECT_GE(kept, c.kept_at_least) << c.budget;
        if (c.budget == 0) {
            EXPECT_EQ(kept, 0);
        }
        if (kept == 3) {
            // Reused as it was: every node taken again from the frame, in
            // order, its entries already backed.
            rusage before{}, after{};
            getrusage(RUSAGE_THREAD, &before);
            memory_record.node_current = made[1];
            Node n = memory::alloc_node();
            getrusage(RUSAGE_THREAD, &after);
            EXPECT_EQ(memory::node_frame_of(n), made[1]);
            EXPECT_EQ(made[1]->used, 1u);
            EXPECT_EQ(after.ru_minflt - before.ru_minflt, 0);
            memory::free_node(n);
        }
    }
    memory::collect_budget = saved_budget;
    EXPECT_NE(series::alloc_cells(1), 0u);
}

TEST_F(MemoryTest, TotalCountsPageRoundedFrames) {
    uint64_t before = memory_record.total;
    void* f = memory::alloc_frame(100);
    EXPECT_EQ(memory_record.total - before, PAGE_SIZE);
    memory::free_frame(f);
    EXPECT_EQ(memory_record.total, before);
}

TEST_F(MemoryTest, AllocationRequestsACollectionOnlyWhenActive) {
    collector::requested = false;
    collector::active = false;
    // (Each allocation passes the budget, whatever earlier tests left.)
    memory::allocated_since = memory::collect_budget;
    memory::alloc_buffer(BIG_THRESHOLD, 1, 0);
    EXPECT_FALSE(collector::requested);
    collector::active = true;
    memory::allocated_since = memory::collect_budget;
    memory::alloc_buffer(BIG_THRESHOLD, 1, 0);
    EXPECT_TRUE(collector::requested);
    collector::active = false;
    collector::requested = false;
}

TEST_F(MemoryTest, TheInLineWayMakesTheBufferAllocMakesAndCountsIt) {
    // Each case: a count and a unit; the in-line way's buffer (series::
    // alloc_at_head) must have the header alloc's gives, its node leading
    // to it, and be counted towards the next collection as alloc's is,
    // asking for one once the budget is passed (past SMALL_COUNT units, it
    // is alloc's own).
    struct Case {
        uint64_t count;
        uint32_t unit;
    };
    const Case cases[] = {{1, 1}, {29 + 14, 1}, {3, 2}, {5, 4}, {2, 16}, {memory::SMALL_COUNT, 16},
                          {memory::SMALL_COUNT + 1, 1}};
    collector::active = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " units of " << c.unit);
        collector::requested = false;
        memory::allocated_since = 0;
        SeriesBuffer want = *series::buffer_of(series::alloc(c.count, c.unit, 0));
        uint64_t counted = memory::allocated_since;
        memory::allocated_since = 0;
        Node node = 0;
        SeriesBuffer* got = series::alloc_at_head(c.count, c.unit, node);
        EXPECT_EQ(series::buffer_of(node), got);
        EXPECT_EQ(got->node, node);
        EXPECT_EQ(got->flags, want.flags);
        EXPECT_EQ(got->size, want.size);
        EXPECT_EQ(got->head, 0u);
        EXPECT_EQ(got->tail, 0u);
        EXPECT_EQ(got->pins, 0u);
        EXPECT_EQ(memory::allocated_since, counted);
        EXPECT_FALSE(collector::requested);
        memory::allocated_since = memory::collect_budget;
        series::alloc_at_head(c.count, c.unit, node);
        EXPECT_TRUE(collector::requested);
    }
    collector::active = false;
    collector::requested = false;
}

TEST_F(MemoryTest, FreshMemoryAsksForACollectionOnceItCostMoreThanTheLastOne) {
    // Each case: what the last collection took (0: none ran yet), the times
    // of fresh frames noted after it, and after which of them (1-based) a
    // collection is first asked for (0: none). Every collection starts the
    // weighing over.
    struct Case {
        uint64_t collection_ns;
        std::vector<uint64_t> fresh;
        size_t asked_after;
    };
    const Case cases[] = {
        {0, {50'000'000, 50'000'000}, 0},             // its cost unknown: the budget alone asks
        {5'000'000, {3'000'000, 1'999'999}, 0},        // 4.999 ms: not yet
        {5'000'000, {3'000'000, 2'000'000}, 0},        // as much, not more
        {5'000'000, {3'000'000, 2'000'001}, 2},
        {5'000'000, {6'000'000}, 1},                   // one frame dearer than a collection
        {100'000, {40'000, 40'000, 40'000, 40'000}, 3},
    };
    collector::active = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "after a collection of " << c.collection_ns << " ns");
        memory::note_fresh_memory(123'456'789);  // before the collection: not weighed after it
        collector::requested = false;
        memory::collected(0, c.collection_ns);
        size_t asked = 0;
        for (size_t i = 0; i < c.fresh.size(); ++i) {
            memory::note_fresh_memory(c.fresh[i]);
            if (collector::requested && !asked) asked = i + 1;
        }
        EXPECT_EQ(asked, c.asked_after);
    }
    // An inactive collector is never asked.
    collector::active = false;
    collector::requested = false;
    memory::collected(0, 1);
    memory::note_fresh_memory(1'000'000);
    EXPECT_FALSE(collector::requested);
    memory::collected(0, 0);
}

TEST_F(MemoryTest, OnlyABigFrameMappedFreshForANewBufferIsWeighed) {
    // A frame mapped fresh for a new buffer adds its time, and so does a
    // small buffer's first big frame; one taken from the cache, one for a
    // big buffer outgrown and a big buffer grown in its own mapping add
    // none.
    constexpr uint64_t MiB = 1u << 20;
    memory::free_frame_cache();
    memory::collected(0, 0);
    BigFrame* f = memory::take_big_frame(3 * MiB);
    EXPECT_GT(memory::fresh_ns, 0u);
    memory::give_frame(f);
    memory::fresh_ns = 0;
    f = memory::take_big_frame(3 * MiB);
    EXPECT_EQ(memory::fresh_ns, 0u);
    memory::free_frame(f);
    memory::free_frame_cache();
    Node n = series::alloc_bytes(3 * MiB);
    EXPECT_GT(memory::fresh_ns, 0u);
    memory::fresh_ns = 0;
    std::memset(series::grow_tail(n, 3 * MiB), 7, 3 * MiB);
    series::grow_tail(n, 1);  // outgrown: a frame twice its size
    series::extend(series::buffer_of(n), 20 * MiB);
    EXPECT_EQ(memory::fresh_ns, 0u);
    EXPECT_EQ(series::buffer_of(n)->head_ptr()[3 * MiB - 1], 7);
    Node small = series::alloc_bytes(100);
    std::memset(series::grow_tail(small, 100), 5, 100);
    series::extend(series::buffer_of(small), 3 * MiB);
    EXPECT_GT(memory::fresh_ns, 0u);
    EXPECT_TRUE(series::buffer_of(small)->flags & SERIES_BIG);
    EXPECT_EQ(series::buffer_of(small)->head_ptr()[99], 5);
    memory::collected(0, 0);
}

// The watched record is read instead of the node table, so after every
// growth, tail move or release it must describe the series' current buffer.
class WatchedCellsTest : public MemoryTest {
protected:
    // The runtime watches the global values; tests here borrow the record.
    void TearDown() override {
        memory::watch(context::global, context::global_values);
        MemoryTest::TearDown();
    }
    static bool exact(Node n) {
        SeriesBuffer* b = series::buffer_of(n);
        return memory::watched.cells == b->head_cell() && memory::watched.count == b->length();
    }
};

TEST_F(WatchedCellsTest, FollowsEveryGrowthAndTailMove) {
    Node n = series::alloc_cells(2);
    memory::watch(77, n);
    EXPECT_EQ(memory::watched.key, 77u);
    EXPECT_EQ(memory::watched.count, 0u);
    EXPECT_TRUE(exact(n));
    Node other = series::alloc_cells(1);
    for (int i = 0; i < 200; ++i) {
        set_integer(series::alloc_tail_cell(n), i);  // doubles from 2 cells up: several moves
        ASSERT_TRUE(exact(n)) << i;
        series::alloc_tail_cell(other);  // another series: the record stays the watched one's
        ASSERT_TRUE(exact(n)) << i;
    }
    EXPECT_EQ(cell::get_int(memory::watched.cells + 199), 199);
    series::grow_tail(n, 300 * sizeof(Cell));  // beyond the doubled size
    EXPECT_TRUE(exact(n));
    EXPECT_EQ(memory::watched.count, 500u);
    series::expand_copy(series::buffer_of(n), 0);  // a move with the tail unchanged
    EXPECT_TRUE(exact(n));
    EXPECT_EQ(cell::get_int(memory::watched.cells + 199), 199);
}

TEST_F(WatchedCellsTest, StopsWhenTheNodeIsFreedOrAtRequest) {
    Node n = series::alloc_cells(4);
    series::alloc_tail_cell(n);
    memory::watch(5, n);
    EXPECT_EQ(memory::watched.count, 1u);
    memory::free_node(n);
    EXPECT_EQ(memory::watched.key, 0u);
    EXPECT_EQ(memory::watched.count, 0u);
    memory::watch(5, series::alloc_cells(4));
    memory::watch(0, 0);
    EXPECT_EQ(memory::watched.key, 0u);
    EXPECT_EQ(memory::watched.count, 0u);
    EXPECT_EQ(memory::watched.cells, nullptr);
}

}  // namespace
}  // namespace zel
