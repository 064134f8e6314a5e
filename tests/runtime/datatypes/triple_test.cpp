// triple!: its one behaviour is its text, the same for form and mold, with
// the extreme integers spelled out in full.
#include "runtime/datatypes/triple.h"
#include "tests/runtime/datatypes/block_test_support.h"

namespace zel::test {
namespace {

using namespace blocks;

class Triple : public RuntimeTest {};

TEST_F(Triple, FormAndMold) {
    struct Case {
        int32_t a, b, c;
        const char* text;
    };
    const Case cases[] = {
        {1, -2, 3, "make triple! [1 -2 3]"},
        {INT32_MIN, 0, INT32_MAX, "make triple! [-2147483648 0 2147483647]"},
    };
    for (const Case& c : cases) {
        Cell t;
        triple::make_in(&t, c.a, c.b, c.c);
        EXPECT_EQ(form(t), c.text);
        EXPECT_EQ(mold(t), c.text);
    }
}

}  // namespace
}  // namespace zel::test
