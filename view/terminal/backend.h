// The terminal backend's event loop: frame after frame it reads the input,
// waits out the rest of 33 ms, runs the timers, presents the screen and
// parses the input. Loops nest (a modal window runs one on top of another);
// only the outermost enters and leaves the terminal's modes. The print
// hooks let console text printed while an interface is shown appear above
// it rather than through it.
#pragma once
#include <cstdint>
#include <string>
#include "view/terminal/input.h"
#include "view/terminal/screen.h"
#include "view/terminal/term_io.h"
#include "view/terminal/timers.h"

namespace zel::view::terminal {

// Filled by the widget layer.
struct LoopHooks {
    // Routes one parsed event to the widgets.
    void (*dispatch)(const InputEvent& e) = nullptr;
    // The windows on the window stack.
    int (*window_count)() = nullptr;
    // Whether scripts want mouse events (mouse tracking on).
    bool (*mouse_wanted)() = nullptr;
    // True (and cleared) when a throw was stopped at a dispatch barrier.
    bool (*take_pending_throw)() = nullptr;
    // The window stack is torn down when the outermost loop ends.
    void (*teardown)() = nullptr;
};

class Backend : public InputSink {
public:
    static constexpr int FRAME_MS = 33;
    // Input read in one frame; the rest waits in the terminal.
    static constexpr size_t MAX_READ = 1 << 16;

    explicit Backend(TermIo& io) : screen(io) {}

    Screen screen;
    InputParser input;
    Timers timers;
    LoopHooks hooks;

    int32_t level = 0;
    int click_state = 0;  // 0 idle, 2 after a click, 10 after a double click
    int32_t click_counter = 0;

    TermIo& io() { return screen.io(); }

    // Runs the loop; the answer is whether the last poll found input.
    bool do_events(bool no_wait);
    void post_quit_msg() { --level; }
    // One pass without waiting, while terminal mode is on.
    bool process_events_once();
    void on_print_begin();
    void on_print_end();

    // Reads the input there now into the byte buffer (or drops it). The
    // count of bytes read.
    long poll_input(bool process);
    void parse_input() { input.parse(*this, screen.origin_row); }
    void reset_input() { input.reset(); }
    // A second click now makes a double click.
    bool double_click_due() const { return click_state == 2 && click_counter < 500; }

    void event(const InputEvent& e) override;
    bool cursor_report(int32_t row, int32_t column) override;

private:
    void sync_mouse();
    void settle_cursor_answer();
    void tear_down();
};

// The process's backend: the POSIX terminal, or, when ZEL_TUI_OFFSCREEN
// holds a size ("80x24") at start, a terminal of that size in memory.
Backend& backend();
bool offscreen();
// Offscreen mode only: what the frames left on the cells, one line a row
// (characters, then the attributes and colours of the cells that have
// any), and input bytes to be read as if typed.
std::string offscreen_dump();
void offscreen_feed(const std::string& bytes);

// Connects the print functions' hooks and the `wait` native's pass to the
// process's backend.
void install_runtime_hooks();

}  // namespace zel::view::terminal
