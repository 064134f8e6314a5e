// Making, converting and copying blocks: make and to, copy/deep and
// copy/types, clone, take/deep, and the set operations.
#include "runtime/memory/cycles.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/path.h"
#include "tests/runtime/datatypes/block_test_support.h"

namespace zel::test {
namespace {

using namespace blocks;

// Runs make, to, copy, take and the set operations on blocks and checks both the molded result and
// which nested series are shared. Sharing is tested by comparing series nodes: an equal node means
// the same storage, a different one means a copy. The call helper takes the argument cells and
// then one number per refinement, where -1 is unused and any other number is in use, giving the
// argument's position where there is one. Copying must leave the cycle tracker at depth 0.
class BlockCopy : public RuntimeTest {};

Cell typeset_of(std::initializer_list<uint32_t> types) {
    Cell ts;
    cell::set(&ts, TYPE_TYPESET);
    uint8_t bytes[12] = {};
    // Type t sets byte t >> 3 with mask 0x80 >> (t & 7); block, type 5, gives byte 0 and mask
    // 0x04. The twelve bytes then fill the cell from w1 on.
    for (uint32_t t : types) bytes[t >> 3] |= static_cast<uint8_t>(0x80u >> (t & 7));
    std::memcpy(&ts.w1, bytes, 12);
    return ts;
}

TEST_F(BlockCopy, MakeAndTo) {
    Cell f;
    set_float(&f, 2.7);
    struct Case {
        actions::StackEntry entry;
        uint32_t type;
        Cell spec;
        const char* result;
    };
    // For make, a number asks for room and gives an empty series, while to wraps a number as the
    // only value. A block not at its head converts from its position, so [1 2] at index 1 gives
    // [2].
    const Case cases[] = {
        {actions::make_stack, TYPE_BLOCK, B({I(1), I(2)}, TYPE_PAREN), "[1 2]"},
        {actions::make_stack, TYPE_PAREN, B({I(1), I(2)}), "(1 2)"},
        {actions::make_stack, TYPE_BLOCK, I(10), "[]"},
        {actions::make_stack, TYPE_PATH, f, ""},
        {actions::make_stack, TYPE_PATH, B({I(1), I(2)}), "1/2"},
        {actions::to_stack, TYPE_BLOCK, I(3), "[3]"},
        {actions::to_stack, TYPE_BLOCK, at(B({I(1), I(2)}), 1), "[2]"},
        {actions::to_stack, TYPE_SET_PATH, B({I(1), I(2)}), "1/2:"},
        {actions::to_stack, TYPE_BLOCK, typeset_of({TYPE_NONE, TYPE_BLOCK}), "[none! block!]"},
        {actions::to_stack, TYPE_PAREN, S("1 [2] x"), "(1 [2] x)"},  // text is loaded
        {actions::to_stack, TYPE_BLOCK, S(""), "[]"},
    };
    for (const Case& c : cases) {
        // The first argument is a datatype value that names the wanted type, and the second is the
        // spec.
        Cell r = call(c.entry, {DT(c.type), c.spec}, {});
        EXPECT_EQ(cell::type(&r), c.type);
        EXPECT_EQ(mold(r), c.result);
    }
    Cell p = call(actions::make_stack, {DT(TYPE_PATH), f}, {});
    // The float 2.7 is cut to 2, so room for at least two cells is needed; size is in bytes.
    EXPECT_GE(series::buffer_of(&p)->size, 2u * sizeof(Cell));
    EXPECT_EQ(raised_id([] { call(actions::make_stack, {DT(TYPE_BLOCK), N()}, {}); }), "bad-make-arg");
    EXPECT_EQ(raised_id([] { call(actions::make_stack, {DT(TYPE_PATH), S("a")}, {}); }), "bad-make-arg");
}

TEST_F(BlockCopy, CopyDeepCopiesNestedSeries) {
    Cell inner = B({I(1)});
    Cell text = S("ab");
    Cell b = B({inner, text, B({inner}, TYPE_PAREN)});
    Cell shallow = call(actions::copy_stack, {b}, {});
    Cell deep = call(actions::copy_stack, {b}, {-1, 0});
    // Changing inner after both copies shows who shares it: the shallow copy displays the
    // self-reference, the deep one still shows [1], also inside the paren.
    block::append_copy(&inner, &inner);  // inner now holds itself
    EXPECT_EQ(mold(shallow), "[[1 [...]] \"ab\" ([1 [...]])]");
    EXPECT_EQ(mold(deep), "[[1] \"ab\" ([1])]");
    EXPECT_NE(series::node(block::rs_abs_at(&deep, 1)), series::node(&text));
    // A block that holds itself cannot be copied deep.
    EXPECT_EQ(raised_id([&] { call(actions::copy_stack, {inner}, {-1, 0}); }), "no-cycle");
    // The refused copy ends by an error, and the tracker must be back at 0 all the same.
    EXPECT_EQ(cycles::depth(), 0u);
}

TEST_F(BlockCopy, CopyTypesCopiesOnlyThatKind) {
    Cell inner = B({I(1)});
    Cell text = S("ab");
    Cell b = B({inner, text});
    Cell kind = DT(TYPE_STRING);
    // The third refinement's argument is cell 1, the kind. Only strings are copied, so the inner
    // block keeps its node.
    Cell r = call(actions::copy_stack, {b, kind}, {-1, -1, 1});
    EXPECT_EQ(series::node(block::rs_abs_at(&r, 0)), series::node(&inner));
    EXPECT_NE(series::node(block::rs_abs_at(&r, 1)), series::node(&text));
    // A typeset holding block turns the result round: the block is copied and the string is
    // shared.
    Cell ts = typeset_of({TYPE_BLOCK});
    r = call(actions::copy_stack, {b, ts}, {-1, -1, 1});
    EXPECT_NE(series::node(block::rs_abs_at(&r, 0)), series::node(&inner));
    EXPECT_EQ(series::node(block::rs_abs_at(&r, 1)), series::node(&text));
    EXPECT_EQ(raised_id([&] { call(actions::copy_stack, {b, I(1)}, {-1, -1, 1}); }), "expect-arg");
}

TEST_F(BlockCopy, CloneAndTakeDeep) {
    Cell inner = B({I(1)});
    Cell b = B({inner, B({inner}, TYPE_PAREN)});
    // The second argument asks for nested blocks to be cloned, and the third extends that to the
    // other block types such as paren.
    Cell* c = block::clone(&b, true, false);
    EXPECT_NE(series::node(block::rs_abs_at(c, 0)), series::node(&inner));
    // The paren was not entered, so its first cell still refers to the original inner block.
    EXPECT_EQ(series::node(block::rs_abs_at(block::rs_abs_at(c, 1), 0)), series::node(&inner));  // parens stay shared
    c = block::clone(&b, true, true);
    EXPECT_NE(series::node(block::rs_abs_at(block::rs_abs_at(c, 1), 0)), series::node(&inner));
    Cell t = call(actions::take_stack, {b}, {-1, 0});  // take/deep
    EXPECT_EQ(mold(t), "[1]");
    // The taken value is a copy, not the nested block that stood in the series.
    EXPECT_NE(series::node(&t), series::node(&inner));
}

TEST_F(BlockCopy, SetOperations) {
    auto run = [](int32_t op, Cell a, Cell b, bool case_ = false, int32_t skip = 0) {
        // The stack is emptied first so that the two operands land at stack::arguments, where the
        // result is read afterwards.
        stack::arguments = stack::top = stack::bottom;
        stack::push(&a);
        stack::push(&b);
        Cell size = I(skip);
        // A skip of 0 passes no size at all. Other numbers are handed over, so -1 reaches the
        // range check and raises.
        block::do_set_op(case_, skip ? &size : nullptr, op);
        return mold(*stack::arguments);
    };
    // Results keep the order of first appearance and drop repeats. Difference takes 1 and 2 from a
    // and 4 from b, leaving out 3, which is in both. Unique ignores b.
    Cell a = ints({1, 2, 2, 3, 1}), b = ints({3, 4, 4});
    EXPECT_EQ(run(block::SET_UNIQUE, a, b), "[1 2 3]");
    EXPECT_EQ(run(block::SET_UNION, a, b), "[1 2 3 4]");
    EXPECT_EQ(run(block::SET_INTERSECT, a, b), "[3]");
    EXPECT_EQ(run(block::SET_EXCLUDE, a, b), "[1 2]");
    EXPECT_EQ(run(block::SET_DIFFERENCE, a, b), "[1 2 4]");
    EXPECT_EQ(run(block::SET_UNIQUE, B({S("a"), S("A"), S("b")}), b), "[\"a\" \"b\"]");
    EXPECT_EQ(run(block::SET_UNIQUE, B({S("a"), S("A"), S("b")}), b, true), "[\"a\" \"A\" \"b\"]");
    // With a skip of 2 the first value of each pair is its key: (1 10), (2 20), (1 30). The last
    // pair repeats key 1 and is dropped whole.
    EXPECT_EQ(run(block::SET_UNIQUE, ints({1, 10, 2, 20, 1, 30}), b, false, 2), "[1 10 2 20]");
    Cell one = B({I(1)});
    EXPECT_EQ(run(block::SET_UNIQUE, B({one, one, I(1)}), b), "[[1] 1]");  // blocks are keyed as themselves
    // The operation starts at the block's position, so only [3 1] is seen.
    EXPECT_EQ(run(block::SET_UNIQUE, at(a, 3), b), "[3 1]");
    EXPECT_EQ(raised_id([&] { run(block::SET_UNIQUE, a, b, false, -1); }), "invalid-refine-arg");
}

}  // namespace
}  // namespace zel::test
