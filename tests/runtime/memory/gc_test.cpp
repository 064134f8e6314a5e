// The collector: what survives a collection, where it goes, and what is
// given back.
#include <sys/mman.h>
#include <sys/resource.h>
#include <cstring>
#include <set>
#include <vector>
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/string.h"
#include "runtime/memory/collector.h"
#include "runtime/memory/gc.h"
#include "runtime/lib/hashtable.h"
#include "runtime/memory/handles.h"
#include "runtime/memory/memory.h"
#include "runtime/stack.h"
#include "tests/runtime/test_support.h"

namespace zel {
namespace {

class GcTest : public test::RuntimeTest {
protected:
    void TearDown() override {
        collector::stress = false;
        RuntimeTest::TearDown();
    }
    // A block of `n` integers 1..n in `out`.
    static void integers(Cell* out, int n) {
        block::make_at(out, n);
        for (int i = 1; i <= n; ++i) set_integer(series::alloc_tail_cell(series::node(out)), i);
    }
    static int64_t sum(const Cell* blk) {
        int64_t s = 0;
        SeriesBuffer* b = series::buffer_of(series::node(blk));
        for (Cell* c = b->head_cell(); c < b->tail_cell(); ++c) s += cell::get_int(c);
        return s;
    }
    static Node unreached_series() {
        Cell s;
        block::make_at(&s, 1);  // nothing holds it after this
        return series::node(&s);
    }
    // Makes `held` a block of 1, 2, 3 right behind a dead one and keeps it
    // pinned through `rounds` collections, a block dying after each.
    static void pinned_behind_a_dead_one(Cell* held, int rounds) {
        unreached_series();
        integers(held, 3);
        Pin pin(series::buffer_of(series::node(held)));
        for (int i = 0; i < rounds; ++i) {
            gc::collect();
            unreached_series();
        }
    }
};

TEST_F(GcTest, ReachedSeriesSurviveAndUnreachedOnesAreFreed) {
    collector::RootedCell kept;
    integers(kept.get(), 100);
    Node dead = unreached_series();
    gc::collect();
    EXPECT_EQ(sum(kept.get()), 5050);
    EXPECT_FALSE(memory::node_in_use(dead));
    EXPECT_TRUE(memory::node_in_use(series::node(kept.get())));
}

TEST_F(GcTest, DeadBuffersWhoseNodesAlternateBetweenFramesGoBackToTheirOwn) {
    // Blocks whose nodes lie in two node frames are grown in turns, one of
    // each frame, so that their buffers lie in the series frame with their
    // node frames alternating; dropped, the sweep meets them so and each
    // node goes back to its own frame: every frame's count of nodes in use
    // is its nodes' that hold a buffer, and a node given back is free.
    constexpr uint32_t N = 2 * NODES_PER_FRAME;
    collector::RootedCell all;
    block::make_at(all.get(), N);
    for (uint32_t i = 0; i < N; ++i) block::make_at(series::alloc_tail_cell(series::node(all.get())), 1);
    gc::collect();
    const Cell* blocks = series::buffer_of(series::node(all.get()))->head_cell();
    std::vector<Node> firsts, seconds;
    for (uint32_t i = 0; i < N; ++i) {
        Node n = series::node(blocks + i);
        (memory::node_frame_of(n) == memory::node_frame_of(series::node(blocks)) ? firsts : seconds).push_back(n);
    }
    ASSERT_FALSE(firsts.empty());
    ASSERT_FALSE(seconds.empty());
    std::vector<Node> grown;
    for (size_t i = 0; i < std::min(firsts.size(), seconds.size()) && i < 500; ++i) {
        for (Node n : {firsts[i], seconds[i]}) {
            series::expand_copy(series::buffer_of(n), 64);
            grown.push_back(n);
        }
    }
    // Only the grown ones die.
    std::set<Node> dying(grown.begin(), grown.end());
    SeriesBuffer* b = series::buffer_of(series::node(all.get()));
    for (Cell* c = b->head_cell(); c < b->tail_cell(); ++c)
        if (dying.count(series::node(c))) set_none(c);
    gc::collect();
    for (Node n : grown) EXPECT_FALSE(memory::node_in_use(n)) << n;
    for (const NodeFrame* f = memory_record.node_first; f; f = f->next) {
        uint32_t in_use = 0;
        for (Node n = f->base; n < f->base + f->count; ++n) in_use += memory::node_in_use(n);
        EXPECT_EQ(f->used, in_use) << "the frame from node " << f->base;
    }
}

TEST_F(GcTest, AStaleStackCellOfAnotherKindLeavesABlocksCellsMarked) {
    // The argument stack may hold, below its top, a long-dead string whose
    // node a block now uses. Met first, it must not leave that block marked
    // with its cells unscanned: the block's own holder would then pass over
    // it, and what the block holds would be freed.
    collector::RootedCell outer;
    block::make_at(outer.get(), 1);
    Cell inner;
    integers(&inner, 3);
    *series::alloc_tail_cell(series::node(outer.get())) = inner;
    Cell stale;
    set_series(&stale, TYPE_STRING, series::node(outer.get()));
    Cell* top = stack::top;
    stack::push(&stale);
    gc::collect();
    stack::top = top;
    EXPECT_TRUE(memory::node_in_use(series::node(&inner)));
    EXPECT_EQ(sum(&series::buffer_of(series::node(outer.get()))->head_cell()[0]), 6);
}

TEST_F(GcTest, SurvivorsSlideDownOverTheDeadAndPinnedBuffersStay) {
    // dead, live, pinned, live: the first live one moves down, the pinned
    // one stays, the one after it closes up behind it.
    unreached_series();
    collector::RootedCell a, p, b;
    integers(a.get(), 10);
    integers(p.get(), 20);
    unreached_series();
    integers(b.get(), 30);
    SeriesBuffer* a_before = series::buffer_of(series::node(a.get()));
    SeriesBuffer* p_before = series::buffer_of(series::node(p.get()));
    {
        Pin pin(p_before);
        gc::collect();
        EXPECT_EQ(series::buffer_of(series::node(p.get())), p_before);
    }
    EXPECT_LT(series::buffer_of(series::node(a.get())), a_before);
    EXPECT_EQ(sum(a.get()), 55);
    EXPECT_EQ(sum(p.get()), 210);
    EXPECT_EQ(sum(b.get()), 465);
    // Unpinned, the hole before it is closed at the next collection.
    gc::collect();
    EXPECT_LT(series::buffer_of(series::node(p.get())), p_before);
    EXPECT_EQ(sum(p.get()), 210);
}

TEST_F(GcTest, APinnedBufferAnExpansionLeftKeepsWhatItHoldsUntilUnpinned) {
    // A loop body that grows while it runs: the walk still reads the old
    // buffer, the only one that names the inner block.
    collector::RootedCell blk;
    block::make_at(blk.get(), 1);
    Cell inner;
    integers(&inner, 3);
    *series::alloc_tail_cell(series::node(blk.get())) = inner;
    SeriesBuffer* old = series::buffer_of(series::node(blk.get()));
    {
        Pin pin(old);
        series::expand_copy(old, 0);
        set_none(series::buffer_of(series::node(blk.get()))->head_cell());
        gc::collect();
        EXPECT_TRUE(memory::node_in_use(series::node(&inner)));
        EXPECT_EQ(sum(old->head_cell()), 6);
    }
    gc::collect();
    EXPECT_FALSE(memory::node_in_use(series::node(&inner)));
    EXPECT_TRUE(memory::abandoned_pinned.empty());
}

TEST_F(GcTest, AFittedBlockKeepsItsValuesAndTheRoomItGaveUpIsClosed) {
    collector::RootedCell a, b, full;
    block::make_at(a.get(), 16);
    for (int i = 1; i <= 3; ++i) set_integer(series::alloc_tail_cell(series::node(a.get())), i);
    integers(b.get(), 5);
    integers(full.get(), 4);
    series::fit(series::node(a.get()));
    series::fit(series::node(full.get()));  // no room to give up: unchanged
    EXPECT_EQ(series::buffer_of(series::node(a.get()))->size, 3 * sizeof(Cell));
    EXPECT_EQ(series::buffer_of(series::node(full.get()))->size, 4 * sizeof(Cell));
    gc::collect();
    SeriesBuffer* fitted = series::buffer_of(series::node(a.get()));
    EXPECT_EQ(reinterpret_cast<uint8_t*>(series::buffer_of(series::node(b.get()))), fitted->end_ptr());
    EXPECT_EQ(sum(a.get()), 6);
    EXPECT_EQ(sum(b.get()), 15);
    set_integer(series::alloc_tail_cell(series::node(a.get())), 4);  // grows again as any full block does
    EXPECT_EQ(sum(a.get()), 10);
    EXPECT_EQ(sum(b.get()), 15);
}

// The bytes of the series frames that no live node leads to.
uint64_t dead_room() {
    uint64_t dead = 0;
    for (SeriesFrame* f = memory_record.series_first; f; f = f->next) {
        for (uint8_t* p = f->arena(); p < f->heap;) {
            auto* b = reinterpret_cast<SeriesBuffer*>(p);
            uint64_t bytes = uint64_t{b->size} + BUFFER_OVERHEAD;
            if (!(b->flags & SERIES_USED) || node_table[b->node] != b) dead += bytes;
            p += bytes;
        }
    }
    return dead;
}

TEST_F(GcTest, WhateverLeftDeadRoomTheNextCollectionClosesIt) {
    // The sweep passes over the frames where no node died: room left any
    // other way since the last collection must still be found. Each case
    // starts from a collection that left nothing behind, leaves dead room,
    // and collects once.
    struct Case {
        const char* what;
        void (*leave)(Cell* held, Cell* many);
    };
    const Case cases[] = {
        {"a block dies", [](Cell*, Cell*) { unreached_series(); }},
        {"an expansion abandons the old buffer",
         [](Cell* held, Cell*) { series::expand_copy(series::buffer_of(series::node(held)), 0); }},
        {"a fit gives up the room past the tail", [](Cell* held, Cell*) { series::fit(series::node(held)); }},
        {"a block dies among thousands kept in older frames",
         [](Cell*, Cell* many) {
             Cell* cells = series::buffer_of(series::node(many))->head_cell();
             for (int i = 100; i < 110; ++i) set_none(cells + i);
         }},
        {"blocks die in most node frames",
         [](Cell*, Cell*) {
             for (int i = 0; i < 3 * static_cast<int>(NODES_PER_FRAME); ++i) unreached_series();
         }},
        {"a buffer pinned behind a dead one is unpinned", [](Cell* held, Cell*) { pinned_behind_a_dead_one(held, 1); }},
        {"a buffer pinned behind a dead one stays pinned while others die",
         [](Cell* held, Cell*) { pinned_behind_a_dead_one(held, 3); }},
        {"a buffer an expansion left pinned is unpinned",
         [](Cell* held, Cell*) {
             SeriesBuffer* old = series::buffer_of(series::node(held));
             Pin pin(old);
             series::expand_copy(old, 0);
             gc::collect();
         }},
    };
    collector::RootedCell many;
    block::make_at(many.get(), 2000);
    for (int i = 0; i < 2000; ++i) integers(series::alloc_tail_cell(series::node(many.get())), 2);
    for (const Case& c : cases) {
        collector::RootedCell held;
        block::make_at(held.get(), 16);
        for (int i = 1; i <= 3; ++i) set_integer(series::alloc_tail_cell(series::node(held.get())), i);
        gc::collect();
        gc::collect();
        ASSERT_EQ(dead_room(), 0u) << c.what;
        c.leave(held.get(), many.get());
        gc::collect();
        EXPECT_EQ(dead_room(), 0u) << c.what;
        EXPECT_EQ(sum(held.get()), 6) << c.what;
        Cell* cells = series::buffer_of(series::node(many.get()))->head_cell();
        EXPECT_EQ(sum(cells + 1999), 3) << c.what;
    }
}

TEST_F(GcTest, DeeplyNestedBlocksAreMarkedWithoutRecursion) {
    collector::RootedCell outer;
    block::make_at(outer.get(), 1);
    Cell inner = *outer.get();
    for (int i = 0; i < 200000; ++i) {
        Cell next;
        block::make_at(&next, 1);
        *series::alloc_tail_cell(series::node(&inner)) = next;
        inner = next;
    }
    set_integer(series::alloc_tail_cell(series::node(&inner)), 42);
    gc::collect();
    const Cell* c = outer.get();
    for (int i = 0; i < 200000; ++i) c = series::buffer_of(series::node(c))->head_cell();
    EXPECT_EQ(cell::get_int(series::buffer_of(series::node(c))->head_cell()), 42);
}

TEST_F(GcTest, EachCollectionMarksAnewThroughLongBlocksAndFixedOnes) {
    // A long block's cells are scanned a stretch at a time, each leading to
    // a block that holds a string, with dead series between them so that
    // the survivors move; a fixed block (never swept) holds one more. A
    // second collection must mark again from nothing: what was dropped
    // in between dies, what is still held survives again.
    constexpr int N = 1000;
    collector::RootedCell list, fixed;
    block::make_at(list.get(), 0);
    block::make_fixed_at(fixed.get(), 1, true);
    std::vector<Node> strings;
    for (int i = 0; i < N; ++i) {
        unreached_series();
        Cell item;
        integers(&item, 1);
        Cell text;
        string::rs_make_at(&text, 8);
        string::concatenate_literal(&text, "kept");
        *series::alloc_tail_cell(series::node(&item)) = text;
        strings.push_back(series::node(&text));
        *series::alloc_tail_cell(series::node(i == N - 1 ? fixed.get() : list.get())) = item;
    }
    auto check = [&](int kept) {
        SeriesBuffer* b = series::buffer_of(series::node(list.get()));
        ASSERT_EQ(b->length(), static_cast<uint32_t>(kept));
        for (int i = 0; i < kept; ++i) {
            const Cell* item = b->head_cell() + i;
            const Cell* text = series::buffer_of(series::node(item))->head_cell() + 1;
            EXPECT_EQ(string::to_utf8(text), "kept");
            EXPECT_EQ(series::node(text), strings[i]);
        }
        const Cell* last = series::buffer_of(series::node(fixed.get()))->head_cell();
        EXPECT_EQ(string::to_utf8(series::buffer_of(series::node(last))->head_cell() + 1), "kept");
    };
    gc::collect();
    check(N - 1);
    series::buffer_of(series::node(list.get()))->tail -= 100 * sizeof(Cell);  // the last 100 items dropped
    gc::collect();
    check(N - 101);
    for (int i = N - 101; i < N - 1; ++i) EXPECT_FALSE(memory::node_in_use(strings[i]));
}

TEST_F(GcTest, BigBuffersAreKeptOrGivenBack) {
    collector::RootedCell big;
    integers(big.get(), 200000);  // 3.2 MB: a big frame of its own
    unreached_series();
    Cell dropped;
    integers(&dropped, 200000);
    Node dropped_node = series::node(&dropped);
    uint64_t big_frames = memory::counts().big_frames;
    gc::collect();
    EXPECT_FALSE(memory::node_in_use(dropped_node));
    EXPECT_EQ(memory::counts().big_frames, big_frames - 1);
    EXPECT_EQ(sum(big.get()), 200000LL * 200001 / 2);
}

TEST_F(GcTest, AFreedBigFrameServesTheNextBufferOfItsSize) {
    // The dropped buffer's frame waits for the next one of about its size,
    // which then maps nothing; one much larger is not served from it.
    Cell dropped;
    integers(&dropped, 200000);
    SeriesBuffer* old = series::buffer_of(series::node(&dropped));
    gc::collect();
    // While it waits, the frame is not counted as memory in use; taken
    // again, it is, and nothing new is mapped.
    uint64_t total = memory_record.total;
    collector::active = true;
    collector::requested = false;
    SeriesBuffer* again = memory::alloc_buffer(200000, sizeof(Cell), 0);
    EXPECT_EQ(again, old);
    EXPECT_EQ(memory_record.total, total + memory::frame_room(reinterpret_cast<uint8_t*>(again) - sizeof(BigFrame)));
    EXPECT_FALSE(collector::requested);
    SeriesBuffer* larger = memory::alloc_buffer(400000, sizeof(Cell), 0);
    EXPECT_NE(larger, old);
    collector::active = false;
    collector::requested = false;
}

TEST_F(GcTest, AFreedBigFrameBeyondTheCacheGoesBackToTheSystem) {
    Cell dropped;
    integers(&dropped, 3000000);  // 48 MB
    uint64_t total = memory_record.total;
    gc::collect();
    EXPECT_LT(memory_record.total + (40u << 20), total);
}

TEST_F(GcTest, AnExtendedBigBufferKeepsItsValuesAndItsPlaceAmongTheBigFrames) {
    // Extended where it lies, moved whole when the addresses after it are
    // taken, or copied into a new buffer while pinned; in the middle of the
    // list of big frames, which the collector then walks: the values stay,
    // the added room is there, nothing is lost or freed but the buffer
    // once dropped.
    struct Case {
        const char* name;
        bool blocked;
        bool pinned;
    };
    for (Case c : {Case{"free after", false, false}, Case{"blocked after", true, false}, Case{"pinned", false, true}}) {
        SCOPED_TRACE(c.name);
        gc::collect();  // (the last case's buffers)
        collector::RootedCell before, grown, after;
        integers(before.get(), 150000);
        integers(grown.get(), 200000);  // 3.2 MB
        integers(after.get(), 150000);
        Node node = series::node(grown.get());
        SeriesBuffer* b = series::buffer_of(node);
        void* blocker = nullptr;
        if (c.blocked) {
            auto* frame = reinterpret_cast<BigFrame*>(b) - 1;
            uint8_t* end = reinterpret_cast<uint8_t*>(frame) + memory::frame_room(frame);
            void* p = mmap(end, PAGE_SIZE, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
            if (p != MAP_FAILED) blocker = p;  // (else taken already)
        }
        if (c.pinned) ++b->pins;
        uint64_t big_frames = memory::counts().big_frames;
        uint64_t used = b->tail - b->head;
        uint64_t want = uint64_t{b->size} + (5u << 20);
        SeriesBuffer* nb = series::extend(b, want);
        EXPECT_EQ(series::buffer_of(node), nb);
        EXPECT_EQ(nb->node, node);
        EXPECT_GE(uint64_t{nb->size}, want);
        EXPECT_EQ(nb->tail - nb->head, used);
        if (c.blocked || c.pinned) {
            EXPECT_NE(nb, b);
        }
        EXPECT_EQ(memory::counts().big_frames, big_frames + (c.pinned ? 1 : 0));
        nb->data()[nb->size - 1] = 1;  // the added room is there
        if (c.pinned) --b->pins;
        gc::collect();
        EXPECT_EQ(sum(before.get()), 150000LL * 150001 / 2);
        EXPECT_EQ(sum(grown.get()), 200000LL * 200001 / 2);
        EXPECT_EQ(sum(after.get()), 150000LL * 150001 / 2);
        EXPECT_EQ(memory::counts().big_frames, big_frames);
        set_none(grown.get());
        gc::collect();
        EXPECT_EQ(memory::counts().big_frames, big_frames - 1);
        if (blocker) munmap(blocker, PAGE_SIZE);
    }
}

TEST_F(GcTest, StressMovesEveryLiveBuffer) {
    collector::RootedCell small, big;
    integers(small.get(), 50);
    integers(big.get(), 200000);
    SeriesBuffer* s_before = series::buffer_of(series::node(small.get()));
    SeriesBuffer* b_before = series::buffer_of(series::node(big.get()));
    collector::stress = true;
    gc::collect();
    collector::stress = false;
    EXPECT_NE(series::buffer_of(series::node(small.get())), s_before);
    EXPECT_NE(series::buffer_of(series::node(big.get())), b_before);
    EXPECT_EQ(sum(small.get()), 1275);
}

TEST_F(GcTest, TextsOfAnyLengthAmongBlocksKeepTheirUnitsThroughBothCompactions) {
    // Data areas are rounded to 8 bytes, not 16: a text's buffer may end
    // halfway through 16 bytes, and the block after it starts there. Texts
    // of lengths on either side of each 8-byte step, in 1-, 2- and 4-byte
    // units, each followed by a block and by a dead series, slide down
    // over the dead (then are moved elsewhere, under stress) with every
    // unit and cell as it was.
    struct Case {
        uint32_t units, unit;
    };
    const Case cases[] = {{1, 1}, {7, 1}, {8, 1}, {9, 1}, {15, 1}, {17, 1}, {23, 1}, {25, 1},
                          {3, 2}, {4, 2}, {5, 2}, {1, 4}, {2, 4}, {3, 4}};
    constexpr size_t N = sizeof cases / sizeof cases[0];
    std::vector<collector::RootedCell> texts(N), blocks(N);
    for (size_t i = 0; i < N; ++i) {
        Node t = series::alloc_text(cases[i].units, cases[i].unit);
        SeriesBuffer* b = series::buffer_of(t);
        EXPECT_EQ(b->size % DATA_ALIGN, 0u);
        EXPECT_LT(b->size, cases[i].units * cases[i].unit + DATA_ALIGN);
        uint8_t* p = series::grow_tail(t, uint64_t{cases[i].units} * cases[i].unit);
        for (uint32_t k = 0; k < cases[i].units * cases[i].unit; ++k) p[k] = static_cast<uint8_t>(i * 31 + k);
        set_series(texts[i].get(), TYPE_BINARY, t);
        integers(blocks[i].get(), static_cast<int>(i) + 1);
        unreached_series();
    }
    auto intact = [&] {
        for (size_t i = 0; i < N; ++i) {
            SeriesBuffer* b = series::buffer_of(series::node(texts[i].get()));
            ASSERT_EQ(b->tail - b->head, cases[i].units * cases[i].unit) << "case " << i;
            for (uint32_t k = 0; k < b->tail - b->head; ++k)
                ASSERT_EQ(b->head_ptr()[k], static_cast<uint8_t>(i * 31 + k)) << "case " << i;
            ASSERT_EQ(sum(blocks[i].get()), static_cast<int64_t>((i + 1) * (i + 2) / 2)) << "case " << i;
        }
    };
    gc::collect();
    intact();
    collector::stress = true;
    gc::collect();
    collector::stress = false;
    intact();
    // The room a text gave up by fit is closed as a dead buffer of its own.
    Node t = series::node(texts[N - 1].get());
    series::extend(series::buffer_of(t), 200);
    series::fit(t);
    gc::collect();
    intact();
}

TEST_F(GcTest, AHashTableWhoseBuffersMovedStillFindsItsKeys) {
    // Keyed on series nodes, as the ownership table is: the nodes stay
    // when the buffers (the table's and the keys' own) move.
    collector::RootedCell pairs;
    block::make_at(pairs.get(), 1);
    Node t = hashtable::make(4, nullptr, hashtable::KIND_INTEGER, 1);
    std::vector<Node> keys;
    collector::RootedCell held;
    block::make_at(held.get(), 300);
    for (int i = 0; i < 300; ++i) {
        Cell key;
        integers(&key, 1);
        *series::alloc_tail_cell(series::node(held.get())) = key;
        keys.push_back(series::node(&key));
        set_integer(hashtable::put_ptr(t, series::node(&key)), i);
    }
    // Held as a map! holds its table: its record, buckets and entries kept.
    Cell holder;
    cell::set(&holder, TYPE_MAP, 0, series::node(pairs.get()), t);
    collector::RootedCell keep_holder(holder);
    SeriesBuffer* before = series::buffer_of(t);
    collector::stress = true;
    gc::collect();
    collector::stress = false;
    EXPECT_NE(series::buffer_of(t), before);
    for (int i = 0; i < 300; ++i) {
        Cell* v = hashtable::get_ptr(t, keys[static_cast<size_t>(i)]);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(cell::get_int(v), i);
    }
}

std::vector<uint64_t> freed_handles;
void note_freed(uint64_t object) { freed_handles.push_back(object); }

TEST_F(GcTest, HandlesNoValueReachesAreFreed) {
    freed_handles.clear();
    uint32_t type = handles::register_type(1, note_freed);
    collector::RootedCell held;
    cell::set(held.get(), TYPE_HANDLE, 0, 0, static_cast<uint32_t>(handles::add(7, type)));
    handles::add(8, type);
    gc::collect();
    EXPECT_EQ(freed_handles, std::vector<uint64_t>{8});
}

TEST_F(GcTest, AFrameEmptiedByTheSweepIsReleased) {
    uint64_t frames_before = memory::counts().series_frames;
    // Two megabytes of small garbage: the allocator makes new frames for it.
    for (int i = 0; i < 20000; ++i) unreached_series();
    for (int i = 0; i < 20000; ++i) {
        Cell c;
        integers(&c, 6);
    }
    EXPECT_GT(memory::counts().series_frames, frames_before);
    gc::collect();
    EXPECT_LE(memory::counts().series_frames, frames_before);
}

TEST_F(GcTest, WhatTheSweepEmptiesServesTheSameGarbageMadeAgain) {
    // Series frames and node frames a sweep empties are taken again by the
    // next round of the same garbage: no frame is mapped or made afresh.
    auto round = [] {
        for (int i = 0; i < 30000; ++i) {
            Cell c;
            integers(&c, 6);
        }
    };
    auto frames = [] {
        std::set<const void*> seen;
        for (const SeriesFrame* f = memory_record.series_first; f; f = f->next) seen.insert(f);
        for (const NodeFrame* f = memory_record.node_first; f; f = f->next) seen.insert(f);
        return seen;
    };
    round();
    std::set<const void*> first = frames();
    gc::collect();
    // Nor is any page of theirs, or of the node table's ranges, faulted in
    // again (a node frame's range cleared for its reuse would be).
    rusage before{}, after{};
    getrusage(RUSAGE_THREAD, &before);
    round();
    getrusage(RUSAGE_THREAD, &after);
    EXPECT_LE(after.ru_minflt - before.ru_minflt, 2);
    for (const void* f : frames()) EXPECT_TRUE(first.count(f)) << f;
}

}  // namespace
}  // namespace zel
