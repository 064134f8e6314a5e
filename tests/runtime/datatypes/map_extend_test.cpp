// map::extend, which the extend native calls: pairs of a block added after
// the existing ones or replacing their values, a dead pair revived in place,
// an odd block refused.
#include "runtime/datatypes/map.h"
#include "tests/runtime/datatypes/block_test_support.h"

namespace zel::test {
namespace {

using blocks::B;
using blocks::I;
using blocks::S;

class MapExtend : public RuntimeTest {};

Cell map_of(Cell blk) {
    Cell m;
    map::make_at(&m, &blk, 4);
    return m;
}

TEST_F(MapExtend, AddsReplacesAndRevives) {
    Cell m = map_of(B({S("a"), I(1), S("b"), I(2)}));
    Cell more = B({S("B"), I(20), S("c"), I(3)});
    map::extend(&m, &more, false);
    EXPECT_EQ(map::count(&m), 3u);
    EXPECT_EQ(blocks::mold(m, false, false, true), "#[\"a\" 1 \"b\" 20 \"c\" 3]");
    // With the case flag, "A" is a key of its own.
    Cell exact = B({S("A"), I(9)});
    map::extend(&m, &exact, true);
    EXPECT_EQ(map::count(&m), 4u);
    // A removed pair set again by extend comes back where it was.
    Cell key = S("b");
    actions::remove(&m, nullptr, &key);
    EXPECT_EQ(map::count(&m), 3u);
    Cell again = B({S("b"), I(5)});
    map::extend(&m, &again, false);
    EXPECT_EQ(blocks::mold(m, false, false, true), "#[\"a\" 1 \"b\" 5 \"c\" 3 \"A\" 9]");
}

TEST_F(MapExtend, OddBlockRefused) {
    Cell m = map_of(B({}));
    Cell odd = B({S("a"), I(1), S("b")});
    EXPECT_EQ(raised_id([&] { map::extend(&m, &odd, false); }), "invalid-arg");
    EXPECT_EQ(map::count(&m), 0u);
}

}  // namespace
}  // namespace zel::test
