// Comparing blocks: equality and order cell by cell, lengths, the empty
// block's place, sameness, and the path/lit-path equality variants.
#include "runtime/memory/cycles.h"
#include "tests/runtime/datatypes/block_test_support.h"

namespace zel::test {
namespace {

using namespace blocks;

// Compares pairs of small blocks through actions::compare, with the operation code choosing
// equality, order or sameness. Blocks that cannot be ordered raise an error instead of giving an
// answer. The comparison also has to end on blocks that hold themselves and leave the cycle
// tracker at depth 0, even after an error.
class BlockCompare : public RuntimeTest {};

// Operands come by value so that the tables can pass temporaries while compare still gets
// addresses.
bool cmp(Cell a, Cell b, int32_t op) { return actions::compare(&a, &b, op); }

TEST_F(BlockCompare, OrderAndEquality) {
    Cell f;
    set_float(&f, 2.0);
    struct Case {
        Cell a, b;
        int32_t op;
        bool expected;
    };
    // The first differing cell decides the order, so [2] is greater than [1 9] although it is
    // shorter. Length counts only when one block is a prefix of the other.
    const Case cases[] = {
        {B({I(1), I(2)}), B({I(1), I(2)}), COMP_EQUAL, true},
        {B({I(1), I(2)}), B({I(1), f}), COMP_EQUAL, true},         // numbers compare across types
        {B({I(1), I(2)}), B({I(1), f}), COMP_STRICT_EQUAL, false},
        {B({I(1), I(2)}), B({I(1)}), COMP_EQUAL, false},
        {B({I(1), I(2)}), B({I(1)}), COMP_NOT_EQUAL, true},
        {B({I(1), I(2)}), B({I(1), I(3)}), COMP_LESSER, true},
        {B({I(1)}), B({I(1), I(0)}), COMP_LESSER, true},             // a prefix orders first
        {B({I(2)}), B({I(1), I(9)}), COMP_GREATER, true},
        {B({}), B({I(1)}), COMP_LESSER, true},                      // the empty block first
        {B({}), B({I(1)}), COMP_GREATER_EQUAL, false},
        {B({I(1)}), B({}), COMP_GREATER, true},
        {B({}), B({}), COMP_LESSER_EQUAL, true},
        {B({}), B({}), COMP_EQUAL, true},
        {B({S("a")}), B({S("A")}), COMP_EQUAL, true},
        {B({S("a")}), B({S("A")}), COMP_STRICT_EQUAL, false},
        {B({N()}), B({I(1)}), COMP_LESSER, true},                   // different types: by type id
        {B({I(1)}), B({I(1)}, TYPE_PAREN), COMP_EQUAL, false},
        {B({I(1)}, TYPE_PATH), B({I(1)}, TYPE_LIT_PATH), COMP_EQUAL, false},
        {B({I(1)}, TYPE_PATH), B({I(1)}, TYPE_LIT_PATH), COMP_EQUAL_WORD, true},
        {B({I(1)}, TYPE_LIT_PATH), B({I(1)}, TYPE_PATH), COMP_NOT_EQUAL_WORD, true},
    };
    for (const Case& c : cases) EXPECT_EQ(cmp(c.a, c.b, c.op), c.expected) << mold(c.a) << " " << c.op << " " << mold(c.b);
}

TEST_F(BlockCompare, SamenessAndOrderingErrors) {
    Cell a = B({I(1)}), b = B({I(1)});
    EXPECT_TRUE(cmp(a, a, COMP_SAME));
    EXPECT_FALSE(cmp(a, b, COMP_SAME));
    // Sameness covers the position as well as the series: the same block one step on is not the
    // same.
    EXPECT_FALSE(cmp(a, at(a, 1), COMP_SAME));
    // Blocks of different types are merely unequal when tested for equality, but asking for their
    // order raises.
    EXPECT_EQ(raised_id([&] { cmp(B({I(1)}), B({I(1)}, TYPE_PAREN), COMP_LESSER); }), "invalid-compare");
    // Here the error comes from a value inside the blocks, since none has no order, so the
    // comparison is left halfway and the depth below must still be 0.
    EXPECT_EQ(raised_id([&] { cmp(B({N()}), B({N()}), COMP_LESSER); }), "invalid-compare");
    EXPECT_EQ(cycles::depth(), 0u);
}

TEST_F(BlockCompare, BlocksInsideThemselves) {
    Cell a = B({I(1)}), b = B({I(1)});
    // Each block becomes [1 [...]]. Following the inner block without tracking would never end;
    // the two have the same shape and count as equal.
    block::append_copy(&a, &a);
    block::append_copy(&b, &b);
    EXPECT_TRUE(cmp(a, b, COMP_EQUAL));
    EXPECT_EQ(cycles::depth(), 0u);
}

}  // namespace
}  // namespace zel::test
