// Text laid into cells: clipping, wrapping, wide characters, the colour
// sequences a string carries, and text measuring. Each case draws into a
// small buffer and compares the characters row by row.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "runtime/text/unicode.h"
#include "view/terminal/text_layout.h"

using namespace zel::view::terminal;

namespace {

// Each cell is a value-initialised ScreenCell, which rows_of shows as "." until something is drawn
// or filled there. The cast comes before the multiplication so that the product is worked out in
// size_t.
ScreenBuffer make_buffer(uint32_t w, uint32_t h) {
    ScreenBuffer buf;
    buf.width = w;
    buf.height = h;
    buf.cells.assign(static_cast<size_t>(w) * h, ScreenCell{});
    return buf;
}

// The rows as text: "." for an empty cell, "_" for a continuation cell.
std::vector<std::string> rows_of(ScreenBuffer& buf) {
    std::vector<std::string> rows;
    for (uint32_t y = 0; y < buf.height; ++y) {
        std::string row;
        for (uint32_t x = 0; x < buf.width; ++x) {
            const ScreenCell& c = buf.at(x, y);
            // The continuation flag is tested before the character, so the second half of a wide
            // character shows as "_" whatever its ch holds.
            if (c.attrs & attr::CONTINUATION) {
                row += '_';
            } else if (!c.ch) {
                row += '.';
            } else {
                uint8_t bytes[4];
                // The row holds UTF-8 bytes, not columns: 漢 adds three bytes here, and its
                // continuation cell one more.
                int n = zel::unicode::encode_utf8_bounded(c.ch, bytes, 4);
                row.append(reinterpret_cast<char*>(bytes), static_cast<size_t>(n));
            }
        }
        rows.push_back(row);
    }
    return rows;
}

// The clip is left, top, right, bottom, with right and bottom outside it: {0, 0, 3, 1} leaves
// "abc" of "abcdef". A line feed or a wrap goes back to x, not to column 0, so "abcdef" from x 1
// in a clip ending at 4 puts "def" under "abc". A wide character is drawn whole or not at all.
TEST(LayoutText, PlacesClipsAndWraps) {
    struct Case {
        const char* name;
        std::u32string text;
        int32_t x, y;
        ClipRect clip;
        uint32_t align;
        std::vector<std::string> rows;
    } cases[] = {
        {"plain", U"ab", 1, 0, {0, 0, 6, 2}, 0, {".ab...", "......"}},
        {"lines", U"ab\ncd", 0, 0, {0, 0, 6, 3}, 0, {"ab....", "cd....", "......"}},
        {"one cell wide", U"ab\ncd", 2, 0, {2, 0, 3, 3}, 0, {"..a...", "..c...", "......"}},
        {"cut at clip right", U"abcdef", 0, 0, {0, 0, 3, 1}, 0, {"abc..."}},
        {"left of clip skipped", U"abcdef", 0, 0, {2, 0, 6, 1}, 0, {"..cdef"}},
        {"wrapped", U"abcdef", 1, 0, {1, 0, 4, 3}, align::WRAP, {".abc..", ".def..", "......"}},
        {"wrap then line feed", U"abc\nd", 0, 0, {0, 0, 3, 3}, align::WRAP, {"abc...", "d.....", "......"}},
        {"above the clip counted off", U"1\n2\n3\n4", 0, -1, {0, 0, 6, 2}, 0, {"2.....", "3....."}},
        {"wrapped lines above the clip", U"abcdef", 0, -1, {0, 0, 3, 2}, align::WRAP, {"def...", "......"}},
        {"bottom of the clip", U"1\n2\n3", 0, 0, {0, 0, 6, 2}, 0, {"1.....", "2....."}},
        {"wide character", U"a漢b", 0, 0, {0, 0, 6, 1}, 0, {"a漢_b.."}},
        {"wide at the clip edge", U"ab漢", 0, 0, {0, 0, 3, 1}, 0, {"ab...."}},
        {"wide left half clipped", U"漢b", 0, 0, {1, 0, 6, 1}, 0, {"..b..."}},
        {"wide wrapped whole", U"ab漢", 0, 0, {0, 0, 3, 2}, align::WRAP, {"ab....", "漢_...."}},
        {"screen edge", U"abcdefgh", 4, 0, {0, 0, 100, 1}, 0, {"....ab"}},
        {"escape drawn without the flag", U"\x1b[31mX", 0, 0, {0, 0, 6, 1}, 0, {"\x1b[31mX"}},
    };
    for (const Case& c : cases) {
        // The number of expected rows sets the buffer's height, so a case that wants to see an
        // untouched row must list it. The width is 6, and each expected row has to account for six
        // cells.
        ScreenBuffer buf = make_buffer(6, static_cast<uint32_t>(c.rows.size()));
        layout_text(buf, c.text, c.x, c.y, c.clip, TextStyle{0, c.align});
        EXPECT_EQ(rows_of(buf), c.rows) << c.name;
    }
}

// Each sequence is judged by the cell X lands in. Code 31 gives basic(1), 39 gives basic(9) and 91
// gives basic(11). With four parameters only the last counts: 1;2;3;31 leaves X red but not bold.
TEST(LayoutText, EmbeddedSequences) {
    const uint32_t RED = colour::basic(1);
    struct Case {
        const char* name;
        std::u32string text;
        std::string row;
        uint32_t fg_of_x, attrs_of_x;
    } cases[] = {
        {"foreground", U"\x1b[31mX", "X.....", RED, 0},
        {"reset to the style's colour", U"\x1b[31;0mX", "X.....", colour::palette(21), 0},
        {"bright", U"\x1b[91mX", "X.....", colour::basic(11), 0},
        {"default colour code", U"\x1b[39mX", "X.....", colour::basic(9), 0},
        {"palette", U"\x1b[38;5;196mX", "X.....", colour::palette(196), 0},
        {"attributes set and cleared", U"\x1b[1;7;4m\x1b[24mX", "X.....", colour::palette(21),
         attr::BOLD | attr::REVERSE},
        {"background read, not shown", U"\x1b[41m\x1b[48;5;9mX", "X.....", colour::palette(21), 0},
        {"a fourth parameter drops the three", U"\x1b[1;2;3;31mX", "X.....", RED, 0},
        {"cursor letters swallowed", U"\x1b[2AX", "X.....", colour::palette(21), 0},
        {"another byte ends it", U"\x1b[31!X", "!X....", colour::palette(21), 0},
        {"not a bracket", U"\x1bqX", "qX....", colour::palette(21), 0},
    };
    for (const Case& c : cases) {
        ScreenBuffer buf = make_buffer(6, 1);
        buf.at(0, 0).bg = colour::palette(2);
        // The style has a foreground of its own, so a reset (31 then 0) can be seen to return to
        // palette(21) and not to stay red.
        TextStyle style{render_flag::SGR, 0, colour::palette(21), 0};
        layout_text(buf, c.text, 0, 0, screen_rect(buf), style);
        EXPECT_EQ(rows_of(buf)[0], c.row) << c.name;
        // A byte offset serves as the column only because these rows are plain ASCII, and every
        // row must contain an X. In "!X...." it is 1.
        uint32_t at = static_cast<uint32_t>(c.row.find('X'));
        EXPECT_EQ(buf.at(at, 0).fg, c.fg_of_x) << c.name;
        EXPECT_EQ(buf.at(at, 0).attrs, c.attrs_of_x) << c.name;
    }
    // A string's cells keep the background they were filled with.
    ScreenBuffer buf = make_buffer(3, 1);
    fill_rect(buf, screen_rect(buf), colour::palette(4));
    // The SGR flag and the attributes share one field of the style; only REVERSE may reach the
    // cell.
    layout_text(buf, U"\x1b[42mab", 0, 0, screen_rect(buf), TextStyle{render_flag::SGR | attr::REVERSE});
    EXPECT_EQ(buf.at(1, 0).bg, colour::palette(4));
    EXPECT_EQ(buf.at(1, 0).attrs, attr::REVERSE);
    // Column 2 lies past the text and still holds the space that fill_rect wrote.
    EXPECT_EQ(buf.at(2, 0).ch, uint32_t{' '});
}

TEST(LayoutText, StyledCellsBringTheirColours) {
    ScreenBuffer buf = make_buffer(4, 1);
    fill_rect(buf, screen_rect(buf), colour::palette(4));
    // The members run character, background, foreground, attributes, so 'a' has background
    // palette(1) and foreground palette(2).
    ScreenCell cells[] = {{'a', colour::palette(1), colour::palette(2), attr::BOLD}, {U'漢', 0, 0, 0}};
    layout_cells(buf, cells, 2, 1, 0, screen_rect(buf), TextStyle{attr::REVERSE});
    EXPECT_EQ(rows_of(buf)[0], " a漢_");
    EXPECT_EQ(buf.at(1, 0).bg, colour::palette(1));
    EXPECT_EQ(buf.at(1, 0).fg, colour::palette(2));
    EXPECT_EQ(buf.at(1, 0).attrs, attr::BOLD | attr::REVERSE);
    // The second half of 漢 carries the style's attributes too, so both of its columns are
    // reversed.
    EXPECT_EQ(buf.at(3, 0).attrs, attr::REVERSE | attr::CONTINUATION);
}

// A wrap of 0 means no wrapping. Empty text is one line, and a final line feed opens another, so
// "ab\nabcd\n" has three. Text that exactly fits does not wrap. 漢 at wrap 1 fits nowhere and
// measures 0 wide on one line, and a combining accent adds no width.
TEST(MeasureText, WidestLineAndLines) {
    struct Case {
        std::u32string text;
        int32_t wrap, width, lines;
    } cases[] = {
        {U"", 0, 0, 1},         {U"abc", 0, 3, 1},     {U"ab\nabcd\n", 0, 4, 3}, {U"漢字x", 0, 5, 1},
        {U"abcdef", 4, 4, 2},   {U"abcd", 4, 4, 1},    {U"ab漢", 3, 2, 2},       {U"漢", 1, 0, 1},
        {U"a\u0301b", 0, 2, 1},
    };
    for (const Case& c : cases) {
        TextSize s = measure_text(c.text, c.wrap);
        // Three cases print as length 3, wrap 0; the expected width (3, 5 or 2) tells them apart.
        EXPECT_EQ(s.width, c.width) << c.text.size() << " wrap " << c.wrap;
        EXPECT_EQ(s.lines, c.lines) << c.text.size() << " wrap " << c.wrap;
    }
}

TEST(CellHelpers, FillAndPutStayInside) {
    ScreenBuffer buf = make_buffer(4, 2);
    buf.at(1, 0) = ScreenCell{'x', 0, colour::palette(3), attr::BOLD};
    // The rectangle reaches past the buffer and is cut to columns 1 to 3 of row 0. Filling
    // replaces the character with a space and sets the background, but keeps the foreground and
    // attributes.
    fill_rect(buf, ClipRect{1, -5, 9, 1}, colour::palette(5));
    EXPECT_EQ(rows_of(buf)[0], ".   ");
    EXPECT_EQ(buf.at(1, 0).fg, colour::palette(3));
    EXPECT_EQ(buf.at(1, 0).attrs, attr::BOLD);
    EXPECT_EQ(buf.at(1, 0).bg, colour::palette(5));
    ClipRect clip{0, 0, 3, 2};
    // The result is the number of columns taken. From column 2 the character would need column 3,
    // which is outside the clip, so nothing is drawn and the answer is 0; from column 1 it fits
    // and takes 2.
    EXPECT_EQ(put_clipped(buf, 2, 1, U'漢', 0, 0, 0, clip), 0);
    EXPECT_EQ(put_clipped(buf, 1, 1, U'漢', 0, 0, 0, clip), 2);
    EXPECT_EQ(put_clipped(buf, 0, 2, 'a', 0, 0, 0, clip), 0);
    EXPECT_EQ(rows_of(buf)[1], ".漢_.");
}

}  // namespace
