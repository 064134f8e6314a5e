// Cell helpers and the datatype registry.
#include <cmath>
#include <cstring>
#include <limits>
#include "runtime/cells.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/native.h"
#include "runtime/datatypes/word.h"
#include "runtime/datatype.h"
#include "runtime/memory/memory.h"
#include "tests/runtime/test_support.h"

namespace zel {
namespace {

// Builds cells by hand and checks the code that reads them back: header flags, float payloads,
// type sets, integer conversion, context values, indentation and buffer filling. Expected errors
// run inside a lambda given to test::raised_id, which answers the id to compare. The registry
// tests write to one shared table and reuse ids 55 and 56, so each registers both again, parent
// first, before it looks at them. Sanitized builds add a death test for accessors applied to the
// wrong type.
class CellsTest : public test::RuntimeTest {};

TEST_F(CellsTest, TypeAndFlags) {
    Cell c;
    set_integer(&c, 5);
    c.header |= FLAG_NEW_LINE;
    // The type and the new-line flag share the header word, so changing the type must leave the
    // flag set.
    cell::set_type(&c, TYPE_CHAR);
    EXPECT_EQ(cell::type(&c), uint32_t{TYPE_CHAR});
    EXPECT_TRUE(cell::new_line(&c));
    cell::clear_new_line(&c);
    EXPECT_FALSE(cell::new_line(&c));
    // Source and destination may be the same cell; the answer is the destination.
    EXPECT_EQ(copy_cell(&c, &c), &c);
    EXPECT_TRUE(is_null_cell(&null_cell));
}

TEST_F(CellsTest, FloatPayloadRoundTrips) {
    // The list holds values an inexact store would change: negative zero, the smallest denormal,
    // infinity and a magnitude near the top of the range.
    for (double d : {0.0, -0.0, 1.5, -1e308, std::numeric_limits<double>::denorm_min(),
                     std::numeric_limits<double>::infinity()}) {
        Cell c;
        set_float(&c, d);
        // The payload is the raw eight bytes from w2 on. Comparing bytes matters because 0.0 ==
        // -0.0 would hide a lost sign.
        EXPECT_EQ(std::memcmp(&d, &c.w2, 8), 0);
        double back = cell::get_float(&c);
        EXPECT_EQ(std::memcmp(&d, &back, 8), 0);
    }
    Cell n;
    // NaN stays out of the loop because only its being NaN is required here, not its exact bits.
    set_float(&n, std::nan(""));
    EXPECT_TRUE(std::isnan(cell::get_float(&n)));
}

TEST_F(CellsTest, TypesetMembershipUsesBytesFromWordOne) {
    Cell ts{TYPE_TYPESET, 0, 0, 0};
    auto* bytes = reinterpret_cast<uint8_t*>(&ts.w1);
    // Type id t lives in byte t >> 3 under mask 0x80 >> (t & 7), so the highest bit of byte 0 is
    // id 0.
    bytes[0] = 0x80;
    EXPECT_TRUE(typeset::contains(&ts, 0));
    // Twelve bytes follow the header, which gives 96 ids; all but id 0 must read as absent.
    for (uint32_t t = 1; t < 96; ++t) EXPECT_FALSE(typeset::contains(&ts, t));
    bytes[0] = 0;
    // 9 >> 3 is byte 1 and 0x80 >> (9 & 7) is 0x40. Id 8 is the neighbouring bit 0x80 and must
    // stay out.
    bytes[1] = 0x40;  // type id 9
    EXPECT_TRUE(typeset::contains(&ts, 9));
    EXPECT_FALSE(typeset::contains(&ts, 8));
}

TEST_F(CellsTest, CheckArgRaisesExpectArg) {
    Cell ts{TYPE_TYPESET, 0, 0, 0};
    // Integer is type 11, so this sets byte 1 with mask 0x80 >> 3, which is 0x10.
    reinterpret_cast<uint8_t*>(&ts.w1)[TYPE_INTEGER >> 3] |= 0x80 >> (TYPE_INTEGER & 7);
    Cell i, s{TYPE_STRING, 0, 0, 0}, u;
    set_integer(&i, 3);
    set_unset(&u);
    // An accepted argument comes back as the same pointer, so the check can wrap the argument
    // where it is used.
    EXPECT_EQ(typeset::check_arg(&ts, 1, &i), &i);
    EXPECT_EQ(test::raised_id([&] { typeset::check_arg(&ts, 1, &s); }), "expect-arg");
    Cell off{TYPE_REFINEMENT, 0, 0, 0};
    EXPECT_EQ(typeset::check_optional(&off, &ts, 1, &s), &s);  // refinement not used: no check
    EXPECT_EQ(test::raised_id([&] { typeset::check_set(1, &u); }), "expect-arg");
}

TEST_F(CellsTest, NumberToInteger) {
    // Fractions are cut toward zero, so -2.7 gives -2. Both int32 limits pass and the next whole
    // number beyond either one raises, as do NaN and infinity. In rows that raise, the out field
    // is not read.
    struct {
        double in;
        int32_t out;
        bool raises;
    } cases[] = {
        {2147483647.0, 2147483647, false}, {-2147483648.0, INT32_MIN, false}, {-2.7, -2, false},
        {2.9, 2, false},  {2147483648.0, 0, true}, {-2147483649.0, 0, true},
        {std::nan(""), 0, true}, {INFINITY, 0, true},
    };
    for (const auto& k : cases) {
        Cell c;
        set_float(&c, k.in);
        if (k.raises) {
            EXPECT_EQ(test::raised_id([&] { number::to_integer(&c); }), "out-of-range") << k.in;
        } else {
            EXPECT_EQ(number::to_integer(&c), k.out) << k.in;
        }
    }
    Cell i;
    set_integer(&i, -9);
    EXPECT_EQ(number::to_integer(&i), -9);
}

TEST_F(CellsTest, LocalValuesOfAContext) {
    // The values series holds 0, 10 and 20, and the context's first cell refers to it by node.
    // Index 2 therefore reads 20, and once that node is 0 even index 0 raises.
    Node values = series::alloc_cells(3);
    for (int i = 0; i < 3; ++i) set_integer(series::alloc_tail_cell(values), i * 10);
    Node ctx = series::alloc_cells(2);
    cell::set(series::alloc_tail_cell(ctx), TYPE_CONTEXT, 0, values);
    EXPECT_EQ(cell::get_int(context::local(ctx, 2)), 20);
    context::set_values(series::buffer_of(ctx)->head_cell(), 0);  // a function that is not running
    EXPECT_EQ(test::raised_id([&] { context::local(ctx, 0); }), "not-defined");
}

TEST_F(CellsTest, MoldIndentAppendsSpacesInTheUnit) {
    for (uint32_t unit : {1u, 2u, 4u}) {
        Cell s;
        set_series(&s, TYPE_STRING, series::alloc_text(4, unit));
        // Two levels of four spaces make eight characters, and the remaining budget falls from 100
        // to 92. The length below is 8 for all three unit sizes, so it counts characters, not
        // bytes.
        EXPECT_EQ(mold::indent(&s, 2, 100), 92);
        SeriesBuffer* b = series::buffer_of(&s);
        ASSERT_EQ(b->length(), 8u);
        for (uint32_t i = 0; i < 8; ++i) {
            uint32_t ch = 0;
            // Copying unit bytes into a zeroed ch reads one character of any width; this relies on
            // a little-endian machine.
            std::memcpy(&ch, b->head_ptr() + i * unit, unit);
            EXPECT_EQ(ch, uint32_t{' '});
        }
    }
}

TEST_F(CellsTest, BufferRepeat) {
    // The counts take in 1, where nothing is left to copy, and sizes on and off a power of two, so
    // a fill that doubles its copied part is checked at its last partial step.
    for (size_t count : {1u, 2u, 3u, 7u, 8u, 33u}) {
        std::vector<uint8_t> buf(count * 3, 0);
        buf[0] = 'a';
        buf[1] = 'b';
        buf[2] = 'c';
        // The caller writes the first unit and count includes it. The answer points just past the
        // last byte written.
        EXPECT_EQ(buffer::repeat(buf.data(), count, 3), buf.data() + count * 3);
        for (size_t i = 0; i < count * 3; ++i) ASSERT_EQ(buf[i], "abc"[i % 3]) << count;
    }
}

// The registry ------------------------------------------------------------

void fake_a() {}
// These bodies stay empty because the tests compare only the addresses.
void fake_b() {}

TEST_F(CellsTest, RegistryInheritsFromTheParentAtRegistration) {
    // Even indexes of the parent row are null, so the child must inherit an empty action as null
    // and not keep the INHERIT marker.
    ActionFn parent_row[ACTION_SLOTS];
    ActionFn child_row[ACTION_SLOTS];
    for (int i = 0; i < ACTION_SLOTS; ++i) {
        parent_row[i] = i % 2 ? fake_a : nullptr;
        child_row[i] = datatype::INHERIT;
    }
    // Rows are indexed from 0 and slots are numbered from 1, so index 4 is slot 5 in the loop
    // below.
    child_row[4] = fake_b;
    datatype::register_type(55, 0, "test-parent!", datatype::NO_HOOKS, parent_row, ACTION_SLOTS);
    datatype::register_type(56, 55, "test-child!", datatype::NO_HOOKS, child_row, ACTION_SLOTS);
    for (int s = 1; s <= ACTION_SLOTS; ++s) {
        if (s == 5) EXPECT_EQ(datatype::action(56, s), fake_b);
        else EXPECT_EQ(datatype::action(56, s), datatype::action(55, s)) << s;
    }
    EXPECT_EQ(datatype::entry(56).name_len, 10u);  // "test-child" without the "!"
    EXPECT_STREQ(datatype::name_of(56), "test-child!");
}

void fake_mark(const Cell*) {}
void fake_free(Node) {}

// The collector reads each type's hooks from the table; they are the type's
// own, not its parent's.
TEST_F(CellsTest, RegistryKeepsEachTypesCollectorHooks) {
    // The row is all null, which leaves the hooks as the only thing that tells the two types
    // apart.
    const ActionFn row[ACTION_SLOTS] = {};
    datatype::register_type(55, 0, "test-owner!", {fake_mark, fake_free}, row, ACTION_SLOTS);
    datatype::register_type(56, 55, "test-plain!", datatype::NO_HOOKS, row, ACTION_SLOTS);
    EXPECT_EQ(datatype::hooks(55).mark, &fake_mark);
    EXPECT_EQ(datatype::hooks(55).free, &fake_free);
    // NO_HOOKS on the child gives the two do-nothing markers, although its parent 55 has real
    // hooks.
    EXPECT_EQ(datatype::hooks(56).mark, datatype::NO_REFERENCES);
    EXPECT_EQ(datatype::hooks(56).free, datatype::NOTHING_TO_FREE);
}

TEST_F(CellsTest, RegisteredTypesAfterStart) {
    // 55 and 56 are registered by the test above when run in order; the
    // runtime's own highest is image!.
    EXPECT_GE(datatype::highest_id(), uint32_t{TYPE_IMAGE});
    EXPECT_STREQ(datatype::name_of(TYPE_POINT2D), "point2D!");
    EXPECT_EQ(datatype::parent_of(TYPE_FILE), uint32_t{TYPE_URL});
    EXPECT_EQ(datatype::parent_of(TYPE_ERROR), uint32_t{TYPE_OBJECT});
    EXPECT_EQ(datatype::entry(TYPE_BLOCK).name_len, 5u);
}

#ifdef ZEL_SANITIZED
// In sanitized builds a payload read through another type's accessor ends
// the process, naming the accessor and the type it met; a member of the
// accessor's family passes.
TEST_F(CellsTest, AccessorsRefuseAnotherTypesPayload) {
    // A refinement is read through the word accessor and a map through the series accessor, so
    // both must pass the family check.
    Cell i, blk, refinement{TYPE_REFINEMENT, 0, 5, 1}, map{TYPE_MAP, 0, 0, 0};
    set_integer(&i, 7);
    set_series(&blk, TYPE_BLOCK, 0);
    EXPECT_EQ(word::symbol(&refinement), 5u);
    EXPECT_EQ(series::index(&map), 0u);
    // The lambdas capture nothing and so convert to plain function pointers. The messages are
    // regular expressions, which is why literal parentheses are escaped.
    const struct {
        void (*read)(const Cell*);
        const Cell* cell;
        const char* message;
    } cases[] = {
        {[](const Cell* c) { word::symbol(c); }, &i,
         "word::symbol read the payload of a cell of type 11 \\(integer!\\)"},
        {[](const Cell* c) { series::node(c); }, &i, "series::node .* type 11 "},
        {[](const Cell* c) { native::position(c); }, &blk, "native::position .* type 5 \\(block!\\)"},
        {[](const Cell* c) { context::values_of(c); }, &blk, "context::values_of .* type 5 "},
        {[](const Cell* c) { logic::get(c); }, &i, "logic::get .* type 11 "},
    };
    // EXPECT_DEATH runs the read in a child process, so the loop survives each ending and goes on
    // to the next accessor.
    for (const auto& c : cases) EXPECT_DEATH(c.read(c.cell), c.message);
}
#endif

}  // namespace
}  // namespace zel
