// Where the prompt and line fall on the screen, and what a redraw writes.
#include "console/line_layout.h"
#include <gtest/gtest.h>
#include "console/screen.h"

namespace zel::console {
namespace {

Position at(uint32_t row, uint32_t col) { return Position{row, col}; }

TEST(LineLayout, EscapeSequencesInThePromptTakeNoRoom) {
    Layout l = lay_out(U"\x1b[1;31m>>\x1b[0m ", U"ab", 2, false, 80);
    EXPECT_EQ(l.cursor, at(0, 5));
    EXPECT_EQ(l.end, at(0, 5));
}

TEST(LineLayout, WidthsOfCharacters) {
    struct Case {
        const char32_t* line;
        uint32_t end_col;
    } cases[] = {
        {U"a\tb", 6},              // a tab shows as four spaces
        {U"\u754c", 2},            // wide
        {U"\U0001F600", 2},        // emoji
        {U"\U0001F300", 2},        // a pictograph drawn wide
        {U"e\u0301", 1},           // a combining mark joins its base
        {U"a\x01", 3},             // a control character shows as ^A
        {U"\u00e9", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(lay_out(U"", c.line, 0, false, 80).end.col, c.end_col) << c.end_col;
}

TEST(LineLayout, WrapsAndMovesAWideCharacterOffTheLastCell) {
    // ">> " and 6 letters fill 9 of 10 cells: the wide character goes to row 1.
    Layout l = lay_out(U">> ", U"abcdef\u754cz", 8, false, 10);
    EXPECT_EQ(l.glyphs[9].row, 1u);
    EXPECT_EQ(l.glyphs[9].col, 0u);
    EXPECT_EQ(l.end, at(1, 3));
    EXPECT_EQ(l.cursor, at(1, 3));
    // A line that fills its row exactly puts the cursor at the next row's start.
    Layout full = lay_out(U">> ", U"abcdefg", 7, false, 10);
    EXPECT_EQ(full.end, at(0, 10));
    EXPECT_EQ(full.cursor, at(1, 0));
}

TEST(LineLayout, HiddenLinesShowStars) {
    Layout l = lay_out(U"p: ", U"\u754cx", 2, true, 80);
    EXPECT_EQ(l.glyphs.back().bytes, "*");
    EXPECT_EQ(l.end, at(0, 5));
}

TEST(Screen, RedrawsFromTheFirstChange) {
    Screen s(80);
    std::string out;
    s.render(lay_out(U">> ", U"abc", 3, false, 80), out);
    EXPECT_EQ(out, ">> abc");
    out.clear();
    s.render(lay_out(U">> ", U"abcd", 4, false, 80), out);
    EXPECT_EQ(out, "d");
    out.clear();
    s.render(lay_out(U">> ", U"abd", 2, false, 80), out);  // "c" deleted
    EXPECT_EQ(out, "\x1b[2Dd\x1b[K\x1b[D");
}

TEST(Screen, WrappedLinesUseNewRowsAndClearWhatIsLeft) {
    Screen s(10);
    std::string out;
    s.render(lay_out(U">> ", U"abcdefghij", 10, false, 10), out);
    EXPECT_EQ(out, ">> abcdefg\r\nhij");  // a full row needs no clearing
    out.clear();
    s.render(lay_out(U">> ", U"abc", 3, false, 10), out);  // shorter: the second row is cleared
    EXPECT_EQ(out, "\x1b[A\x1b[3C\x1b[K\x1b[B\r\x1b[J\x1b[A\x1b[6C");
}

}  // namespace
}  // namespace zel::console
