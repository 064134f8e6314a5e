// Plans of blocks: the stamp every write to a block clears, the guard on the
// words a plan resolved, and plans as memory of the collector.
#include <string>
#include <vector>
#include "runtime/evaluator/block_plan.h"
#include "runtime/evaluator/call_flags.h"
#include "runtime/evaluator/pure_plan.h"
#include "runtime/memory/collector.h"
#include "runtime/memory/gc.h"
#include "runtime/memory/memory.h"
#include "runtime/stack.h"
#include "tests/runtime/test_support.h"

namespace zel {
namespace {

class BlockPlanTest : public test::RuntimeTest {
protected:
    void TearDown() override {
        collector::stress = false;
        pure_plan::set_aside = false;
        RuntimeTest::TearDown();
    }
    static Node node_of(const char* code) {
        Cell v = test::eval_text(code);
        return series::node(&v);
    }
    // Runs the code; the id of the error it raised, "" when none.
    static std::string run(const std::string& code) {
        return test::raised_id([&] { test::eval_text(code.c_str()); });
    }
    // The bodies' own plans are what a test looks at: a function that
    // computes without side effects would otherwise be run whole by its
    // plan of the whole function (pure_plan.h), and its body's never made.
    static void whole_function_plans_aside() { pure_plan::set_aside = true; }
};

// Each way a block's cells can change, by a native, an action, a path or an
// evaluator's front, clears its stamp, so that its plan is not followed again.
TEST_F(BlockPlanTest, EveryWriteToABlockClearsItsStamp) {
    const std::vector<std::string> writes = {
        "append b 4", "append/only b [z]", "append b c", "append/dup b 0 3", "insert b 0", "insert at b 3 [p q]",
        "remove b", "remove/part next b 2", "change b 7", "change/part b [a] 2", "poke b 2 5", "b/2: 5",
        "poke b 1 1 + 2", "do [poke b 1 9]", "sort b", "sort/reverse b", "clear at b 3", "reverse b", "take b",
        "take/last b", "swap b c", "swap next b c", "random b", "move b c", "move/part b tail b 2", "trim b",
        "put b 2 0", "new-line b true", "new-line/all b false", "bind b o", "parse b [change integer! 0 to end]",
        "remove-each v b [v = 2]", "reduce/into [1 + 1] b", "compose/into [(1 + 1)] tail b",
        "foreach v [1 2] [append b v]", "repeat i 3 [append b i]",
    };
    for (const std::string& write : writes) {
        test::eval_text("b: [3 1 2 x] c: [9 8] o: make object! [x: 1]");
        Node b = node_of("b");
        Node plan = block_plan::make(b);
        ASSERT_EQ(block_plan::current(b), plan) << write;
        EXPECT_EQ(run(write), "") << write;
        EXPECT_FALSE(block_plan::stamp_holds(b)) << write;
        EXPECT_EQ(block_plan::current(b), 0u) << write;
    }
}

// What only reads a block, or writes a copy of it, leaves its stamp alone.
TEST_F(BlockPlanTest, ReadsAndCopiesLeaveTheStampAlone) {
    const std::vector<std::string> reads = {
        "copy b", "copy/deep b", "pick b 2", "b/2", "length? b", "find b 2", "select b 1", "mold b",
        "foreach v b [v]", "do b", "reduce b", "append copy b 4", "sort copy b", "bind copy b o", "first b",
    };
    for (const std::string& read : reads) {
        test::eval_text("b: [3 1 2] o: make object! [x: 1]");
        Node b = node_of("b");
        Node plan = block_plan::make(b);
        EXPECT_EQ(run(read), "") << read;
        EXPECT_EQ(block_plan::current(b), plan) << read;
    }
    // A copy of a planned block is a block of its own, unplanned.
    Node copied = node_of("copy b");
    EXPECT_FALSE(block_plan::stamp_holds(copied));
    EXPECT_EQ(block_plan::current(copied), 0u);
}

// The steps read from a body, and the guard on what each word names: a
// plain value of another datatype, or another callable, fails it.
TEST_F(BlockPlanTest, StepsAndTheGuardOnTheWordsResolved) {
    test::eval_text("f: func [a] [a] f 1 s: 0 body: [s: s + 1 f s 'done s]");
    Node body = node_of("body");
    Node plan = block_plan::make(body);
    const block_plan::Header* h = block_plan::header_of(plan);
    EXPECT_EQ(h->cells, 8u);
    EXPECT_EQ(h->general_from, 6u);  // a lit-word: the general route from there
    ASSERT_EQ(h->steps, 6u);
    using K = block_plan::StepKind;
    const K kinds[] = {block_plan::STEP_ASSIGN, block_plan::STEP_VALUE, block_plan::STEP_OPERATOR,
                       block_plan::STEP_LITERAL, block_plan::STEP_CALL, block_plan::STEP_VALUE};
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(block_plan::steps_of(plan)[i].kind, kinds[i]) << i;
        EXPECT_EQ(block_plan::steps_of(plan)[i].at, i);
    }
    EXPECT_EQ(block_plan::steps_of(plan)[4].arity, 1u);

    struct Case {
        const char* change;
        uint32_t step;   // the step whose word it concerns
        bool holds;
    };
    const Case cases[] = {
        {"s: 41", 1, true},           // another integer: the same kind
        {"s: 1.5", 1, false},         // a float where an integer was planned
        {"s: func [] [1]", 5, false}, // an integer redefined as a function
        {"f: func [a] [a]", 4, false},  // another function by the same name
        {"f: :f", 4, true},           // the very same function
        {"f: :append", 4, false},     // a native where a function was
    };
    for (const Case& c : cases) {
        test::eval_text("f: func [a] [a] f 1 s: 0");
        Node fresh = block_plan::make(body);
        test::eval_text(c.change);
        Cell now = test::eval_text(c.step == 4 ? ":f" : ":s");
        EXPECT_EQ(block_plan::names_as_planned(block_plan::steps_of(fresh)[c.step], &now), c.holds) << c.change;
        // Rebinding a word changes nothing in the block: its stamp holds.
        EXPECT_EQ(block_plan::current(body), fresh) << c.change;
    }
}

// Only values the walk takes as they are become literal steps: a callable
// standing in the block itself (put there by reduce or compose) is called
// where the walk meets it, and an issue before a block is checked, so the
// plan hands the general route the block from there.
TEST_F(BlockPlanTest, ValuesTheWalkDoesNotTakeAsTheyAreEndThePlan) {
    struct Case {
        const char* block;
        uint32_t general_from;
    };
    const Case cases[] = {
        {"[1 \"s\" [x] 2.5 none]", 5},  // literals only (none is a word naming a plain value)
        {"reduce [1 :negate 5]", 1},     // a native's value
        {"reduce [1 func [a] [a] 5]", 1},  // a function's value
        {"reduce [1 get '+ 5]", 1},      // an op!'s value
        {"compose [1 (:append) [] 5]", 1},
        {"[1 #a [2]]", 1},               // an issue
        {"[1 a/b]", 1},                  // a path
        {"[1 (2)]", 1},                  // a paren
        {"[1 :s 'a]", 1},                // a get-word
    };
    for (const Case& c : cases) {
        test::eval_text("s: 0");
        Node b = node_of(c.block);
        Node plan = block_plan::make(b);
        EXPECT_EQ(block_plan::header_of(plan)->general_from, c.general_from) << c.block;
        for (uint32_t i = 0; i < block_plan::header_of(plan)->steps; ++i)
            EXPECT_NE(block_plan::steps_of(plan)[i].kind, block_plan::STEP_CALL) << c.block;
    }
}

// A plan lives while its block does, moves with the collector's moves, and
// is freed with its block.
TEST_F(BlockPlanTest, APlanIsCollectorMemoryOfItsBlock) {
    test::eval_text("keep: [n: n + 1] n: 0");
    Node kept = node_of("keep");
    Node plan = block_plan::make(kept);
    Node dropped = node_of("gone: [n: 2]");
    Node dropped_plan = block_plan::make(dropped);
    test::eval_text("gone: none");
    uint64_t before = block_plan::bytes_held();
    test::collect_moving();
    EXPECT_EQ(block_plan::current(kept), plan);
    EXPECT_EQ(block_plan::header_of(plan)->cells, 4u);
    EXPECT_EQ(block_plan::steps_of(plan)[2].kind, block_plan::STEP_OPERATOR);
    EXPECT_FALSE(memory::node_in_use(dropped));
    EXPECT_FALSE(memory::node_in_use(dropped_plan));
    EXPECT_TRUE(memory::node_in_use(plan));
    EXPECT_LT(block_plan::bytes_held(), before);
    // Planned again after a change, the block has one plan; the old one goes.
    test::eval_text("append keep 'n");
    Node again = block_plan::make(kept);
    EXPECT_NE(again, plan);
    test::collect_moving();
    EXPECT_FALSE(memory::node_in_use(plan));
    EXPECT_EQ(block_plan::current(kept), again);
    EXPECT_EQ(block_plan::header_of(again)->cells, 5u);
}

// A plan compares a callable or an op! it named with what the word names at
// a run, whole: once that value has died, a new one given its nodes would
// pass for it. So a collection that frees such a value stops the plan being
// followed, and one that keeps it keeps the plan.
TEST_F(BlockPlanTest, APlanWhoseNamedValueDiedIsNoLongerFollowed) {
    whole_function_plans_aside();
    struct Case {
        const char* setup;  // defines the value and plans `body`
        const char* kill;   // the word no longer names it
        bool kept_elsewhere;
    };
    const char* op = "p: make op! make action! reduce [copy [a b] reflect :add 'body] s: 0 body: [s: s p 1] ";
    const char* control =
        "e: make native! reduce [copy reflect :either 'spec reflect :either 'body] "
        "f: func [n] [e n < 2 [1] [2]] f 1 f 5 f 9 body: reflect :f 'body ";
    const char* step = "g: func [a] [a] body: [g 1] ";
    // Either's branch of calls: its calls and operators are the walk's,
    // no value the plan names, so that their death leaves it followed.
    const char* calls =
        "adds: [make op! make action! reduce [copy [a b] reflect :add 'body]] p: do adds q: do adds "
        "h1: func [n] [n] h2: func [n] [n] h1 1 h2 1 "
        "f: func [n] [either n < 2 [n] [(h1 n p 1) q h2 n - 2]] f 1 f 5 f 9 body: reflect :f 'body ";
    // A routine's call: the function's context, which the call compares
    // (no word of the body keeps it).
    const char* routine =
        "o: make object! [buffer: copy []] f: func [] bind [keep-value [buffer] [1]] o f f body: reflect :f 'body ";
    const std::vector<Case> cases = {
        {op, "p: none", false},                       // an operator of the records
        {op, "keep: :p p: none", true},
        {control, "e: none", false},                   // a body's control
        {control, "keep: :e e: none", true},
        {step, "g: func [a b] [a]", false},            // a step's call
        {step, "keep: :g g: func [a b] [a]", true},
        {calls, "h1: none", true},
        {calls, "h2: none", true},
        {calls, "keep: :h2 h2: none", true},
        {calls, "p: none", true},
        {calls, "q: none", true},
        {calls, "keep: :q q: none", true},
        {routine, "f: none", false},
        {routine, "keep: :f f: none", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setup) + c.kill);
        test::eval_text("keep: none");
        test::eval_text(c.setup);
        Node body = node_of("body");
        Node plan = block_plan::current(body);
        if (!plan) plan = block_plan::make(body);
        // (The control is planned by the function's own runs.)
        ASSERT_TRUE(c.setup != control || block_plan::control_of(plan));
        ASSERT_TRUE(c.setup != calls || block_plan::control_of(plan));
        ASSERT_TRUE(c.setup != routine || block_plan::routine_call_of(plan));
        test::eval_text(c.kill);
        test::collect_moving();
        EXPECT_EQ(block_plan::current(body), c.kept_elsewhere ? plan : 0u);
        EXPECT_TRUE(memory::node_in_use(plan));
    }
}

// A run follows the block's leading assignments whose value is a chain of
// numbers combined in place, up to the first it cannot be sure of: with
// its operator words, and the words that end a chain, as guards. A chain's
// last right operand may be an intrinsic's call on two global words, and a
// plain call of poke on two global words, or of append on one, whose value
// is such a chain is a record too (append's value may also be a string
// literal alone): each calling record counted, its intrinsics' words guarded.
// An operator after a call's last argument would take that argument, and
// any other argument is the walk's. A call of a function whose body may be
// planned whole is an operand as an intrinsic's is.
TEST_F(BlockPlanTest, RecordsTakeTheLeadingAssignmentsOfNumberChains) {
    struct Case {
        const char* block;
        uint32_t assignments;
        uint32_t guards;
        uint32_t parens;
        uint32_t calls = 0;
    };
    const Case cases[] = {
        {"[s: s + 3 i: i + 1]", 2, 1, 0},
        {"[s: s + (1.0 / (i * i)) i: i + 1]", 2, 3, 2},
        {"[s: s - 2 * k print s i: i + 1]", 1, 3, 0},   // `print` ends the chain: it must stay no op!
        {"[s: s + 3 if s > 9 [s: 0] i: i + 1]", 3, 3, 0, 1},  // + if >
        {"[if 0 = (i // 10) [s: 0]]", 1, 3, 1, 1},     // if = //
        {"[unless i * 2 < (k - 1) [s: 0] i: i + 1]", 2, 5, 1, 1},
        {"[if s > 9 [s: 0] print s]", 1, 3, 0, 1},     // `print` must stay no op!
        {"[if s > 9 [s: 0] + 1]", 0, 0, 0},            // the branch's value is an operand
        {"[if s > 9 + 1 [s: 0]]", 0, 0, 0},            // (s > 9) + 1
        {"[if s [s: 0]]", 0, 0, 0},                    // no comparison
        {"[if s + 1 [s: 0]]", 0, 0, 0},
        {"[if s > 9 s]", 0, 0, 0},                     // the branch no literal block
        {"[if s > pick counts i [s: 0]]", 0, 0, 0},    // an intrinsic's call is the walk's here
        {"[if s > f 2 [s: 0]]", 0, 0, 0},
        {"[either s > 9 [s: 0] [s: 1]]", 0, 0, 0},
        {"[t: i < 3]", 0, 0, 0},                        // a comparison gives no number
        {"[s: 5 i: i + 1]", 0, 0, 0},                   // a lone value is the walk's
        // A call of a function whose body may be planned whole, in a paren
        // of its own or last, its arguments integers (pure_chain.h).
        {"[s: s + f 2]", 1, 2, 0, 1},
        {"[s: s + (f i) + 1]", 1, 2, 1, 1},
        {"[s: s + f 2 + 1]", 0, 0, 0},                  // f (2 + 1)
        {"[s: s + (f 2 3)]", 0, 0, 0},                  // a paren of more than the call
        {"[s: s + (f k)]", 0, 0, 0},                    // a float argument
        {"[s: s plus 1]", 0, 0, 0},                     // an operator made from a function
        {"[s: s + o/x]", 0, 0, 0},
        {"[o/x: s + 1]", 0, 0, 0},
        {"[print: s + 1]", 0, 0, 0},                    // a word naming a native is never set
        {"[s: s + (i: 2)]", 0, 0, 0},
        {"[s: s + 1 s]", 1, 2, 0},
        {"[k: 1 + to integer! c poke counts k 1 + pick counts k]", 2, 4, 0, 2},  // + to poke pick
        {"[k: 1 + pick counts k]", 1, 2, 0, 1},
        {"[k: 1 + pick counts k i: i + 1]", 2, 2, 0, 1},
        {"[poke counts k k + 1 i: i + 1]", 2, 2, 0, 1},
        {"[k: 1 + (2 * pick counts k)]", 1, 3, 1, 1},
        {"[k: 1 + pick counts k + 1]", 0, 0, 0},      // pick counts (k + 1)
        {"[k: pick counts k + 1]", 0, 0, 0},
        {"[k: 1 + pick counts 2]", 0, 0, 0},          // a literal argument
        {"[k: 1 + pick counts o/x]", 0, 0, 0},
        {"[poke counts k 5]", 0, 0, 0},               // a lone value is the walk's
        {"[poke counts 1 k + 1]", 0, 0, 0},
        {"[poke counts k]", 0, 0, 0},
        {"[k: 1 + poke counts k]", 0, 0, 0},          // poke takes three arguments
        {"[k: 1 + f counts]", 0, 0, 0},
        {"[poke counts i i + 1]", 1, 2, 0, 1},       // poke +
        {"[append counts i + k]", 1, 2, 0, 1},       // append +
        {"[append counts 1 + pick counts i]", 1, 3, 0, 1},
        {"[append t \"ab\"]", 1, 1, 0, 1},           // a text may stand alone
        {"[append t \"ab\" i: i + 1]", 2, 2, 0, 1},
        {"[append t \"ab\" print t]", 1, 2, 0, 1},   // `print` must stay no op!
        {"[append t \"ab\" = t]", 0, 0, 0},           // the text is an operand
        {"[append t \"ab\" o/x]", 0, 0, 0},
        {"[append counts 5]", 0, 0, 0},              // any other lone value is the walk's
        {"[append counts [5]]", 0, 0, 0},
        {"[append counts]", 0, 0, 0},
        {"[append 1 + 2 3]", 0, 0, 0},
        {"[append o/x i + 1]", 0, 0, 0},
        {"[k: 1 + append counts 1]", 0, 0, 0},        // append is no operand
    };
    // (A callable's call kind, which tells an intrinsic, is set by its first call.)
    test::eval_text("s: 0 i: 1 k: 2.5 f: func [a] [a] plus: make op! func [a b] [a] o: make object! [x: 1] "
                    "c: #\"a\" counts: [1 2 3] t: copy \"\" pick counts 1 to integer! c poke counts 1 1 "
                    "append t 1");
    for (const Case& c : cases) {
        Node b = node_of(c.block);
        const block_plan::Records* r = block_plan::records_of(block_plan::make(b));
        EXPECT_EQ(r->assignments, c.assignments) << c.block;
        EXPECT_EQ(r->guards, c.assignments ? c.guards : 0u) << c.block;
        EXPECT_EQ(r->parens, c.parens) << c.block;
        EXPECT_EQ(r->calls, c.calls) << c.block;
    }
    // The steps read after the records are as before.
    Node b = node_of("[s: s + 3 i: i + 1]");
    Node plan = block_plan::make(b);
    EXPECT_EQ(block_plan::header_of(plan)->steps, 8u);
    EXPECT_EQ(block_plan::steps_of(plan)[2].kind, block_plan::STEP_OPERATOR);
}

// A function's body made of one if, unless or either comparing two integer
// operands is planned by its runs, with its control; a body of any other
// shape (an either over one word or over a type test among them: a
// whole-function plan or the walk takes those) gets no plan and is marked
// so, and one that keeps changing is planned again a few times only.
TEST_F(BlockPlanTest, FunctionBodiesOfOneControlArePlannedByTheirRuns) {
    whole_function_plans_aside();
    struct Case {
        const char* body;
        uint32_t branches;  // 0: no control planned
        bool local;         // an operand is the function's own word
    };
    const std::vector<Case> cases = {
        {"either n < 2 [n] [0]", 2, true},      {"either 1 < limit [1] [2]", 2, false},
        {"either n [n + 1] [2]", 0, false},     {"either n [1] []", 0, false},
        {"if n > 3 [n]", 1, true},              {"unless n = 0 [n]", 1, true},
        {"either n + 1 < 2 [n] [0]", 0, false}, {"either n [1] [2]", 0, false},
        {"if n [n]", 0, false},                 {"unless n [0]", 0, false},
        {"either limit [1] [2]", 0, false},     {"either 'n [1] [2]", 0, false},
        {"either n [1] other", 0, false},       {"either n [1] [2] 3", 0, false},
        {"if (n) [n]", 0, false},               {"reduce n [1] [2]", 0, false},
        {"either n and 2 [1] [2]", 0, false},   {"reduce n < 2 [1] [2]", 0, false},
        {"either n < o/x [1] [2]", 0, false},   {"either n < 2 [1] other", 0, false},
        {"n: n + 1 if n > 3 [n]", 0, false},
        {"either none? pick other n [n] [0]", 0, false},
        {"either integer? pick other 1 [n] [0]", 0, false},
        {"either none? pick other n [1] other", 0, false},
        {"if none? pick other n [1] [2]", 0, false},
        {"either series? pick other n [1] [2]", 0, false},
        {"either none? pick other o/x [1] [2]", 0, false},
        {"either none? n + 1 [1] [2]", 0, false},
        {"either none? first other [1] [2] 3", 0, false},
    };
    for (const Case& c : cases) {
        test::eval_text("limit: 5 o: make object! [x: 1] other: [2]");
        test::eval_text((std::string("f: func [n] [") + c.body + "] f 1 f 5 f 9").c_str());
        Node body = node_of("reflect :f 'body");
        Node plan = block_plan::current(body);
        SCOPED_TRACE(c.body);
        if (!c.branches) {
            EXPECT_EQ(plan, 0u);
            EXPECT_NE(series::buffer_of(body)->flags & SERIES_UNPLANNED, 0u);
            continue;
        }
        ASSERT_NE(plan, 0u);
        const block_plan::Control* control = block_plan::control_of(plan);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->branches, c.branches);
        EXPECT_EQ(control->ctx != 0, c.local);
    }
    // A body changed by each of its calls is planned again MAX_REPLANS
    // times, then left to the general way.
    EXPECT_EQ(run("g: func [n] [either n < 2 [poke reflect :g 'body 4 (pick reflect :g 'body 4) + 1 n] [0]]"), "");
    EXPECT_EQ(run("r: copy [] loop 10 [append r g 1] if r <> [1 1 1 1 1 1 1 1 1 1] [do make error! {lost}]"), "");
    Node body = node_of("reflect :g 'body");
    ASSERT_NE(block_plan::plan_of[body], 0u);
    EXPECT_EQ(block_plan::header_of(block_plan::plan_of[body])->replans, block_plan::MAX_REPLANS);
    EXPECT_EQ(run("if (pick reflect :g 'body 4) <> 12 [do make error! {lost}]"), "");
}

// A function's body of one call of a routine with a frame way (keep-value)
// whose arguments are literal blocks, the first of words read where they
// lie, is planned by the function's second call, with each word's place;
// any other shape, or a routine with no frame way, is not. The function
// is flagged for it when made, by the shape alone.
TEST_F(BlockPlanTest, FunctionBodiesOfOneRoutineCallArePlannedByTheirCalls) {
    struct Case {
        const char* body;
        bool planned;
        std::vector<uint32_t> from;  // where each word is read (RoutineWord)
        bool flagged = planned;      // (the words are read when planned)
    };
    const std::vector<Case> cases = {
        {"keep-value [v only buffer append either] [:v]", true, {0, 0, 2, 1, 1}},
        {"kv [v loc buffer v] [:v]", true, {0, 0, 2, 0}},
        {"keep-value [v only self] [:v]", true, {0, 0, 2}},
        {"keep-value [] [:v]", true, {}},
        {"keep-value [v only buffer append either x x x x] [:v]", false, {}},
        {"keep-value [v only buffer append either] [:v] 1", false, {}},
        {"keep-value [v only buffer append either] quote [:v]", false, {}},
        {"keep-value [v 1 buffer] [:v]", false, {}, true},
        {"keep-value [v 'only] [:v]", false, {}, true},
        {"keep-value [v only buffer append either] ([:v])", false, {}},
        {"pad-text [v only buffer append either] [:v]", false, {}},
        {"buffer [v] [:v]", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        test::eval_text("kv: :keep-value o: make object! [buffer: copy []]");
        EXPECT_EQ(run(std::string("f: func [v /only /local loc] bind [") + c.body + "] o  f 1 f 2"), "");
        Cell f = test::eval_text(":f");
        Node body = node_of("reflect :f 'body");
        Node plan = block_plan::current(body);
        const block_plan::RoutineCall* call = plan ? block_plan::routine_call_of(plan) : nullptr;
        EXPECT_EQ((f.header & interpreter::FUNCTION_ROUTINE_BIT) != 0, c.flagged);
        ASSERT_EQ(call != nullptr, c.planned);
        if (!call) continue;
        ASSERT_EQ(call->count, c.from.size());
        for (uint32_t i = 0; i < call->count; ++i) EXPECT_EQ(call->word[i].from, c.from[i]) << i;
        // Each slot read lies below the end its place is checked against
        // at a call (a frame's when planned); `self`'s lies past any place.
        auto end_of = [call](block_plan::RoutineWord w) {
            return w.from == 0 ? call->frame_end * sizeof(Cell)
                               : w.from == 1 ? call->global_end : call->context_end[w.from - 2];
        };
        EXPECT_LE(uint64_t{call->routine.offset} + sizeof(Cell), end_of(call->routine));
        for (uint32_t i = 0; i < call->count; ++i)
            EXPECT_LE(uint64_t{call->word[i].offset} + sizeof(Cell), end_of(call->word[i])) << i;
        EXPECT_EQ(std::string(c.body).find("self") != std::string::npos, call->contexts_count && call->context_end[0] > UINT32_MAX);
        EXPECT_TRUE(block_plan::stamp_holds(call->words));
    }
    // A write to the body or to its block of words clears a stamp the call
    // checks; the next call plans the body again while its shape holds.
    // A function called once has no plan.
    test::eval_text("f: func [v /only] bind [keep-value [v only buffer append either] [:v]] o  f 0");
    EXPECT_EQ(block_plan::current(node_of("reflect :f 'body")), 0u);
    test::eval_text("f: func [v /only] bind [keep-value [v only buffer append either] [:v]] o  f 0 f 1");
    Node body = node_of("reflect :f 'body");
    Node words = node_of("second reflect :f 'body");
    ASSERT_NE(block_plan::current(body), 0u);
    EXPECT_EQ(run("poke second reflect :f 'body 5 'either"), "");
    EXPECT_FALSE(block_plan::stamp_holds(words));
    EXPECT_EQ(run("append reflect :f 'body 1 f 2"), "");
    EXPECT_EQ(block_plan::current(body), 0u);
    EXPECT_EQ(run("remove back tail reflect :f 'body f 3"), "");
    EXPECT_NE(block_plan::current(body), 0u);
    EXPECT_TRUE(block_plan::stamp_holds(words));
    EXPECT_EQ(run("if o/buffer <> [0 0 1 2 3] [do make error! {lost}]"), "");
}

}  // namespace
}  // namespace zel
