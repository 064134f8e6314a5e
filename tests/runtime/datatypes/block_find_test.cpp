// find and select on blocks with their refinements, path access and put.
#include "runtime/datatypes/block.h"
#include "runtime/names.h"
#include "tests/runtime/datatypes/block_test_support.h"

namespace zel::test {
namespace {

using namespace blocks;

// Looks up values in blocks through find, select, path evaluation and put, and through the small
// select and remove routines. For find and select, a Query lists the refinements; run_find turns
// it into the argument cells and position table that the stack entries expect, and found_at
// reduces the answer to one number. Find leaves the block as it is, while put, path setting and
// remove_value change it in place, so those tests mold the block again after each step. A second
// group uses words as keys and checks the arguments carried by errors.
class BlockFind : public RuntimeTest {};

// Refinement positions of find: part, only, case, same, any, with, skip,
// last, reverse, tail, match. Flags point at any cell; arguments follow the
// two arguments in the order given.
enum : int { F_PART, F_ONLY, F_CASE, F_SAME, F_ANY, F_WITH, F_SKIP, F_LAST, F_REVERSE, F_TAIL, F_MATCH };

// Refinements without an argument go in flags; those with one are paired with it in args.
struct Query {
    std::vector<int> flags;
    std::vector<std::pair<int, Cell>> args;  // refinement, argument
};

// Series and value take positions 0 and 1, so a lone /part argument is cell 2 and refs[F_PART]
// becomes 2. With two such arguments, the second gets 3.
Cell run_find(actions::StackEntry entry, Cell series, Cell value, const Query& q) {
    std::vector<Cell> cells = {series, value};
    // There is one entry for each of the eleven refinements, and -1 means not used.
    std::vector<int32_t> refs(11, -1);
    // For a flag, any number other than -1 switches it on; 0 is just a position that exists.
    for (int f : q.flags) refs[f] = 0;
    for (auto& [r, a] : q.args) {
        // The size is read before the push, so it is the index the argument is about to get.
        refs[r] = static_cast<int32_t>(cells.size());
        cells.push_back(a);
    }
    return call(entry, cells, refs);
}

// The index found (1-based from the buffer start), or 0 for none.
int32_t found_at(const Cell& r) {
    // The index is absolute, so a search that starts at index 2 still reports positions from the
    // buffer start, and 0 is free to mean none.
    return cell::type(&r) == TYPE_NONE ? 0 : static_cast<int32_t>(series::index(&r)) + 1;
}

TEST_F(BlockFind, FindTable) {
    // [1 2 3 1 2 3 "a" "A"]
    Cell b = B({I(1), I(2), I(3), I(1), I(2), I(3), S("a"), S("A")});
    // A block given as the value is searched as a run of values, here 2 followed by 3, unless
    // /only makes it a single value.
    Cell run = B({I(2), I(3)});
    struct Case {
        uint32_t index;
        Cell value;
        Query q;
        int32_t expected;
    };
    // Tail answers the place after the match: the run found at index 1 spans two cells, giving
    // index 3, reported as 4. With a skip of 3 from index 1 only indexes 1, 4 and 7 are looked at,
    // so 3 is missed. In reverse from index 5, the run at indexes 4 and 5 would cross the head, so
    // the one at index 1 is the answer.
    const Case cases[] = {
        {0, I(2), {}, 2},
        {2, I(2), {}, 5},
        {0, I(9), {}, 0},
        {0, run, {}, 2},
        {0, run, {{F_TAIL}, {}}, 4},
        {0, run, {{F_ONLY}, {}}, 0},
        {0, B({}), {}, 0},                              // an empty block is one value
        {0, run, {{F_MATCH}, {}}, 0},
        {1, run, {{F_MATCH}, {}}, 2},
        {1, run, {{F_MATCH, F_TAIL}, {}}, 4},
        {0, I(1), {{F_LAST}, {}}, 4},
        {0, run, {{F_LAST}, {}}, 5},
        {0, I(1), {{F_REVERSE}, {}}, 0},               // nothing before the head
        {5, I(2), {{F_REVERSE}, {}}, 5},
        {5, run, {{F_REVERSE}, {}}, 2},                // a run ends before the head
        {0, S("A"), {}, 7},
        {0, S("A"), {{F_CASE}, {}}, 8},
        {0, I(3), {{}, {{F_PART, I(2)}}}, 0},
        {0, I(3), {{}, {{F_PART, I(3)}}}, 3},
        {0, I(3), {{}, {{F_PART, I(0)}}}, 0},
        {0, I(1), {{}, {{F_SKIP, I(3)}}}, 1},
        {1, I(3), {{}, {{F_SKIP, I(3)}}}, 0},
        {1, I(2), {{}, {{F_SKIP, I(3)}}}, 2},
        {0, I(3), {{F_TAIL}, {{F_SKIP, I(2)}}}, 5},    // forward tail: the match plus the step
        {0, DT(TYPE_STRING), {}, 7},
        {0, DT(TYPE_STRING), {{F_ONLY}, {}}, 0},
        {8, I(1), {}, 0},                              // from the tail
    };
    for (const Case& c : cases) {
        Cell r = run_find(actions::find_stack, at(b, c.index), c.value, c.q);
        EXPECT_EQ(found_at(r), c.expected) << "index " << c.index << " value " << mold(c.value);
    }
}

TEST_F(BlockFind, SeriesPartStopsBeforeItsPosition) {
    Cell b = B({I(1), I(2), I(3)});
    // The limit is a position in the same block, index 2, and is itself excluded: 2 at index 1 is
    // found, 3 at index 2 is not.
    Query q{{}, {{F_PART, at(b, 2)}}};
    EXPECT_EQ(found_at(run_find(actions::find_stack, b, I(2), q)), 2);
    EXPECT_EQ(found_at(run_find(actions::find_stack, b, I(3), q)), 0);
}

TEST_F(BlockFind, SameMatchesTheSameSeriesOnly) {
    Cell inner = B({I(1)});
    Cell b = B({B({I(1)}), inner});
    // Without /same the first block matches because its contents are equal. Here /only is needed
    // too, or the argument would be searched as the run of its contents.
    EXPECT_EQ(found_at(run_find(actions::find_stack, b, inner, {{F_ONLY}, {}})), 1);
    EXPECT_EQ(found_at(run_find(actions::find_stack, b, inner, {{F_ONLY, F_SAME}, {}})), 2);
}

TEST_F(BlockFind, RefinementErrors) {
    Cell b = B({I(1)});
    // A step of 0 is refused as out of range, since the search could not advance.
    EXPECT_EQ(raised_id([&] { run_find(actions::find_stack, b, I(1), {{}, {{F_SKIP, I(0)}}}); }), "out-of-range");
    EXPECT_EQ(raised_id([&] { run_find(actions::find_stack, b, I(1), {{}, {{F_SKIP, S("x")}}}); }),
              "invalid-refine-arg");
    // The position given to /part must belong to the block being searched; one in another series
    // is refused.
    EXPECT_EQ(raised_id([&] { run_find(actions::find_stack, b, I(1), {{}, {{F_PART, B({})}}}); }),
              "invalid-refine-arg");
}

TEST_F(BlockFind, Select) {
    Cell b = B({I(1), S("one"), I(2), S("two"), I(3)});
    EXPECT_EQ(mold(run_find(actions::select_stack, b, I(2), {})), "\"two\"");
    EXPECT_EQ(mold(run_find(actions::select_stack, b, I(3), {})), "none");  // the last value
    EXPECT_EQ(mold(run_find(actions::select_stack, b, I(9), {})), "none");
    // With a run as the key, the answer is the value after the whole run, not after its first
    // value.
    EXPECT_EQ(mold(run_find(actions::select_stack, b, B({S("one"), I(2)}), {})), "\"two\"");
    EXPECT_EQ(mold(run_find(actions::select_stack, b, I(1), {{F_LAST}, {}})), "\"one\"");
    // With /case "ONE" does not match "one", so there is no value to return.
    EXPECT_EQ(mold(run_find(actions::select_stack, b, S("ONE"), {{F_CASE}, {}})), "none");
}

TEST_F(BlockFind, SmallSelectAndRemoveRoutines) {
    Cell b = B({I(1), I(2), I(3), I(2)});
    Cell one = I(1), nine = I(9), last = I(2);
    EXPECT_EQ(mold(*block::select_value(&b, &one)), "2");
    EXPECT_EQ(mold(*block::select_value(&b, &nine)), "none");
    // The view starts on the final 2, which matches but has nothing after it, so the answer is
    // none.
    Cell from_last = at(b, 3);
    EXPECT_EQ(mold(*block::select_value(&from_last, &last)), "none");
    Cell three = I(3);
    EXPECT_EQ(mold(*block::select_value(&b, &three)), "2");
    Cell two = I(2);
    Cell moved = at(b, 2);
    // The flag lets the search reach behind the head: the view stands on [3 2], yet the 2 at index
    // 1 goes, not the one at index 3. The answer is 1 here and 0 in the next call, where the
    // removed value does not lie before the head.
    EXPECT_EQ(block::remove_value(&moved, &two, true), 1);  // removed at index 1, before the head
    EXPECT_EQ(mold(b), "[1 3 2]");
    EXPECT_EQ(block::remove_value(&b, &two, false), 0);
    EXPECT_EQ(mold(b), "[1 3]");
}

TEST_F(BlockFind, EvalPath) {
    Cell b = B({S("a"), I(1), S("b"), I(2)});
    Cell two = I(2), key = S("b"), missing = S("z"), value = I(20);
    // An integer key is a position, so 2 picks the second value, not the one that follows a 2.
    // Passing no value makes it a read.
    EXPECT_EQ(mold(*actions::eval_path(&b, &two, nullptr, nullptr, nullptr, nullptr, 0, false, true, false, false)),
              "1");
    EXPECT_EQ(mold(*actions::eval_path(&b, &key, nullptr, nullptr, nullptr, nullptr, 0, false, true, false, false)),
              "2");
    // Passing a value makes it a write, which replaces the cell after the key.
    actions::eval_path(&b, &key, &value, &b, nullptr, nullptr, 0, false, false, true, false);
    EXPECT_EQ(mold(b), "[\"a\" 1 \"b\" 20]");
    // Setting through a path never adds a missing key; it raises, whereas put appends the pair.
    EXPECT_EQ(raised_id([&] {
                  actions::eval_path(&b, &missing, &value, &b, nullptr, nullptr, 0, false, false, true, false);
              }),
              "bad-path-set");
}

TEST_F(BlockFind, Put) {
    Cell b = B({S("a"), I(1), S("b")});
    // The answer is the value stored, not the block.
    Cell r = call(actions::put_stack, {b, S("a"), I(10)}, {});
    EXPECT_EQ(mold(r), "10");
    EXPECT_EQ(mold(b), "[\"a\" 10 \"b\"]");
    // The key is found but nothing follows it, so the value is appended without repeating the key.
    call(actions::put_stack, {b, S("b"), I(20)}, {});  // the key is the last value
    EXPECT_EQ(mold(b), "[\"a\" 10 \"b\" 20]");
    // The key is absent, so key and value are both added at the tail.
    call(actions::put_stack, {b, S("c"), I(30)}, {});
    EXPECT_EQ(mold(b), "[\"a\" 10 \"b\" 20 \"c\" 30]");
    call(actions::put_stack, {b, S("C"), I(40)}, {0});  // /case: a new key
    EXPECT_EQ(mold(b), "[\"a\" 10 \"b\" 20 \"c\" 30 \"C\" 40]");
}

}  // namespace
}  // namespace zel::test

namespace zel::test {
namespace {

using namespace blocks;

// Covers words as keys and words inside error arguments. These cells need a symbol, which W gets
// by name.
class BlockWords : public RuntimeTest {
protected:
    static Cell W(const char* name, uint32_t type = TYPE_WORD) {
        Cell w;
        names::word(name, &w);
        // Only the type changes after the name is resolved, so a word and a set-word made from one
        // spelling keep the same symbol.
        cell::set_type(&w, type);
        return w;
    }
};

TEST_F(BlockWords, PathAccessByWord) {
    Cell b = B({W("alpha", TYPE_SET_WORD), I(1), W("beta"), I(2)});
    EXPECT_EQ(mold(b), "[alpha: 1 beta 2]");
    // The key differs from alpha: in case and in word type, yet the first lookup finds it and
    // answers 1.
    Cell key = W("ALPHA"), beta = W("beta");
    EXPECT_EQ(mold(*actions::eval_path(&b, &key, nullptr, nullptr, nullptr, nullptr, 0, false, true, false, false)),
              "1");
    EXPECT_EQ(mold(*actions::eval_path(&b, &key, nullptr, nullptr, nullptr, nullptr, 0, true, true, false, false)),
              "none");  // the case flag compares spellings exactly
    EXPECT_EQ(mold(*block::select_word(&b, &beta, true)), "2");
    EXPECT_EQ(mold(B({W("a"), W("b")}, TYPE_PATH)), "a/b");
    EXPECT_EQ(mold(B({W("a"), W("b")}, TYPE_GET_PATH)), ":a/b");
}

TEST_F(BlockWords, ErrorsNameTheRefinement) {
    // The number 1 makes the string serve as the argument of the first refinement, part, which
    // cannot be a string.
    text::Raised r = text::raised([] { call(actions::remove_stack, {one_to(3), S("x")}, {1}); });
    EXPECT_EQ(r.id, "invalid-refine-arg");
    // This stops the test when the count is wrong, so the reads below stay inside the vector.
    ASSERT_EQ(r.args.size(), 2u);
    EXPECT_EQ(mold(r.args[0]), "part");
    r = text::raised([] { call(actions::copy_stack, {one_to(3), I(1)}, {-1, -1, 1}); });
    EXPECT_EQ(r.id, "expect-arg");
    ASSERT_EQ(r.args.size(), 3u);
    // Of the three arguments, the second is the type that was passed and the third the name of the
    // parameter that refused it.
    EXPECT_EQ(mold(r.args[1]), "integer!");
    EXPECT_EQ(mold(r.args[2]), "kind");
}

TEST_F(BlockWords, OwnedField) {
    Cell b = one_to(2), owned = W("owned"), other = W("spec");
    // Reading the owned field of a plain block answers none, while a field that blocks do not have
    // raises not-done.
    Cell r = call(actions::reflect_stack, {b, owned}, {});
    EXPECT_EQ(mold(r), "none");
    EXPECT_EQ(raised_id([&] { call(actions::reflect_stack, {b, other}, {}); }), "not-done");
    Cell v = N();
    // Unlike reflect, modify answers none for this same field instead of raising.
    EXPECT_EQ(mold(call(actions::modify_stack, {b, other, v}, {})), "none");
}

}  // namespace
}  // namespace zel::test
