// The console's routines over standard input that is a pipe: lines read
// into the console's line string, the history left alone (no editing, no
// history, as at a pipe), plain lines and bytes sharing one read-ahead.
#include "console/routines.h"
#include <gtest/gtest.h>
#include <unistd.h>
#include <string>
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/string.h"
#include "tests/runtime/test_support.h"

namespace zel {
namespace {

class ConsoleRoutines : public test::RuntimeTest {
protected:
    int saved_stdin = -1;

    // Standard input becomes a pipe holding `text`, then its end.
    void feed(const std::string& text) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fds[1]);
        saved_stdin = dup(0);
        dup2(fds[0], 0);
        close(fds[0]);
    }
    void TearDown() override {
        if (saved_stdin >= 0) {
            dup2(saved_stdin, 0);
            close(saved_stdin);
        }
        test::RuntimeTest::TearDown();
    }

    // Calls a routine body with its arguments; the result.
    Cell call(console::routines::Body body, std::initializer_list<Cell> args) {
        Cell cells[4] = {};
        int n = 0;
        for (const Cell& a : args) cells[n++] = a;
        body(cells, n);
        return cells[0];
    }

    static std::string utf8(const Cell* s) {
        std::string out;
        uint32_t head = string::head_index(s);
        for (int32_t i = 0; i < string::rs_length_q(s); ++i) {
            uint32_t c = string::get_char_at(s, head + static_cast<uint32_t>(i));
            out += c < 0x80 ? static_cast<char>(c) : '?';
        }
        return out;
    }
};

TEST_F(ConsoleRoutines, LinesFromAPipe) {
    feed("1 + 2\nsecond\r\nbytes");
    Cell line, history, prompt, no;
    string::rs_make_at(&line, 8);
    string::rs_make_at(&prompt, 4);
    block::make_at(&history, 4);
    set_logic(&no, false);
    call(console::routines::set_buffer_history_, {line, history});
    call(console::routines::read_input_, {prompt, no});
    EXPECT_EQ(utf8(&line), "1 + 2");
    EXPECT_EQ(block::rs_length_q(&history), 0);  // no history from a pipe
    Cell nothing{};
    Cell got = call(console::routines::input_stdin_, {nothing});
    EXPECT_EQ(utf8(&got), "second\r");  // a carriage return stays
    Cell bin;
    set_series(&bin, TYPE_BINARY, series::alloc_bytes(0));
    Cell size;
    set_integer(&size, 100);
    Cell n = call(console::routines::read_stdin_, {bin, size});
    EXPECT_EQ(cell::get_int(&n), 5);
    EXPECT_EQ(series::length_of_buffer(&bin), 5);
    n = call(console::routines::read_stdin_, {bin, size});
    EXPECT_LE(cell::get_int(&n), 0);
}

}  // namespace
}  // namespace zel
