// The engine's stacks are cut back to where a call found them on every way
// out, and a nested parse works above an outer one's entries.
#include <cstring>
#include "runtime/actions.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/lexer/lexer.h"
#include "runtime/parse/machine.h"
#include "runtime/parse/parse.h"
#include "tests/runtime/test_support.h"

namespace zel {
namespace {

class ParseEngineTest : public test::RuntimeTest {
protected:
    static Cell eval(const char* text) { return test::eval_text(text); }
    static void expect_clean() {
        EXPECT_EQ(parse::rule_stack.size(), 0u);
        EXPECT_EQ(parse::input_stack.size(), 0u);
        EXPECT_EQ(parse::machines, nullptr);
    }
};

TEST_F(ParseEngineTest, ErrorsLeaveTheStacksEmpty) {
    const char* cases[][2] = {
        {"parse \"abc\" [skip [skip [insert (1 / 0)]]]", "zero-divide"},
        {"parse \"abc\" [skip [skip [change skip (1 / 0)]]]", "zero-divide"},
        {"parse [[[1]]] [into [into [some [integer! (1 / 0)]]]]", "zero-divide"},
        {"parse \"abc\" [collect [keep skip collect [keep (1 / 0)]]]", "zero-divide"},
        {"parse \"abc\" [some [\"a\" (parse \"x\" [[[\"x\" (1 / 0)]]])]]", "zero-divide"},
        {"parse/trace \"abc\" [[[skip]]] func [e m r i s] [if e = 'match [1 / 0] true]", "zero-divide"},
        {"parse \"abc\" [[[[[[[\"a\" zz]]]]]]]", "parse-rule"},
        {"r: [opt r] parse \"abc\" [r]", "parse-stack"},
        // Raised by the insert and change actions themselves.
        {"parse #{0000} [skip [collect [keep skip [insert 300 skip]]]]", "invalid-arg"},
        {"parse #{0000} [some [skip change skip 300]]", "invalid-arg"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(test::raised_id([&] { eval(c[0]); }), c[1]) << c[0];
        expect_clean();
    }
}

TEST_F(ParseEngineTest, StopsAndThrowsLeaveTheStacksEmpty) {
    Cell r = eval("parse/trace \"abc\" [some [skip]] func [e m r i s] [e <> 'iterate]");
    EXPECT_EQ(cell::type(&r), uint32_t{TYPE_LOGIC});
    expect_clean();
    r = eval("catch [parse \"abc\" [[[skip (throw 7)]]]]");
    EXPECT_EQ(cell::get_int(&r), 7);
    expect_clean();
}

TEST_F(ParseEngineTest, NestedParseWorksAboveTheOuterEntries) {
    // The inner call sees its own entries only and leaves the outer ones.
    Cell r = eval(
        "depths: copy [] "
        "spy: func [e m r i s] [if e = 'fetch [append depths length? s] true] "
        "parse \"ab\" [[[\"a\" (parse/trace \"x\" [\"x\"] :spy)]] \"b\"] "
        "depths");
    Cell expected = eval("[3]");
    EXPECT_TRUE(actions::compare(&r, &expected, COMP_EQUAL));
    expect_clean();
}

}  // namespace
}  // namespace zel
