// Drives the terminal backend on its own, for the terminal tests
// (tests/py/terminal/test_terminal_frames.py): `tui_prog SCENARIO` shows a small
// interface until "q" is typed.
//   grid     a coloured 20x3 grid with wide characters and a caret
//   inline1  a one-line interface; "p" prints a line over it
//   inline5  a five-line interface, the caret on its first row; "p" prints
//   full     a full-screen interface the size of the terminal
//   echo     every event printed as a line; mouse tracking on
//   offscreen  (with ZEL_TUI_OFFSCREEN) types keys and prints the cells
//   rgb      reads "r g b" lines, prints each one's 256-colour index
//   frames   (for bench/terminal_frames_bench.py) presents 30 full frames
//            of random letters in 63 colour pairs, one cell in five bold,
//            then one frame after a one-cell change; the milliseconds
//            spent presenting go to standard error at the end
// Every scenario first prints "started" through the print hooks; at a pipe
// that line is all there is.
#include <cstdio>
#include <cstring>
#include <string>
#include "view/terminal/backend.h"

using namespace zel::view::terminal;

namespace {

std::string scenario;
int count = 0;
int idle_frames = 0;

void say(const std::string& text) {
    Backend& b = backend();
    b.on_print_begin();
    std::fputs(text.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    b.on_print_end();
}

bool window_size(double& w, double& h) {
    Screen& s = backend().screen;
    if (scenario == "full" || scenario == "frames") {
        w = s.term.columns;
        h = s.term.rows;
    } else {
        w = scenario == "echo" ? 30 : 20;
        h = scenario == "grid" ? 3 : scenario == "inline5" ? 5 : 1;
    }
    return true;
}

void text(ScreenBuffer& buf, uint32_t x, uint32_t y, const char32_t* s, uint32_t fg = 0, uint32_t bg = 0,
          uint32_t attrs = 0) {
    for (; *s; ++s) x += buf.put(x, y, *s, fg, bg, attrs);
}

void render(Screen& s) {
    ScreenBuffer& buf = s.buffer;
    if (scenario == "grid") {
        text(buf, 0, 0, U"red", colour::basic(1), 0, attr::BOLD);
        text(buf, 4, 0, U"中文", colour::palette(21), colour::basic(3));
        text(buf, 9, 0, U"rgb", colour::rgb(255, 128, 0), 0, attr::UNDERLINE | attr::ITALIC);
        text(buf, 0, 1, U"name: [      ]");
        buf.at(7, 1).attrs |= attr::REVERSE;
        text(buf, 0, 2, U"pw", 0, 0, attr::DIM);
        text(buf, 3, 2, U"ab", 0, 0, attr::MASKED);
        s.caret = true;
        s.caret_row = 1;
        s.caret_column = 7;
    } else if (scenario == "inline5") {
        for (uint32_t y = 0; y < 5; ++y) {
            std::u32string line = U"row " + std::u32string(1, U'1' + y);
            text(buf, 0, y, line.c_str());
        }
        s.caret = true;
        s.caret_row = 0;
        s.caret_column = 4;
    } else if (scenario == "full") {
        text(buf, 0, 0, U"full screen", colour::basic(12));
        text(buf, 0, buf.height - 1, U"bottom");
    } else {
        std::u32string line = scenario == "echo" ? U"events: " : U"status ";
        for (char c : std::to_string(count)) line += static_cast<char32_t>(c);
        text(buf, 0, 0, line.c_str(), 0, colour::basic(4));
    }
}

void dispatch(const InputEvent& e) {
    Backend& b = backend();
    ++count;
    if (scenario == "echo") {
        char line[160];
        const char* name = e.key < 0 ? key_name(e.key) : nullptr;
        std::snprintf(line, sizeof line, "event %d key %d%s%s flags %08X at %g,%g%s picked %g", e.type, e.key,
                      name ? " " : "", name ? name : "", e.flags, static_cast<double>(e.x),
                      static_cast<double>(e.y), e.drag ? " drag" : "", e.picked);
        say(line);
    } else if (e.type == event_type::KEY && e.key == 'p') {
        say("printed " + std::to_string(count));
    }
    if (e.type == event_type::KEY && e.key == 'q') b.post_quit_msg();
    b.screen.redraw = true;
}

void resized(uint32_t columns, uint32_t rows) {
    if (scenario == "echo" && backend().screen.active)
        say("resize " + std::to_string(columns) + "x" + std::to_string(rows));
}

bool mouse_wanted() { return scenario == "echo"; }

// Away from a terminal nothing is read, and offscreen the keys are typed
// at once: the loop ends by itself.
void idle(uint32_t, int32_t) {
    if ((!backend().screen.active || offscreen()) && ++idle_frames == 3) backend().post_quit_msg();
}

uint32_t frame_seed = 1;

void random_frame(Screen& s) {
    uint32_t seed = frame_seed;
    for (uint32_t y = 0; y < s.buffer.height; ++y) {
        for (uint32_t x = 0; x < s.buffer.width; ++x) {
            seed = seed * 1103515245u + 12345u;
            uint32_t r = seed >> 8;
            uint32_t pair = 1 + r % 63;
            s.buffer.put(x, y, 'a' + (r >> 8) % 26, colour::palette(pair % 8), colour::palette(pair / 8),
                         (r >> 16) % 5 == 0 ? attr::BOLD : 0);
        }
    }
}

int frames() {
    Backend& b = backend();
    b.screen.hooks.window_size = window_size;
    b.screen.hooks.render = random_frame;
    b.screen.full_screen = true;
    if (!b.screen.enter_terminal_mode()) return 1;
    b.screen.enter_alt_screen();
    double spent = 0;
    for (int i = 0; i <= 31; ++i) {
        if (i <= 30) frame_seed = static_cast<uint32_t>(i + 1);  // the last changes one cell
        if (i == 31) b.screen.hooks.render = [](Screen& s) {
            random_frame(s);
            s.buffer.at(0, 0).ch = '#';
        };
        b.screen.redraw = true;
        double t0 = b.io().now_ms();
        b.screen.present();
        if (i < 30) spent += b.io().now_ms() - t0;
        b.io().pause(100);
    }
    b.screen.leave_alt_screen();
    b.screen.flush();
    b.screen.leave_terminal_mode();
    std::fprintf(stderr, "present %.3f ms\n", spent / 30);
    return 0;
}

int rgb() {
    unsigned r, g, b;
    while (std::scanf("%u %u %u", &r, &g, &b) == 3)
        std::printf("%u\n", rgb_to_256(r | g << 8 | b << 16) & 0xFF);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    scenario = argc > 1 ? argv[1] : "grid";
    if (scenario == "rgb") return rgb();
    if (scenario == "frames") return frames();
    Backend& b = backend();
    b.screen.hooks.window_size = window_size;
    b.screen.hooks.render = render;
    b.screen.hooks.resized = resized;
    b.hooks.dispatch = dispatch;
    b.hooks.mouse_wanted = mouse_wanted;
    b.screen.full_screen = scenario == "full";
    b.screen.redraw = true;
    b.timers.add(1, 0, idle);
    if (scenario == "offscreen") {
        if (!offscreen()) return 2;
        offscreen_feed("ab\033[A");
        b.do_events(false);
        std::fputs(offscreen_dump().c_str(), stdout);
        return 0;
    }
    say("started");
    b.do_events(false);
    std::printf("done\n");
    return 0;
}
