// system/state/interpreted? tells code the boot library made from the
// user's: a function made while the library runs answers false, whatever
// natives lie between it and the question; a user function answers true,
// also when a boot function calls it.
#include "runtime/datatypes/function.h"
#include "tests/runtime/test_support.h"

namespace zel {
namespace {

class Interpreted : public test::RuntimeTest {};

bool answer(const char* text) {
    Cell v = test::eval_text(text);
    EXPECT_EQ(cell::type(&v), static_cast<uint32_t>(TYPE_LOGIC)) << text;
    return v.w1 != 0;
}

TEST_F(Interpreted, BootFunctionsAnswerFalseUserCodeTrue) {
    function::making_boot = true;
    test::eval_text(
        "boot-asks: func [] [system/state/interpreted?]"
        " boot-loops: func [] [loop 1 [if true [system/state/interpreted?]]]"
        " boot-calls: func [f] [f]");
    function::making_boot = false;
    test::eval_text("user-asks: func [] [system/state/interpreted?]");
    EXPECT_FALSE(answer("boot-asks"));
    EXPECT_FALSE(answer("boot-loops"));
    EXPECT_TRUE(answer("user-asks"));
    EXPECT_TRUE(answer("boot-calls :user-asks"));
    EXPECT_TRUE(answer("system/state/interpreted?"));
}

}  // namespace
}  // namespace zel
