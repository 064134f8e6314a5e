// The series engine on blocks, strings and binaries: positions, pick and
// poke, remove, take, reverse, move, copy/part, random and clear.
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "tests/runtime/datatypes/block_test_support.h"

namespace zel::test {
namespace {

using namespace blocks;

class Series : public RuntimeTest {};

uint32_t index_of(const Cell& s) { return series::index(&s); }

// grow_tail moves the tail by one byte and returns where that byte goes, so the bytes land in
// order.
Cell binary(std::initializer_list<uint8_t> bytes) {
    Cell b;
    set_series(&b, TYPE_BINARY, series::alloc_bytes(bytes.size()));
    for (uint8_t x : bytes) *series::grow_tail(series::node(&b), 1) = x;
    return b;
}

TEST_F(Series, AtAndSkipClampToTheBuffer) {
    struct Case {
        actions::StackEntry entry;
        int32_t offset;
        uint32_t index;
    };
    // Indexes count from 0, and each row starts at index 2. at counts from 1, so an offset of 1
    // stays in place, as 0 does, and 2 moves to index 3, while -1 steps back to 1. skip adds its
    // offset as it is: 2 + 2 = 4. Results are held between 0 and the length, 5.
    const Case cases[] = {
        {actions::at_stack, 0, 2},   {actions::at_stack, 1, 2},    {actions::at_stack, 2, 3},
        {actions::at_stack, -1, 1},  {actions::at_stack, 10, 5},   {actions::at_stack, -10, 0},
        {actions::skip_stack, 2, 4}, {actions::skip_stack, -5, 0}, {actions::skip_stack, 0, 2},
    };
    for (const Case& c : cases) {
        // The same rows serve a block and a string, as an index counts values and not bytes.
        Cell r = call(c.entry, {at(one_to(5), 2), I(c.offset)}, {});
        EXPECT_EQ(series::index(&r), c.index) << c.offset;
        Cell s = call(c.entry, {at(S("abcde"), 2), I(c.offset)}, {});
        EXPECT_EQ(series::index(&s), c.index) << c.offset;
    }
    EXPECT_EQ(raised_id([] { call(actions::at_stack, {one_to(3), S("x")}, {}); }), "invalid-arg");
}

TEST_F(Series, NavigationAndQueries) {
    // Index 1 is the second value: index? counts from 1 and gives 2, and length? counts only from
    // the position to the tail, 3 - 1 = 2.
    Cell b = at(one_to(3), 1);
    EXPECT_EQ(index_of(call(actions::next_stack, {b}, {})), 2u);
    EXPECT_EQ(index_of(call(actions::next_stack, {at(b, 3)}, {})), 3u);  // no move at the tail
    EXPECT_EQ(index_of(call(actions::back_stack, {b}, {})), 0u);
    EXPECT_EQ(index_of(call(actions::back_stack, {at(b, 0)}, {})), 0u);
    EXPECT_EQ(index_of(call(actions::head_stack, {b}, {})), 0u);
    EXPECT_EQ(index_of(call(actions::tail_stack, {b}, {})), 3u);
    EXPECT_EQ(mold(call(actions::head_q_stack, {b}, {})), "false");
    EXPECT_EQ(mold(call(actions::tail_q_stack, {at(b, 3)}, {})), "true");
    EXPECT_EQ(mold(call(actions::index_q_stack, {b}, {})), "2");
    EXPECT_EQ(mold(call(actions::length_q_stack, {b}, {})), "2");
    EXPECT_EQ(mold(call(actions::length_q_stack, {S("abc")}, {})), "3");
}

TEST_F(Series, HeadPastTheTailIsClamped) {
    Cell b = one_to(5);
    Cell far = at(b, 4);
    block::set_tail_at(&b, 2);  // shortened through another reference
    // get_length also writes the clamped position back into the cell, which is why the index read
    // on the next line is 2 and no longer 4.
    EXPECT_EQ(series::get_length(&far, false), 0);
    EXPECT_EQ(series::index(&far), 2u);
    EXPECT_EQ(mold(call(actions::length_q_stack, {at(b, 4)}, {})), "0");
    EXPECT_EQ(mold(call(actions::tail_q_stack, {at(b, 4)}, {})), "true");
    EXPECT_EQ(mold(call(actions::pick_stack, {at(b, 4), I(1)}, {})), "none");
}

TEST_F(Series, PickCountsFromTheHead) {
    struct Case {
        uint32_t index;
        int32_t n;
        const char* block_value;
        const char* string_value;
    };
    // The count starts at the position: 1 is the value there, -1 the one just before it, and 0 is
    // no value. From index 2, -1 gives 2 and 1 gives 3. Going past either end gives none, where
    // poke raises an error.
    const Case cases[] = {
        {0, 1, "1", "#\"a\""},    {0, 0, "none", "none"}, {0, -1, "none", "none"}, {2, -1, "2", "#\"b\""},
        {2, -2, "1", "#\"a\""},   {2, 1, "3", "#\"c\""},  {2, 3, "none", "none"},  {0, 4, "none", "none"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mold(call(actions::pick_stack, {at(one_to(3), c.index), I(c.n)}, {})), c.block_value) << c.n;
        EXPECT_EQ(mold(call(actions::pick_stack, {at(S("abc"), c.index), I(c.n)}, {})), c.string_value) << c.n;
    }
    EXPECT_EQ(mold(call(actions::pick_stack, {binary({7, 200}), I(2)}, {})), "200");
    // A logic index: true picks the first value, false the second.
    EXPECT_EQ(mold(call(actions::pick_stack, {one_to(2), T(false)}, {})), "2");
}

TEST_F(Series, PokeWritesInPlace) {
    Cell b = one_to(3);
    // poke returns the value written, not the series.
    Cell r = call(actions::poke_stack, {b, I(2), S("x")}, {});
    EXPECT_EQ(mold(r), "\"x\"");
    EXPECT_EQ(mold(b), "[1 \"x\" 3]");
    // -1 is the value just before the head.
    call(actions::poke_stack, {at(b, 2), I(-1), T(true)}, {});
    EXPECT_EQ(mold(b), "[1 true 3]");
}

TEST_F(Series, PokeErrors) {
    EXPECT_EQ(raised_id([] { call(actions::poke_stack, {one_to(3), I(0), I(9)}, {}); }), "out-of-range");
    EXPECT_EQ(raised_id([] { call(actions::poke_stack, {one_to(3), I(4), I(9)}, {}); }), "out-of-range");
    EXPECT_EQ(raised_id([] { call(actions::poke_stack, {S("abc"), I(1), I(9)}, {}); }), "invalid-arg");
    Cell s = S("abc");
    Cell euro;
    cell::set(&euro, TYPE_CHAR, 0, 0x20AC);
    // The euro sign doesn't fit one byte, so the string is widened to two bytes per character. The
    // cell s was passed by copy and still sees the change, so the widening must happen behind the
    // same node.
    call(actions::poke_stack, {s, I(2), euro}, {});
    EXPECT_EQ(text_of(s), "a\xE2\x82\xAC" "c");
    EXPECT_EQ(series::unit_of(&s), 2u);
}

TEST_F(Series, Remove) {
    struct Case {
        uint32_t index;
        std::vector<Cell> part;  // empty: no /part
        const char* left;
    };
    // Without /part one value goes. A count past the tail is cut to what is left: 10 from index 3
    // removes two values. Here -2 from index 1 removes nothing, and neither does removing at the
    // tail.
    const Case cases[] = {
        {0, {}, "[2 3 4 5]"},      {1, {I(2)}, "[1 4 5]"},     {1, {I(0)}, "[1 2 3 4 5]"},
        {1, {I(-2)}, "[1 2 3 4 5]"}, {3, {I(10)}, "[1 2 3]"},  {5, {}, "[1 2 3 4 5]"},
    };
    for (const Case& c : cases) {
        Cell b = one_to(5);
        std::vector<Cell> cells = {at(b, c.index)};
        // There is one entry per refinement, in order: the index of its argument among the cells,
        // or -1 if it is not used. Trailing unused ones may be left out.
        std::vector<int32_t> refs;
        if (!c.part.empty()) {
            cells.push_back(c.part[0]);
            refs = {1};
        }
        call(actions::remove_stack, cells, refs);
        EXPECT_EQ(mold(b), c.left) << c.index;
    }
    // /part as a position in the same series.
    Cell b = one_to(5);
    // A position as /part counts as its distance from the first one: 3 - 1 = 2 values go. A
    // position in another series has no such distance and is refused below.
    call(actions::remove_stack, {at(b, 1), at(b, 3)}, {1});
    EXPECT_EQ(mold(b), "[1 4 5]");
    EXPECT_EQ(raised_id([&] { call(actions::remove_stack, {b, one_to(2)}, {1}); }), "invalid-refine-arg");
    // /key: from the key, the key and the value after it.
    Cell m = B({S("a"), I(1), S("b"), I(2)});
    call(actions::remove_stack, {m, S("b")}, {-1, 1});
    EXPECT_EQ(mold(m), "[\"a\" 1]");
    // A key that is not found leaves the block as it was, without an error.
    call(actions::remove_stack, {m, S("zz")}, {-1, 1});
    EXPECT_EQ(mold(m), "[\"a\" 1]");
}

TEST_F(Series, TakeGivesAFreshSeriesEveryTime) {
    // Results of take without /part stay valid whatever is taken next.
    Cell s = S("abc");
    // A character taken from a string comes back as a string. Both calls use the same cell s: its
    // position stays put while the content moves down, so the second call gives "b".
    Cell first = *series::take(&s, nullptr, false, false);
    Cell second = *series::take(&s, nullptr, false, false);
    EXPECT_EQ(text_of(first), "a");
    EXPECT_EQ(text_of(second), "b");
    EXPECT_EQ(text_of(s), "c");
    EXPECT_NE(series::node(&first), series::node(&second));

    Cell b = one_to(4);
    Cell one = call(actions::take_stack, {b}, {});
    EXPECT_EQ(mold(one), "1");  // the value itself
    Cell two = call(actions::take_stack, {b, I(1)}, {1});
    EXPECT_EQ(mold(two), "[2]");  // /part: always a block
    // Only 3 and 4 are left, so the count of 5 is cut to two.
    Cell rest = call(actions::take_stack, {b, I(5)}, {1, -1, 2});
    EXPECT_EQ(mold(rest), "[3 4]");
    EXPECT_EQ(mold(two), "[2]");
    // Taking from an empty series gives none, not an error.
    EXPECT_EQ(mold(call(actions::take_stack, {b}, {})), "none");
}

TEST_F(Series, TakeParts) {
    struct Case {
        uint32_t index;
        Cell part;
        bool last;
        const char* taken;
        const char* left;
    };
    // A negative count takes the values before the position: -2 from index 3 takes 2 and 3. With
    // /last the count runs back from the tail, keeping the values in their order, and a negative
    // count takes nothing. 99 from index 1 is cut to the four values left.
    const Case cases[] = {
        {0, I(2), false, "[1 2]", "[3 4 5]"}, {0, I(2), true, "[4 5]", "[1 2 3]"},
        {0, I(0), false, "[]", "[1 2 3 4 5]"}, {3, I(-2), false, "[2 3]", "[1 4 5]"},
        {3, I(-2), true, "[]", "[1 2 3 4 5]"}, {0, I(-1), false, "[]", "[1 2 3 4 5]"},
        {1, I(99), false, "[2 3 4 5]", "[1]"},
    };
    for (const Case& c : cases) {
        Cell b = one_to(5);
        // /last has no argument, so its entry only has to be other than -1; 2 points past the two
        // cells passed.
        std::vector<int32_t> refs = {1, -1, c.last ? 2 : -1};
        Cell r = call(actions::take_stack, {at(b, c.index), c.part}, refs);
        EXPECT_EQ(mold(r), c.taken) << c.index << " " << mold(c.part);
        EXPECT_EQ(mold(b), c.left) << c.index << " " << mold(c.part);
    }
    Cell b = one_to(5);
    Cell r = call(actions::take_stack, {at(b, 1), at(b, 3)}, {1});  // a position as /part
    EXPECT_EQ(mold(r), "[2 3]");
    EXPECT_EQ(mold(b), "[1 4 5]");
}

TEST_F(Series, Reverse) {
    struct Case {
        std::vector<Cell> args;
        std::vector<int32_t> refs;
        const char* result;
    };
    // /part limits the stretch: 3 from index 1 turns 2 3 4 into 4 3 2. /skip reverses whole
    // records and keeps the order inside them: (1 2) (3 4) (5 6) becomes (5 6) (3 4) (1 2).
    const Case cases[] = {
        {{one_to(5)}, {}, "[5 4 3 2 1]"},
        {{at(one_to(5), 1), I(3)}, {1}, "[1 4 3 2 5]"},
        {{one_to(6), I(2)}, {-1, 1}, "[5 6 3 4 1 2]"},
        {{one_to(4), I(4)}, {-1, 1}, "[1 2 3 4]"},  // record size equal to the count
        {{one_to(4), I(0)}, {1}, "[1 2 3 4]"},
        {{one_to(4), I(9)}, {1}, "[4 3 2 1]"},
    };
    for (const Case& c : cases) {
        // This copy of the cell shares the buffer with the argument, so it shows the reversal made
        // in place. It is molded from index 0 to include the values before the starting position.
        Cell b = c.args[0];
        call(actions::reverse_stack, c.args, c.refs);
        EXPECT_EQ(mold(at(b, 0)), c.result);
    }
    EXPECT_EQ(raised_id([] { call(actions::reverse_stack, {one_to(4), I(0)}, {-1, 1}); }), "out-of-range");
    // Records of 3 don't divide the 4 values evenly, which is a different error from a record size
    // of 0.
    EXPECT_EQ(raised_id([] { call(actions::reverse_stack, {one_to(4), I(3)}, {-1, 1}); }), "invalid-refine-arg");
    // Reversal goes by characters; reversing the UTF-8 bytes would break the euro sign.
    Cell s = S("abc\xE2\x82\xAC");
    call(actions::reverse_stack, {s}, {});
    EXPECT_EQ(text_of(s), "\xE2\x82\xAC" "cba");
}

TEST_F(Series, MoveWithinOneSeries) {
    struct Case {
        uint32_t from, to;
        int32_t part;
        const char* result;
    };
    // The target is an index from before the move: 0 to 3 puts 1 just before the 4 that stood at
    // index 3. Index 5 is the tail, so the values go to the end.
    const Case cases[] = {
        {0, 3, 1, "[2 3 1 4 5]"}, {3, 0, 1, "[4 1 2 3 5]"}, {0, 5, 2, "[3 4 5 1 2]"},
        {2, 2, 1, "[1 2 3 4 5]"}, {0, 1, 2, "[1 2 3 4 5]"},  // into the moved values: nothing moves
        {0, 4, 2, "[1 2 3 4 5]"},                             // too few values after the target
    };
    for (const Case& c : cases) {
        Cell b = one_to(5);
        // /part's argument is cell 2, because cell 1 is the target.
        call(actions::move_stack, {at(b, c.from), at(b, c.to), I(c.part)}, {2});
        EXPECT_EQ(mold(b), c.result) << c.from << "->" << c.to;
    }
}

TEST_F(Series, MoveBetweenSeries) {
    Cell a = one_to(3), b = B({S("x")});
    Cell r = call(actions::move_stack, {a, b, I(2)}, {2});
    EXPECT_EQ(mold(a), "[3]");
    EXPECT_EQ(mold(b), "[1 2 \"x\"]");
    // The result refers to the target series, not the source.
    EXPECT_EQ(series::node(&r), series::node(&b));
    Cell wide = S("\xE2\x82\xAC" "b"), narrow = S("z");
    // Without /part one character moves. The narrow target must be widened to take the euro sign
    // without harming its own "z".
    call(actions::move_stack, {wide, narrow}, {});
    EXPECT_EQ(text_of(narrow), "\xE2\x82\xAC" "z");
    EXPECT_EQ(text_of(wide), "b");
    EXPECT_EQ(raised_id([] { call(actions::move_stack, {one_to(2), S("ab")}, {}); }), "move-bad");
    EXPECT_EQ(raised_id([] { call(actions::move_stack, {S("ab"), one_to(2)}, {}); }), "move-bad");
    EXPECT_EQ(raised_id([] { call(actions::move_stack, {one_to(2), I(1)}, {}); }), "expect-arg");
}

TEST_F(Series, CopyPart) {
    Cell pair;
    cell::set(&pair, TYPE_PAIR, 0, 2, 4);
    struct Case {
        uint32_t index;
        std::vector<Cell> part;
        const char* copied;
    };
    // A negative count copies the values before the position and stops at the head: -5 from index
    // 1 finds only the 1. The pair 2x4 copies from the second value up to, but not including, the
    // fourth, giving 2 and 3.
    const Case cases[] = {
        {1, {}, "[2 3 4 5]"}, {1, {I(2)}, "[2 3]"}, {3, {I(-2)}, "[2 3]"}, {1, {I(-5)}, "[1]"},
        {0, {pair}, "[2 3]"}, {0, {I(99)}, "[1 2 3 4 5]"}, {5, {}, "[]"},
    };
    for (const Case& c : cases) {
        std::vector<Cell> cells = {at(one_to(5), c.index)};
        std::vector<int32_t> refs;
        if (!c.part.empty()) {
            cells.push_back(c.part[0]);
            refs = {1};
        }
        EXPECT_EQ(mold(call(actions::copy_stack, cells, refs)), c.copied) << c.index;
    }
    Cell s = S("hello");
    EXPECT_EQ(text_of(call(actions::copy_stack, {at(s, 1), at(s, 3)}, {1})), "el");
}

TEST_F(Series, CopyDropsTheOwnedMark) {
    Cell b = one_to(2);
    series::set_flag(series::node(&b), SERIES_OWNED);
    Cell c = call(actions::copy_stack, {b}, {});
    EXPECT_EQ(series::buffer_of(&c)->flags & SERIES_OWNED, 0u);
    // The 16-byte unit of a cell must survive when the mark is dropped, since reading the values
    // steps by it.
    EXPECT_EQ(series::buffer_of(&c)->unit(), 16u);
}

TEST_F(Series, RandomShufflesAndPicks) {
    Cell b = one_to(20);
    call(actions::random_stack, {b}, {});
    // sorted shares its buffer with b, so the sort also undoes the shuffle in b. The check is that
    // shuffling neither lost nor doubled a value.
    Cell sorted = b;
    call(actions::sort_stack, {sorted}, {});
    EXPECT_EQ(mold(sorted), mold(one_to(20)));
    // The third refinement picks one value instead of shuffling the series; with nothing to pick,
    // the result is none.
    Cell one = call(actions::random_stack, {one_to(3)}, {-1, -1, 1});
    ASSERT_EQ(cell::type(&one), uint32_t{TYPE_INTEGER});
    EXPECT_GE(cell::get_int(&one), 1);
    EXPECT_LE(cell::get_int(&one), 3);
    EXPECT_EQ(mold(call(actions::random_stack, {B({})}, {-1, -1, 1})), "none");
    // Seeding from the same content repeats the shuffle.
    Cell x = one_to(10), y = one_to(10);
    EXPECT_EQ(mold(call(actions::random_stack, {S("seed")}, {1})), "unset");
    call(actions::random_stack, {x}, {});
    // The generator is seeded again before the second shuffle; otherwise y would be shuffled from
    // the state that x left behind and would be unlikely to match.
    call(actions::random_stack, {S("seed")}, {1});
    call(actions::random_stack, {y}, {});
    EXPECT_EQ(mold(x), mold(y));
}

TEST_F(Series, Clear) {
    Cell b = one_to(4);
    // clear drops everything from the position on and keeps what comes before it; at the tail, as
    // with the string below, nothing changes.
    call(actions::clear_stack, {at(b, 1)}, {});
    EXPECT_EQ(mold(b), "[1]");
    Cell s = S("abc");
    call(actions::clear_stack, {at(s, 3)}, {});
    EXPECT_EQ(text_of(s), "abc");
}

}  // namespace
}  // namespace zel::test
