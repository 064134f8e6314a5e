// The terminal frames: cell changes, whole frames in both screen modes, the
// caret, the modes' sequences and the palette conversion, read as the
// bytes a terminal would receive.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "view/terminal/screen.h"

using namespace zel::view::terminal;

namespace {

// Drives a Screen over an in-memory terminal and compares the exact bytes it writes. Frame tests
// fill the cell grid, call write_frame and read io.output; the cell tests call write_cell_change
// on a pair of cells without a Screen. The screen carries state from one frame to the next, above
// all lines_above, which decides how far the next frame or erase climbs. Tests that measure a
// later step therefore clear io.output just before it.
struct FrameFixture : ::testing::Test {
    MemoryIo io;
    // Built from io, so it has to be declared after it: members are initialised in declaration
    // order.
    Screen screen{io};

    void SetUp() override {
        // The size must be in place before terminal mode is entered; later calls to resize_screen
        // are capped at it.
        io.term = TermSize{80, 24};
        ASSERT_TRUE(screen.enter_terminal_mode());
        io.output.clear();
    }
    // Rows may be fewer than h or shorter than w; the other cells stay as clear() leaves them. The
    // clear is needed because a resize keeps the old cell array.
    void grid(uint32_t w, uint32_t h, const std::vector<std::u32string>& rows) {
        screen.resize_screen(w, h);
        screen.buffer.clear();
        for (uint32_t y = 0; y < rows.size(); ++y) {
            uint32_t x = 0;
            // put returns the columns taken, so a wide character moves x by 2 and the next one
            // lands past its continuation cell.
            for (char32_t c : rows[y]) x += screen.buffer.put(x, y, c);
        }
    }
};

// Gives the bytes that take a terminal from the look of a to the look of b; the character itself
// is not among them.
std::string change(const ScreenCell& a, const ScreenCell& b) {
    std::string out;
    write_cell_change(out, a, b);
    return out;
}

// A cell lists its background before its foreground, but the foreground's sequence is written
// first: basic(16) with basic(17) gives 97 for the text, then 106 behind it. BLINK and CONCEALED
// add no bytes.
TEST(CellChange, ColoursAsTheTerminalReadsThem) {
    struct Case {
        ScreenCell next;
        const char* bytes;
    } cases[] = {
        {{'a', colour::basic(16), colour::basic(17), 0}, "\033[97m\033[106m"},
        {{'a', 0, colour::rgb(255, 128, 0), 0}, "\033[38;2;255;128;0m"},
        {{'a', colour::rgb(1, 2, 3), 0, 0}, "\033[48;2;1;2;3m"},
        {{'a', colour::palette(196), colour::palette(21), 0}, "\033[38;5;21m\033[48;5;196m"},
        {{'a', colour::basic(9), colour::basic(8), 0}, "\033[0m\033[49m"},
        {{'a', 0, 3u << 24 | 5, 0}, "\033[0m"},
        {{'a', 0, 0, attr::BLINK | attr::CONCEALED}, ""},
        {{'a', 0, 0, attr::BOLD | attr::UNDERLINE}, "\033[1m\033[4m"},
    };
    for (const Case& c : cases) EXPECT_EQ(change(ScreenCell{}, c.next), c.bytes);
    // Back to the plain cell: everything off, both colours reset.
    EXPECT_EQ(change(ScreenCell{'a', colour::basic(1), colour::basic(2), attr::REVERSE | attr::ITALIC}, {}),
              "\033[27m\033[23m\033[39m\033[49m");
}

// Code 22 ends bold and dim together, so whichever should stay has to be set again after it. From
// bold to dim the 2 sent before the 22 is lost, hence the second 2.
TEST(CellChange, BoldAndDimSurviveTheOtherEnding) {
    EXPECT_EQ(change({0, 0, 0, attr::BOLD}, {0, 0, 0, attr::DIM}), "\033[2m\033[22m\033[2m");
    EXPECT_EQ(change({0, 0, 0, attr::BOLD | attr::DIM}, {0, 0, 0, attr::BOLD}), "\033[22m\033[1m");
    EXPECT_EQ(change({0, 0, 0, attr::BOLD | attr::DIM}, {0, 0, 0, attr::DIM}), "\033[22m\033[2m");
    EXPECT_EQ(change({0, 0, 0, attr::DIM}, {0, 0, 0, attr::BOLD}), "\033[22m\033[1m");
}

// A terminal's view of the SGR sequences: what each code does to the state.
struct SgrModel {
    uint32_t attrs = 0;
    void apply(const std::string& bytes) {
        size_t i = 0;
        while ((i = bytes.find("\033[", i)) != std::string::npos) {
            size_t m = bytes.find('m', i);
            // For ESC[22m found at i = 0, m is 4 and substr(2, 2) is "22".
            int code = std::stoi(bytes.substr(i + 2, m - i - 2));
            switch (code) {
                case 1: attrs |= attr::BOLD; break;
                case 2: attrs |= attr::DIM; break;
                case 22: attrs &= ~(attr::BOLD | attr::DIM); break;
                case 7: attrs |= attr::REVERSE; break;
                case 27: attrs &= ~attr::REVERSE; break;
                case 4: attrs |= attr::UNDERLINE; break;
                case 24: attrs &= ~attr::UNDERLINE; break;
                case 9: attrs |= attr::STRIKE; break;
                case 29: attrs &= ~attr::STRIKE; break;
                case 3: attrs |= attr::ITALIC; break;
                case 23: attrs &= ~attr::ITALIC; break;
                // Colour codes fail here as well: the cells compared differ only in attributes, so
                // no colour change is due.
                default: ADD_FAILURE() << "unexpected code " << code;
            }
            i = m + 1;
        }
    }
};

// Runs all 64 by 64 pairs of sets and checks the final state instead of the bytes, so a different
// but equivalent order of codes still passes.
TEST(CellChange, EveryPairOfAttributeSetsEndsInTheNextCellsLook) {
    const uint32_t bits[6] = {attr::BOLD, attr::DIM, attr::REVERSE, attr::UNDERLINE, attr::STRIKE, attr::ITALIC};
    // Bit b of the mask picks bits[b]: mask 5 gives BOLD | REVERSE.
    auto set_of = [&](int mask) {
        uint32_t a = 0;
        for (int b = 0; b < 6; ++b)
            if (mask >> b & 1) a |= bits[b];
        return a;
    };
    for (int from = 0; from < 64; ++from) {
        for (int to = 0; to < 64; ++to) {
            SgrModel term;
            // The model starts in the previous cell's look, since the bytes are only a difference
            // from it.
            term.attrs = set_of(from);
            term.apply(change({0, 0, 0, set_of(from)}, {0, 0, 0, set_of(to)}));
            EXPECT_EQ(term.attrs, set_of(to)) << from << " -> " << to;
        }
    }
}

TEST_F(FrameFixture, PlainRowsMaskedCellsAndTheFinalReset) {
    grid(3, 2, {U"abc", U"d"});
    // Row "d" has no character at column 2, so the asterisk expected there comes from the mask
    // alone.
    screen.buffer.at(2, 1).attrs = attr::MASKED;
    screen.write_frame();
    // The background is reset before the line break even though no colour was used. The last row
    // gets no line break, which leaves the cursor on it.
    EXPECT_EQ(io.output, "\r\033[0Jabc\033[49m\r\nd *");
    EXPECT_EQ(screen.lines_above, 1);
    EXPECT_TRUE(screen.ui_shown);
}

// Only differences between neighbouring cells are written: X and Y share one bold sequence, and Z
// first ends bold and the red text. The continuation cell behind the wide character writes
// nothing, and the underline still open after Q is closed at the end.
TEST_F(FrameFixture, InlineFrameWithAttributesAndAWideCharacter) {
    grid(3, 2, {U"XYZ", U"中Q"});
    screen.buffer.at(0, 0).attrs = attr::BOLD;
    screen.buffer.at(1, 0).attrs = attr::BOLD;
    screen.buffer.at(1, 0).fg = colour::basic(1);
    screen.buffer.at(2, 0).bg = colour::palette(21);
    screen.buffer.at(2, 1).attrs = attr::UNDERLINE;
    EXPECT_EQ(screen.buffer.at(1, 1).attrs, attr::CONTINUATION);
    screen.write_frame();
    EXPECT_EQ(io.output,
              "\r\033[0J"
              "\033[1mX\033[31mY\033[22m\033[39m\033[48;5;21mZ\033[49m\r\n"
              "中\033[4mQ\033[24m");
}

TEST_F(FrameFixture, NextFrameReturnsToTheFirstLineOfTheInterface) {
    grid(4, 5, {});
    screen.write_frame();
    EXPECT_EQ(screen.lines_above, 4);
    io.output.clear();
    screen.write_frame();
    // Five rows leave the cursor four lines below the first. The nine bytes are the carriage
    // return, four for the climb and four for the erase.
    EXPECT_EQ(io.output.substr(0, 9), "\r\033[4A\033[0J");
}

TEST_F(FrameFixture, CaretPlacedInsideTheInterface) {
    grid(10, 2, {U"name:", U""});
    screen.caret = true;
    screen.caret_column = 4;
    screen.caret_row = 0;
    screen.write_frame();
    // Drawing ends on row 1, so a caret at row 0, column 4 needs a carriage return, one line up
    // and four columns right.
    std::string tail = "\r\033[1A\033[4C";
    ASSERT_GE(io.output.size(), tail.size());
    EXPECT_EQ(io.output.substr(io.output.size() - tail.size()), tail);
    // lines_above follows the row where the cursor was left, not the frame's height; otherwise the
    // next frame would climb too far.
    EXPECT_EQ(screen.lines_above, 0);
}

TEST_F(FrameFixture, FullScreenFramesStartAtHome) {
    screen.full_screen = true;
    grid(2, 1, {U"ab"});
    screen.write_frame();
    EXPECT_EQ(io.output, "\033[Hab");
}

TEST_F(FrameFixture, ModeSequences) {
    // The steps run in order on one screen and build on each other: clear_alt_screen writes its
    // bytes while the alternate screen is on and nothing after leave_alt_screen.
    struct Case {
        void (Screen::*step)();
        const char* bytes;
    } cases[] = {
        {&Screen::enter_alt_screen, "\033[?1049h\033[2J"},
        {&Screen::enter_alt_screen, ""},  // already on
        {&Screen::clear_alt_screen, "\033[2J"},
        {&Screen::leave_alt_screen, "\033[?1049l"},
        {&Screen::clear_alt_screen, ""},
        {&Screen::hide_cursor, "\033[?25l"},
        {&Screen::hide_cursor, ""},
        {&Screen::show_cursor, "\033[?25h"},
        {&Screen::mouse_tracking_on, "\033[?1000h\033[?1003h\033[?1015h\033[?1006h"},
        {&Screen::mouse_tracking_off, "\033[?1000l\033[?1003l\033[?1015l\033[?1006l"},
        {&Screen::query_cursor, "\033[6n"},
    };
    for (const Case& c : cases) {
        io.output.clear();
        (screen.*c.step)();
        screen.flush();
        EXPECT_EQ(io.output, c.bytes);
    }
}

TEST_F(FrameFixture, EraseStartsAtTheFirstInterfaceLineWhateverItsHeight) {
    // One line: nothing above the cursor, and still erased.
    grid(6, 1, {U"status"});
    screen.write_frame();
    io.output.clear();
    screen.erase_ui();
    EXPECT_EQ(io.output, "\r\033[0J");
    // Three lines with the caret on the middle one.
    grid(6, 3, {});
    // The cursor rests on row 1 of three, so the erase climbs one line, not two.
    screen.caret = true;
    screen.caret_row = 1;
    screen.caret_column = 0;
    screen.write_frame();
    io.output.clear();
    screen.erase_ui();
    EXPECT_EQ(io.output, "\r\033[1A\033[0J");
    // The erase ends on the interface's first line, so nothing is left to climb.
    EXPECT_EQ(screen.lines_above, 0);
}

TEST_F(FrameFixture, MoveBelowTheInterfaceFromAnyRow) {
    // The last row is 2, so the cursor goes down 2 - caret_row lines before the line break: two
    // from row 0, none from row 2.
    struct Case {
        int caret_row;  // -1: no caret
        const char* bytes;
    } cases[] = {{0, "\033[2B\r\n"}, {1, "\033[1B\r\n"}, {2, "\r\n"}, {-1, "\r\n"}};
    for (const Case& c : cases) {
        grid(5, 3, {});
        // For -1 the caret is off and the cursor stays on the last row, giving the same bytes as
        // row 2.
        screen.caret = c.caret_row >= 0;
        screen.caret_row = c.caret_row;
        screen.caret_column = 0;
        screen.write_frame();
        io.output.clear();
        screen.move_below_ui();
        screen.flush();
        EXPECT_EQ(io.output, c.bytes) << c.caret_row;
    }
}

TEST_F(FrameFixture, TheCellArrayOnlyGrows) {
    screen.resize_screen(40, 10);
    size_t cells = screen.buffer.cells.size();
    // Fractions are cut off, not rounded: 20.9 gives 20 and 5.5 gives 5.
    screen.resize_screen(20.9, 5.5);
    EXPECT_EQ(screen.buffer.width, 20u);
    EXPECT_EQ(screen.buffer.height, 5u);
    // The array may be larger than width * height, so its size does not tell the size of the grid.
    EXPECT_EQ(screen.buffer.cells.size(), cells);
    screen.resize_screen(500, 500);  // capped at the terminal
    EXPECT_EQ(screen.buffer.width, 80u);
    EXPECT_EQ(screen.buffer.height, 24u);
}

TEST(TerminalSize, FailedQueryGives80x24) {
    MemoryIo io;
    io.term = TermSize{0, 0};
    Screen screen{io};
    screen.enter_terminal_mode();
    EXPECT_EQ(screen.term.columns, 80u);
    EXPECT_EQ(screen.term.rows, 24u);
}

TEST(TerminalSize, NotATerminalNoModeNoFrame) {
    MemoryIo io;
    io.terminal = false;
    Screen screen{io};
    EXPECT_FALSE(screen.enter_terminal_mode());
    screen.resize_screen(10, 2);
    // With a redraw pending, empty output shows that present holds the frame back, not that it had
    // nothing to draw.
    screen.redraw = true;
    screen.present();
    EXPECT_EQ(screen.buffer.width, 0u);
    EXPECT_EQ(io.output, "");
}

// Red is in the low byte, so 255 is pure red and lands in the colour cube at 16 + 36 * 5 = 196.
// Equal parts of 200 land on the grey ramp at 232 + 19 = 251.
TEST(Palette, RgbTo256) {
    EXPECT_EQ(rgb_to_256(200 | 200 << 8 | 200 << 16), colour::palette(251));
    EXPECT_EQ(rgb_to_256(255), colour::palette(196));
    EXPECT_EQ(rgb_to_256(0xFF000000u | 255), colour::DEFAULT);
    const uint8_t three[3] = {1, 2, 3}, four[4] = {1, 2, 3, 4};
    EXPECT_EQ(tuple_to_rgb(three, 3), 0x030201u);
    // A fourth component goes into the top byte, above blue.
    EXPECT_EQ(tuple_to_rgb(four, 4), 0x04030201u);
}

}  // namespace
