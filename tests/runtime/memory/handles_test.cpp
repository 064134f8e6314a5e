// The handle table: growth, the chains, and which resources the sweep frees.
#include <gtest/gtest.h>
#include <vector>
#include "runtime/memory/handles.h"

namespace zel {
namespace {

std::vector<uint64_t> freed;
void record_free(uint64_t object) { freed.push_back(object); }

class HandlesTest : public ::testing::Test {
protected:
    uint32_t image = 0;
    void SetUp() override {
        handles::init();
        freed.clear();
        image = handles::register_type(0x494D47, record_free);
    }
    void TearDown() override { handles::free_all(); }
};

TEST_F(HandlesTest, TypesAreNumberedFromOne) {
    EXPECT_EQ(image, 1u);
    EXPECT_EQ(handles::register_type(7, nullptr), 2u);
    EXPECT_EQ(handles::type_tag(1), 0x494D47u);
    EXPECT_EQ(handles::type_tag(3), 0u);
}

TEST_F(HandlesTest, ThousandthHandleDoublesTheTableFirst) {
    for (uint32_t i = 0; i < handles::INITIAL_ENTRIES - 1; ++i)
        EXPECT_EQ(handles::add(i + 1, image), static_cast<int32_t>(i));
    EXPECT_EQ(handles::capacity(), 1000u);
    EXPECT_EQ(handles::add(0xBEEF, image), 999);
    EXPECT_EQ(handles::capacity(), 2000u);
    // The new half follows on in index order.
    EXPECT_EQ(handles::add(0xF00D, image), 1000);
    EXPECT_EQ(handles::entry(999)->object, 0xBEEFu);
    EXPECT_EQ(handles::used_count(), 1001u);
}

TEST_F(HandlesTest, SweepFreesOnlyUnmarkedEntriesAndClearsMarks) {
    int32_t a = handles::add(10, image);
    int32_t b = handles::add(20, image);
    int32_t c = handles::add(30, image);
    EXPECT_TRUE(handles::mark(a));
    EXPECT_FALSE(handles::mark(a));  // already marked
    EXPECT_TRUE(handles::mark(c, 33));  // a new object replaces the stored one
    handles::sweep();
    EXPECT_EQ(freed, std::vector<uint64_t>{20});
    EXPECT_TRUE(handles::entry(b)->type & handles::ENTRY_FREE);
    for (int32_t i : {a, c}) EXPECT_EQ(handles::entry(i)->type & handles::ENTRY_MARK, 0u);
    EXPECT_EQ(handles::entry(c)->object, 33u);
    // Unmarked at the next collection, both go.
    handles::sweep();
    EXPECT_EQ(freed, (std::vector<uint64_t>{20, 33, 10}));
    EXPECT_EQ(handles::used_count(), 0u);
}

TEST_F(HandlesTest, ReleasedHandleIsNotFreedAgainBySweep) {
    int32_t a = handles::add(1, image);
    int32_t b = handles::add(2, image);
    int32_t c = handles::add(3, image);
    handles::release(b, true);  // from the middle of the used chain
    handles::release(b, true);  // a second release is no double free
    handles::release(a, false);
    EXPECT_EQ(freed, std::vector<uint64_t>{2});
    handles::mark(c);
    handles::sweep();
    EXPECT_EQ(freed, std::vector<uint64_t>{2});
    // Released entries are reused first.
    EXPECT_EQ(handles::add(4, image), a);
    EXPECT_EQ(handles::add(5, image), b);
}

TEST_F(HandlesTest, TypeWithoutCallbackOrTypeZeroFreesNothing) {
    uint32_t plain = handles::register_type(0, nullptr);
    handles::add(1, plain);
    handles::add(2, 0);
    handles::sweep();
    EXPECT_TRUE(freed.empty());
    EXPECT_EQ(handles::used_count(), 0u);
    handles::free_object(99, 5);  // an unknown type
    EXPECT_TRUE(freed.empty());
}

TEST_F(HandlesTest, MarkOfAFreeOrOutOfRangeEntryIsRefused) {
    EXPECT_FALSE(handles::mark(5));
    EXPECT_FALSE(handles::mark(-1));
    EXPECT_FALSE(handles::mark(5000));
}

}  // namespace
}  // namespace zel
