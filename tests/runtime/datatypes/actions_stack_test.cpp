// The action entry table and the fast paths of compiled code.
#include <cmath>
#include "runtime/actions_stack.h"
#include "runtime/datatypes/logic.h"
#include "tests/runtime/datatypes/block_test_support.h"

namespace zel::test {
namespace {

using namespace blocks;

// Checks the table that maps action slots to stack entries, and the fast paths that do arithmetic,
// comparison, path picks and series queries on cells. A test passes operand cells by address and
// then reads the result from the top of the stack or, for the to_result forms, from
// stack::arguments. The table is shared state: tests that look at it call actions::init first, and
// the one that replaces its rows calls init again at the end.
class ActionEntries : public RuntimeTest {
protected:
    // Passed to the fast paths as their word argument; no assertion reads it.
    Cell word{TYPE_WORD, 0, 0, 0};
    // The value pushed by a fast path, taken off the stack.
    Cell popped() {
        // The top pointer is one past the last value, so the result is at top[-1]. It is copied
        // before the pop gives up the slot.
        Cell c = stack::top[-1];
        stack::pop(1);
        return c;
    }
};

TEST_F(ActionEntries, EntryTable) {
    actions::init();
    for (uint32_t slot = 1; slot <= ACTION_SLOTS; ++slot) {
        // Set-path is the one slot in the range without a stack entry.
        if (slot == ACT_SET_PATH) EXPECT_EQ(actions::stack_entry(slot), nullptr);
        else EXPECT_NE(actions::stack_entry(slot), nullptr) << slot;
    }
    // Slots count from 1 while entry_table counts from 0, hence the minus one.
    EXPECT_EQ(actions::entry_table[ACT_COMPARE - 1], reinterpret_cast<ActionFn>(&actions::compare));
    EXPECT_EQ(actions::stack_entry(ACT_APPEND), &actions::append_stack);
    // Slot 0 and slot 63 lie outside the range and answer null.
    EXPECT_EQ(actions::stack_entry(0), nullptr);
    EXPECT_EQ(actions::stack_entry(63), nullptr);
}

// Calls without refinements take append's own entry for them and every other
// slot's stack entry; a table filled anew replaces both.
TEST_F(ActionEntries, PlainEntriesFollowTheTable) {
    actions::init();
    // The range runs one past each end, so the two lookups must also agree on slots that do not
    // exist.
    for (uint32_t slot = 0; slot <= ACTION_SLOTS + 1; ++slot) {
        if (slot == ACT_APPEND) EXPECT_EQ(actions::plain_entry(slot), &actions::append_plain);
        else if (slot == ACT_COPY) EXPECT_EQ(actions::plain_entry(slot), &actions::copy_plain);
        else EXPECT_EQ(actions::plain_entry(slot), actions::stack_entry(slot)) << slot;
    }
    ActionFn list[ACTION_SLOTS];
    for (int k = 0; k < ACTION_SLOTS; ++k) list[k] = actions::entry_table[k];
    // The plain entry follows the function stored in a row, not the slot number. With the two
    // swapped, the append slot answers insert_stack, which has no plain form of its own, and the
    // insert slot answers append_plain.
    list[ACT_APPEND - 1] = actions::stored(actions::insert_stack);
    list[ACT_INSERT - 1] = actions::stored(actions::append_stack);
    actions::table_fill(ACTION_SLOTS, list);
    EXPECT_EQ(actions::plain_entry(ACT_APPEND), &actions::insert_stack);
    EXPECT_EQ(actions::plain_entry(ACT_INSERT), &actions::append_plain);
    EXPECT_EQ(actions::plain_entry(ACT_COPY), &actions::copy_plain);
    // Filling the table again undoes the swap, which would otherwise stay for later tests in the
    // process.
    actions::init();
    EXPECT_EQ(actions::plain_entry(ACT_APPEND), &actions::append_plain);
}

TEST_F(ActionEntries, IntegerMathInlineWithExactOverflow) {
    // Expected values are doubles because an overflowing result leaves int32 and must come back as
    // an exact float. For instance -46341 * 46341 is -2147488281, just below the lowest int32,
    // -2147483648.
    struct Case {
        int32_t op, a, b;
        double expected;
        bool is_float;
    };
    const Case cases[] = {
        {OP_ADD, 2, 3, 5, false},
        {OP_ADD, INT32_MAX, 1, 2147483648.0, true},
        {OP_SUB, INT32_MIN, 1, -2147483649.0, true},
        {OP_MUL, 65536, 65536, 4294967296.0, true},
        {OP_MUL, -46341, 46341, -2147488281.0, true},
        {OP_MUL, -7, 6, -42, false},
        {OP_OR, 5, 2, 7, false},
        {OP_AND, 6, 3, 2, false},
        {OP_XOR, 6, 3, 5, false},
    };
    for (const Case& c : cases) {
        Cell a = I(c.a), b = I(c.b);
        actions::math_fast(c.op, &word, &a, &b);
        Cell r = popped();
        if (c.is_float) {
            ASSERT_EQ(cell::type(&r), uint32_t{TYPE_FLOAT});
            EXPECT_EQ(cell::get_float(&r), c.expected);
        } else {
            ASSERT_EQ(cell::type(&r), uint32_t{TYPE_INTEGER});
            EXPECT_EQ(cell::get_int(&r), static_cast<int32_t>(c.expected));
        }
    }
    Cell x = I(40);
    // This form takes the right operand as a plain integer, 40 + 2. The 42 stays on the stack as
    // input for the next call.
    actions::math_fast2(OP_ADD, &word, &x, 2);
    EXPECT_EQ(cell::get_int(&stack::top[-1]), 42);
    // 42 * 2 overwrites the same cell, so a single pop clears both steps.
    actions::math_fast_top_int(OP_MUL, &word, 2);  // the top value in place
    EXPECT_EQ(cell::get_int(&stack::top[-1]), 84);
    popped();
    Cell f1, f2;
    set_float(&f1, 0.5);
    set_float(&f2, 0.25);
    actions::math_fast(OP_SUB, &word, &f1, &f2);
    EXPECT_EQ(cell::get_float(&stack::top[-1]), 0.25);
    popped();
}

TEST_F(ActionEntries, MathOpWithoutAnActionEndsTheProcess) {
    Cell a = I(1), b = I(2);
    // The call runs in a child process, which must end with exit code 101.
    EXPECT_EXIT(actions::math_fast(OP_DIV, &word, &a, &b), ::testing::ExitedWithCode(101), "");
}

TEST_F(ActionEntries, Comparisons) {
    Cell two = I(2), three = I(3), n1 = N(), n2 = N();
    actions::compare_fast(COMP_LESSER, &word, &two, &three);
    EXPECT_TRUE(logic::get(&stack::top[-1]));
    popped();
    actions::compare_int_fast(COMP_STRICT_EQUAL, &word, &two, 2);
    EXPECT_TRUE(logic::get(&stack::top[-1]));
    popped();
    actions::compare_fast(COMP_EQUAL, &word, &n1, &n2);  // through the generic compare
    EXPECT_TRUE(logic::get(&stack::top[-1]));
    popped();
    // With the last argument true the answer is inverted: 2 > 3 is false and gives 1, while 3 >= 3
    // is true and gives 0.
    EXPECT_EQ(actions::compare_test(COMP_GREATER, &word, &two, &three, true), 1);
    EXPECT_EQ(actions::compare_int_test(COMP_GREATER_EQUAL, &word, &three, 3, true), 0);
    EXPECT_EQ(raised_id([&] { actions::compare_test(COMP_LESSER, &word, &n1, &n2, true); }), "invalid-compare");
    // Emptying the stack makes the next pushed cell the one at stack::arguments, which the
    // to_result forms overwrite with their answer.
    stack::arguments = stack::top = stack::bottom;
    stack::push(&two);
    EXPECT_FALSE(actions::compare_to_result(COMP_EQUAL, &word, &two, &three));
    EXPECT_EQ(mold(*stack::arguments), "false");
    EXPECT_TRUE(actions::compare_int_to_result(COMP_NOT_EQUAL, &word, &two, 9));
    stack::push(&three);
    actions::compare_fast_top_int(COMP_GREATER, &word, 1);
    EXPECT_EQ(mold(stack::top[-1]), "true");
    // Two cells remain: the result at arguments and the top value that was replaced by its own
    // comparison. None of these three calls pushed anything.
    EXPECT_EQ(stack::top - stack::arguments, 2);
}

TEST_F(ActionEntries, PathPickFast) {
    Cell b = B({I(10), I(20), I(30)});
    struct Case {
        uint32_t head;
        int32_t n;
        const char* picked;
    };
    // The pick counts from the view's head: head 1 with n 1 reads 20. Position 0 and positions
    // past the end give none, as head 2 with n 2 does, since only one value is left there.
    const Case cases[] = {{0, 1, "10"}, {0, 3, "30"}, {1, 1, "20"}, {0, 0, "none"}, {0, 4, "none"}, {2, 2, "none"}};
    for (const Case& c : cases) {
        Cell v = at(b, c.head), i = I(c.n);
        actions::path_pick_fast(&v, &i, &word);
        EXPECT_EQ(mold(popped()), c.picked);
    }
    Cell p = B({I(10), I(20)}, TYPE_PAREN), two = I(2);  // not a block!: through eval-path
    actions::path_pick_fast(&p, &two, &word);
    EXPECT_EQ(mold(popped()), "20");
    // The generic route must leave the call stack as empty as it found it.
    EXPECT_EQ(stack::call_top, stack::call_begin);
}

TEST_F(ActionEntries, SeriesQueryFast) {
    // Indexed by the query number, which starts at 1, so entry 0 is only a filler. The view stands
    // on the second of three values, which leaves two from there on.
    const char* expected[] = {"", "2", "2", "false", "false", "[30]", "[10 20 30]", "[10 20 30]", "[]"};
    for (int32_t q = 1; q <= 8; ++q) {
        Cell v = at(B({I(10), I(20), I(30)}), 1);
        actions::series_query_fast(&v, q, &word);
        EXPECT_EQ(mold(popped()), expected[q]) << q;
        Cell p = at(B({I(10), I(20), I(30)}, TYPE_PAREN), 1);  // through the generic entries
        actions::series_query_fast(&p, q, &word);
        Cell r = popped();
        // A paren view answers parens, so the type is changed to block and the same expected text
        // serves both routes.
        if (any_block(cell::type(&r))) cell::set_type(&r, TYPE_BLOCK);
        EXPECT_EQ(mold(r), expected[q]) << q;
    }
}

}  // namespace
}  // namespace zel::test
