// Routines: systems code registered by name, called like functions.
#include <cstring>
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/function.h"
#include "runtime/datatypes/word.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/lexer/lexer.h"
#include "tests/runtime/test_support.h"

namespace zel {
namespace {

// Takes one C++ function through its whole life as a routine: registered by name, paired with a
// spec block, set to a word and then called from source text. The same word is then called with a
// wrongly typed argument, and a routine is asked for under a name with no body, to see each error
// raised.
class RoutineTest : public test::RuntimeTest {
protected:
    static Cell eval(const char* text) { return test::eval_text(text); }
};

void sum_body(Cell* args, int count) {
    ASSERT_EQ(count, 2);
    // The result replaces the first argument cell. Both integers are read before the write, so 40
    // and 2 leave 42 there.
    set_integer(args, cell::get_int(args) + cell::get_int(args + 1));
}

TEST_F(RoutineTest, RegisteredBodiesRunOnTheirArguments) {
    // The body must be registered before push_new asks for it by name, as an unknown name raises
    // invalid-arg.
    routine::register_body("test-sum", sum_body);
    Cell spec = eval("[a [integer!] b [integer!]]");
    Cell* r = routine::push_new(&spec, "test-sum");
    EXPECT_EQ(cell::type(r), uint32_t{TYPE_ROUTINE});
    EXPECT_EQ(routine::get_arity(r), 2u);
    Cell w;
    word::load("test-sum", &w);
    word::set(&w, r);
    Cell result = eval("test-sum 40 2");
    EXPECT_EQ(cell::type(&result), uint32_t{TYPE_INTEGER});
    EXPECT_EQ(cell::get_int(&result), 42);
    // The spec's types are checked like a function's.
    EXPECT_EQ(test::raised_id([&] { eval("test-sum 1 \"x\""); }), "expect-arg");
    Cell bad_spec = eval("[a]");
    EXPECT_EQ(test::raised_id([&] { routine::push_new(&bad_spec, "no-such-body"); }), "invalid-arg");
}

}  // namespace
}  // namespace zel
