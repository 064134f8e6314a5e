// Case mapping of code points and text values, and display widths.
#include "runtime/text/case_folding.h"
#include "runtime/datatypes/char.h"
#include "runtime/text/unicode.h"
#include "tests/runtime/test_support.h"
#include "tests/runtime/text/unicode_test_support.h"

namespace zel {
namespace {

using test::CodePoints;
using test::code_points;

// Checks case mapping on single code points, on char cells and on text series changed in place,
// then the display widths. Texts are built with a chosen unit and head index, changed through
// casefold::change_case, where true means upper case, and read back through their series node.
// That reading starts at the head of the buffer, so characters before the cell's index are
// compared too and must stay as they were.
class CaseFoldingTest : public test::RuntimeTest {};

TEST_F(CaseFoldingTest, SingleCodePoints) {
    struct Case {
        // Each row gives the result of mapping the same code point in both directions; a result
        // equal to cp means no change. The two need not undo each other: 0x1C5 goes up to 0x1C4
        // but down to 0x1C6.
        uint32_t cp, upper, lower;
    } cases[] = {
        {'a', 'A', 'a'},
        {'A', 'A', 'a'},
        {'1', '1', '1'},
        {0xDF, 0x53, 0xDF},  // sharp s upper-cases to S
        {0xFF, 0x178, 0xFF},
        {0xB5, 0x39C, 0xB5},  // micro sign
        {0x1C5, 0x1C4, 0x1C6},  // title case Dz
        {0x10D0, 0x1C90, 0x10D0},
        {0xFF5A, 0xFF3A, 0xFF5A},
        {0x1E922, 0x1E900, 0x1E922},
        {0x1E900, 0x1E900, 0x1E922},
        {0x1E943, 0x1E921, 0x1E943},
        {0x10428, 0x10400, 0x10428},
        {0x10400, 0x10400, 0x10428},
        {0x1E944, 0x1E944, 0x1E944},  // past the last pair
        {0x103FF, 0x103FF, 0x103FF},  // before the first pair
        {0x10FFFF, 0x10FFFF, 0x10FFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(casefold::change_char(c.cp, true), c.upper) << std::hex << c.cp;
        EXPECT_EQ(casefold::change_char(c.cp, false), c.lower) << std::hex << c.cp;
    }
    // The direction comes from the character itself, and one without case, such as '-', is
    // returned unchanged.
    EXPECT_EQ(casefold::toggle_case('a'), uint32_t{'A'});
    EXPECT_EQ(casefold::toggle_case('A'), uint32_t{'a'});
    EXPECT_EQ(casefold::toggle_case('-'), uint32_t{'-'});
    EXPECT_EQ(casefold::to_upper(0xE9), 0xC9u);
}

TEST_F(CaseFoldingTest, CharValueChangesInPlace) {
    Cell c;
    cell::set(&c, TYPE_CHAR, 0, 0x1E922);
    casefold::change_case(&c, nullptr, true);
    EXPECT_EQ(char_::code_point(&c), 0x1E900u);
    casefold::change_case(&c, nullptr, false);
    EXPECT_EQ(char_::code_point(&c), 0x1E922u);
}

TEST_F(CaseFoldingTest, TextFromTheHeadWidensWhenNeeded) {
    Cell text = test::make_text({'a', 0xDF, 0xFF, 'z'}, 1, 1);
    // The index is 1, so the leading 'a' keeps its case. The upper case of 0xFF is 0x178, which
    // does not fit in one byte, so the whole buffer moves to two-byte units.
    casefold::change_case(&text, nullptr, true);
    EXPECT_EQ(series::buffer_of(&text)->unit(), 2u);
    EXPECT_EQ(code_points(series::node(&text)), (CodePoints{'a', 'S', 0x178, 'Z'}));

    Cell deseret = test::make_text({'A', 0x10400, 0xC9}, 4);
    casefold::change_case(&deseret, nullptr, false);
    EXPECT_EQ(code_points(series::node(&deseret)), (CodePoints{'a', 0x10428, 0xE9}));
}

TEST_F(CaseFoldingTest, PartLimitsTheChange) {
    Cell count;
    struct Case {
        // Counts characters from the cell's index. Zero and negative counts change nothing, and
        // 100 is cut to the four characters there are.
        int32_t part;
        CodePoints expected;
    } cases[] = {
        {2, {'A', 'B', 'c', 'd'}},
        {0, {'a', 'b', 'c', 'd'}},
        {-3, {'a', 'b', 'c', 'd'}},
        {100, {'A', 'B', 'C', 'D'}},
    };
    for (const Case& c : cases) {
        // The change is made in place, so each case needs a fresh text.
        Cell text = test::make_text({'a', 'b', 'c', 'd'}, 1);
        set_integer(&count, c.part);
        casefold::change_case(&text, &count, true);
        EXPECT_EQ(code_points(series::node(&text)), c.expected) << c.part;
    }
    // A position in the same series ends the range; before the head, nothing.
    Cell text = test::make_text({'a', 'b', 'c', 'd'}, 1, 1);
    Cell until = text;
    // The end position is exclusive: from index 1 up to 3, only 'b' and 'c' change.
    series::set_index(&until, 3);
    casefold::change_case(&text, &until, true);
    EXPECT_EQ(code_points(series::node(&text)), (CodePoints{'a', 'B', 'C', 'd'}));
    // Index 0 lies before the text's own index 1. The 'a' between them stays lower case, so the
    // range is not turned round.
    series::set_index(&until, 0);
    casefold::change_case(&text, &until, true);
    EXPECT_EQ(code_points(series::node(&text)), (CodePoints{'a', 'B', 'C', 'd'}));
}

TEST_F(CaseFoldingTest, WrongPartIsAnError) {
    Cell text = test::make_text({'a'}, 1);
    // The contents are equal, but a position is accepted only when it belongs to the same series.
    Cell other = test::make_text({'a'}, 1);  // another series
    Cell as_file = text;
    cell::set_type(&as_file, TYPE_FILE);  // same series, another type
    Cell none;
    set_none(&none);
    for (const Cell* part : {&other, &as_file, &none}) {
        EXPECT_EQ(test::raised_id([&] { casefold::change_case(&text, part, true); }), "invalid-refine-arg");
    }
    // The part is checked before anything is changed.
    EXPECT_EQ(code_points(series::node(&text)), (CodePoints{'a'}));
}

TEST_F(CaseFoldingTest, HeadPastTheTailChangesNothing) {
    // Index 7 lies past the two characters; this is no error, and the text stays as it is.
    Cell text = test::make_text({'a', 'b'}, 1, 7);
    casefold::change_case(&text, nullptr, true);
    EXPECT_EQ(code_points(series::node(&text)), (CodePoints{'a', 'b'}));
}

TEST_F(CaseFoldingTest, DisplayWidths) {
    struct Case {
        uint32_t cp;
        // The two widths differ just for some code points: 0xA1 takes one column normally and two
        // in the CJK table.
        int width, cjk;
    } cases[] = {
        {0, 0, 0},       {7, 1, 1},         {0x41, 1, 1},      {0x7F, 1, 1},     {0x9F, 1, 1},
        {0x301, 0, 0},   {0x4E00, 2, 2},    {0x1F600, 2, 2},   {0x1100, 2, 2},   {0x1160, 0, 0},
        {0x11FF, 0, 0},  {0xAD, 1, 1},      {0x200B, 1, 1},    {0x200D, 1, 1},   {0xFEFF, 1, 1},
        {0xA1, 1, 2},    {0xE000, 1, 2},    {0x10FFFD, 1, 2},  {0xE0100, 0, 0},  {0x3FFFD, 2, 2},
        {0xFF01, 2, 2},  {0x10FFFF, 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unicode::char_width(c.cp), c.width) << std::hex << c.cp;
        EXPECT_EQ(unicode::char_width_cjk(c.cp), c.cjk) << std::hex << c.cp;
    }
    // Pairs of inclusive bounds: 10 to 20, 30 alone, and 40 to 50. The length passed counts the
    // numbers, 6, not the pairs.
    const uint32_t ranges[] = {10, 20, 30, 30, 40, 50};
    for (uint32_t cp : {10u, 15u, 20u, 30u, 40u, 50u}) EXPECT_TRUE(unicode::in_ranges(cp, ranges, 6)) << cp;
    for (uint32_t cp : {0u, 9u, 21u, 29u, 31u, 39u, 51u}) EXPECT_FALSE(unicode::in_ranges(cp, ranges, 6)) << cp;
    // With a length of 0 the table is not consulted, although 10 starts its first range.
    EXPECT_FALSE(unicode::in_ranges(10, ranges, 0));
}

}  // namespace
}  // namespace zel
