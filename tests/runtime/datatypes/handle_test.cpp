// handle!: form, mold with and without /all, and comparison by value alone.
#include "runtime/datatypes/handle.h"
#include "runtime/actions.h"
#include "tests/runtime/datatypes/block_test_support.h"

namespace zel::test {
namespace {

class HandleType : public RuntimeTest {};

// The value is stored as its raw 32 bits, in the slot after the class, so -1 goes in as FFFFFFFF.
Cell handle_of(int32_t v, uint32_t cls) {
    Cell c;
    cell::set(&c, TYPE_HANDLE, cls, static_cast<uint32_t>(v), 0xFFFFFFFFu);
    return c;
}

std::string formed(Cell v) {
    Cell out;
    emit::make_buffer(&out, 16);
    actions::form(&v, &out, nullptr, NO_LIMIT);
    return blocks::text_of(out);
}

TEST_F(HandleType, FormAndMold) {
    EXPECT_EQ(formed(handle_of(255, handle::WINDOW)), "000000FFh");
    EXPECT_EQ(blocks::mold(handle_of(255, handle::WINDOW), false, true), "#[handle! 000000FFh window]");
    EXPECT_EQ(blocks::mold(handle_of(255, handle::WINDOW)), "handle!");
    // The digits show the unsigned bit pattern, so -1 gives FFFFFFFFh, and a handle of NULL_CLASS
    // has no class word after them.
    EXPECT_EQ(blocks::mold(handle_of(-1, handle::NULL_CLASS), false, true), "#[handle! FFFFFFFFh]");
    EXPECT_EQ(blocks::mold(handle_of(7, handle::RICH_TEXT), false, true), "#[handle! 00000007h rich-text]");
}

TEST_F(HandleType, ComparedByValueNotClass) {
    Cell a = handle_of(5, handle::FD), b = handle_of(5, handle::FONT), c = handle_of(-3, handle::FD);
    EXPECT_TRUE(actions::compare(&a, &b, COMP_EQUAL));
    // -3 sorts below 5 only in a signed comparison; read as unsigned it would be 4294967293.
    EXPECT_TRUE(actions::compare(&c, &a, COMP_LESSER));
    Cell i;
    set_integer(&i, 5);
    // The class is ignored but the datatype is not: an integer 5 does not equal a handle 5.
    EXPECT_FALSE(actions::compare(&a, &i, COMP_EQUAL));
    Cell* pushed = handle::push(9);
    EXPECT_EQ(handle::value(pushed), 9);
    // Pushed without a class, a handle gets class 0.
    EXPECT_EQ(handle::class_of(pushed), 0u);
}

}  // namespace
}  // namespace zel::test
