// Whole-function plans as collector memory: made by a body's second run,
// kept and moved with the body, freed with it, and not followed once a
// value they compare died.
#include <gtest/gtest.h>
#include "runtime/evaluator/pure_plan.h"
#include "runtime/evaluator/pure_program.h"
#include "runtime/memory/collector.h"
#include "runtime/memory/gc.h"
#include "runtime/memory/memory.h"
#include "runtime/stack.h"
#include "tests/runtime/test_support.h"

namespace zel {
namespace {

class PurePlanTest : public test::RuntimeTest {
protected:
    void TearDown() override {
        collector::stress = false;
        RuntimeTest::TearDown();
    }
    static Node node_of(const char* code) {
        Cell v = test::eval_text(code);
        return series::node(&v);
    }
    static Node plan_of(Node body) { return body < pure_plan::plan_of.size() ? pure_plan::plan_of[body] : 0; }
    static int32_t integer_of(const char* code) {
        Cell v = test::eval_text(code);
        return cell::type(&v) == TYPE_INTEGER ? cell::get_int(&v) : -1;
    }
};

TEST_F(PurePlanTest, APlanIsCollectorMemoryOfItsBody) {
    test::eval_text("odd?: func [n] [either n = 0 [false] [even? n - 1]] "
                    "even?: func [n] [either n = 0 [true] [odd? n - 1]] even? 4 even? 4");
    Node gone = node_of("body-of :even?");
    Node gone_plan = plan_of(gone);
    ASSERT_NE(gone_plan, 0u);
    // Its plan holds both functions, the one called too.
    EXPECT_EQ(pure_plan::header_of(series::buffer_of(gone_plan))->funcs, 2u);
    test::eval_text("fib: func [n] [either n < 2 [n] [(fib n - 1) + fib n - 2]] fib 1");
    Node body = node_of("body-of :fib");
    EXPECT_EQ(plan_of(body), 0u);  // one run: none yet
    EXPECT_EQ(integer_of("fib 10"), 55);
    Node plan = plan_of(body);
    ASSERT_NE(plan, 0u);
    EXPECT_NE(series::buffer_of(body)->flags & SERIES_PURE, 0u);
    test::eval_text("even?: odd?: none");
    uint64_t before = pure_plan::bytes_held();
    test::collect_moving();
    EXPECT_EQ(plan_of(body), plan);
    EXPECT_TRUE(memory::node_in_use(plan));
    EXPECT_FALSE(memory::node_in_use(gone_plan));
    EXPECT_LT(pure_plan::bytes_held(), before);
    // Moved, it is followed as it was.
    EXPECT_EQ(integer_of("fib 15"), 610);
    EXPECT_EQ(plan_of(body), plan);
}

// A plan compares the functions it calls with what their words name at
// each entry, whole: once one has died, a new one given its nodes would
// pass for it, so the collection that frees it stops the plan being
// followed; the next run makes another.
TEST_F(PurePlanTest, APlanWhoseCalleeDiedIsMadeAgain) {
    test::eval_text("g: func [n] [n + 1] f: func [n] [either n < 1 [0] [g n]] f 3 f 3");
    Node body = node_of("body-of :f");
    Node plan = plan_of(body);
    ASSERT_NE(plan, 0u);
    test::eval_text("g: func [n] [n + 2]");
    test::collect_moving();
    EXPECT_EQ(series::buffer_of(body)->flags & SERIES_PURE, 0u);
    EXPECT_EQ(integer_of("f 3"), 5);
    EXPECT_NE(plan_of(body), plan);
    EXPECT_NE(series::buffer_of(body)->flags & SERIES_PURE, 0u);
    EXPECT_EQ(integer_of("f 3"), 5);
}

// A run that declines under way was done twice (by the plan, then the
// general way), so a body whose runs keep declining (a recursion deeper
// than the plan's bound, an overflow giving a float at every call) is left
// to the general way after a few; runs done in between make up for them.
TEST_F(PurePlanTest, ABodyWhoseRunsKeepDecliningIsLeftToTheGeneralWay) {
    test::eval_text("big: func [n] [n * 1000000] big 1 big 1");
    Node body = node_of("body-of :big");
    ASSERT_NE(plan_of(body), 0u);
    for (int i = 0; i < 20; ++i) {
        Cell v = test::eval_text("big 3000");  // overflows: a float
        EXPECT_EQ(cell::type(&v), TYPE_FLOAT);
        EXPECT_EQ(integer_of("big 3"), 3000000);
    }
    EXPECT_EQ(series::buffer_of(body)->flags & SERIES_IMPURE, 0u);
    uint32_t runs = 0;
    while (!(series::buffer_of(body)->flags & SERIES_IMPURE) && runs < 100) {
        Cell v = test::eval_text("big 3000");
        EXPECT_EQ(cell::type(&v), TYPE_FLOAT);
        ++runs;
    }
    EXPECT_EQ(runs, pure_plan::MAX_DECLINES);
    EXPECT_EQ(integer_of("big 3"), 3000000);
}

}  // namespace
}  // namespace zel
