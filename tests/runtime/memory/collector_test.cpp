// The collector interface: the refreshes that caches of buffer addresses
// register, run after buffers move.
#include <cstring>
#include "runtime/datatypes/context.h"
#include "runtime/memory/collector.h"
#include "runtime/memory/memory.h"
#include "tests/runtime/test_support.h"

namespace zel {
namespace {

// Moves a series to a fresh buffer the way a compaction would: the data
// copied whole, the node table rewritten, the old buffer abandoned, and
// nobody told. Returns the new buffer.
SeriesBuffer* move_behind_the_back(Node n) {
    SeriesBuffer* old = series::buffer_of(n);
    SeriesBuffer* nb = memory::alloc_buffer(old->size / old->unit(), old->unit(), 0);
    uint32_t big = nb->flags & SERIES_BIG;
    nb->flags = (old->flags & ~(SERIES_BIG | SERIES_FIXED)) | big;
    nb->node = n;
    nb->head = old->head;
    nb->tail = old->tail;
    std::memcpy(nb->data(), old->data(), old->size);
    node_table[n] = nb;
    old->node = 0;
    old->flags &= ~SERIES_USED;
    return nb;
}

// A cache of the kind the registry serves: one series' head cell.
Node cached_node = 0;
Cell* cached_head = nullptr;
int refreshes = 0;
void refresh_cache() {
    cached_head = series::buffer_of(cached_node)->head_cell();
    ++refreshes;
}

// The collection a test installs: moves the cached series and the global
// values, as a stress collection moves every live buffer.
void moving_collection() {
    move_behind_the_back(cached_node);
    move_behind_the_back(context::global_values);
}

class MovedTest : public test::RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        cached_node = series::alloc_cells(4);
        set_integer(series::alloc_tail_cell(cached_node), 42);
        cached_head = series::buffer_of(cached_node)->head_cell();
        refreshes = 0;
    }
    void TearDown() override {
        collector::off_moved(refresh_cache);
        collector::set_collect(nullptr);
        collector::active = false;
        collector::requested = false;
        RuntimeTest::TearDown();
    }
    static bool watched_exact() {
        SeriesBuffer* b = series::buffer_of(context::global_values);
        return memory::watched.cells == b->head_cell() && memory::watched.tail == b->tail_cell() &&
               memory::watched.count == b->length();
    }
};

// The global-word record is registered at memory start: a move it was not
// told of leaves it stale until the move notification runs.
TEST_F(MovedTest, GlobalWordRecordFollowsAMoveOnNotification) {
    ASSERT_TRUE(watched_exact());
    Cell* before = memory::watched.cells;
    SeriesBuffer* nb = move_behind_the_back(context::global_values);
    EXPECT_EQ(memory::watched.cells, before);  // stale: still the abandoned buffer
    collector::buffers_moved();
    EXPECT_EQ(memory::watched.cells, nb->head_cell());
    EXPECT_TRUE(watched_exact());
}

// A collection runs the registered refreshes once it is done; a refresh is
// registered once however often it is added, and not run once taken off.
TEST_F(MovedTest, CollectionRunsEachRegisteredRefreshOnce) {
    collector::on_moved(refresh_cache);
    collector::on_moved(refresh_cache);
    collector::set_collect(moving_collection);
    collector::active = true;
    collector::request();
    Cell* before = cached_head;
    collector::safe_point();
    EXPECT_EQ(refreshes, 1);
    EXPECT_NE(cached_head, before);
    EXPECT_EQ(cached_head, series::buffer_of(cached_node)->head_cell());
    EXPECT_EQ(cell::get_int(cached_head), 42);
    EXPECT_TRUE(watched_exact());

    collector::off_moved(refresh_cache);
    collector::buffers_moved();
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(watched_exact());  // the record stays registered
}

}  // namespace
}  // namespace zel
