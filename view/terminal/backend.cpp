/*
 * Runs the terminal event loop: each pass reads bytes into a shared parser, waits out the frame,
 * ticks timers, repaints, then parses the input, whose events go to the window hooks. Loops nest
 * through one level counter, and a loop ends when the counter falls back to its value at entry.
 * The outermost loop enters terminal mode and tears it down again. Prints and script waits reach
 * the same single backend through runtime hooks, and it may run on an in-memory screen whose
 * contents can be dumped as text.
 */
#include "view/terminal/backend.h"
#include <cstdio>
#include <cstdlib>
#include "runtime/gui_hooks.h"
#include "runtime/print.h"
#include "runtime/text/unicode.h"

namespace zel::view::terminal {

// Returns the number of bytes read, which do_events takes as a sign of activity. With process
// false the bytes are counted but discarded.
long Backend::poll_input(bool process) {
    if (!screen.active) return 0;
    if (io().take_resize()) screen.update_terminal_size();
    uint8_t chunk[4096];
    long total = 0;
    // The limit is checked only between chunks, so a pass can exceed MAX_READ by up to 4095 bytes.
    while (static_cast<size_t>(total) < MAX_READ) {
        long got = io().read(chunk, sizeof chunk);
        if (got < 0) {
            screen.failed = true;  // the terminal is gone: the loops end
            break;
        }
        if (got == 0) break;
        if (process) input.append(chunk, static_cast<size_t>(got));
        total += got;
    }
    return total;
}

void Backend::event(const InputEvent& e) {
    if (hooks.dispatch) hooks.dispatch(e);
}

// A report that answers no outstanding query is refused and leaves the origin as it was.
bool Backend::cursor_report(int32_t row, int32_t column) {
    if (screen.queries <= 0) return false;
    --screen.queries;
    screen.origin_row = row;
    screen.origin_column = column;
    return true;
}

// The flag records what the terminal was last told, so the switching sequences go out only on a
// change. A missing hook counts as not wanted.
void Backend::sync_mouse() {
    bool wanted = hooks.mouse_wanted && hooks.mouse_wanted();
    if (wanted && !screen.mouse_tracking) {
        screen.mouse_tracking_on();
        screen.mouse_tracking = true;
    } else if (!wanted && screen.mouse_tracking) {
        screen.mouse_tracking_off();
        screen.mouse_tracking = false;
    }
}

bool Backend::do_events(bool no_wait) {
    bool nested = no_wait || (hooks.window_count && hooks.window_count() > 1);
    // With an outer loop at level 1, a modal loop has entry 1 and runs at level 2; dropping to 1
    // ends it while the outer one goes on.
    int32_t entry = level;
    if (!no_wait) ++level;
    if (!nested) {
        if (screen.enter_terminal_mode()) {
            if (screen.full_screen) screen.enter_alt_screen();
            sync_mouse();
            screen.flush();
        }
    } else if (!no_wait) {
        // A modal window starts: what was typed for the window below is not
        // for it. (A no-wait pass keeps its input: a key cut between two
        // passes of a script's `wait` completes in the next.)
        io().drop_input();
        input.reset();
    }
    bool found = false;
    double last = 0;
    for (;;) {
        found = poll_input(true) > 0;
        // An idle no-wait pass leaves here, before timers and painting.
        if (no_wait && !found) break;
        if (screen.failed) break;
        int32_t counted = FRAME_MS;
        if (last <= FRAME_MS) {
            int ms = FRAME_MS - static_cast<int>(last);
            if (screen.active)
                io().wait_input(ms);
            else
                io().pause(ms);
        } else {
            // A pass that overran its frame skips the wait, and the timers get its real length
            // instead of FRAME_MS.
            counted = static_cast<int32_t>(last);
        }
        double start = io().now_ms();
        timers.tick(counted);
        screen.present();
        parse_input();
        if (click_state == 2 && click_counter < 800) click_counter += FRAME_MS;
        last = io().now_ms() - start;
        // In a no-wait pass, which never raised the level, this lowers the enclosing loop's count,
        // so that loop ends too.
        if (hooks.take_pending_throw && hooks.take_pending_throw()) --level;
        if (no_wait || level <= entry || screen.failed) break;
    }
    // The failure exit can skip the decrement, so the level is put back for the enclosing loop.
    if (screen.failed && !no_wait) level = entry;
    if (nested) {
        if (!no_wait) {
            io().drop_input();
            input.reset();
        }
    } else {
        tear_down();
    }
    return found;
}

// An unanswered "\033[6n" would reach the line editor as "^[[12;1R": its
// answer is waited for a little and dropped.
void Backend::settle_cursor_answer() {
    struct Drop : InputSink {
        Screen* screen;
        void event(const InputEvent&) override {}
        bool cursor_report(int32_t, int32_t) override {
            if (screen->queries <= 0) return false;
            --screen->queries;
            return true;
        }
    } drop;
    drop.screen = &screen;
    double deadline = io().now_ms() + 100;
    while (screen.queries > 0 && !screen.failed) {
        double left = deadline - io().now_ms();
        if (left <= 0) break;
        // Rounded up, so that 0.4 ms left still waits 1 ms rather than spinning on a zero wait.
        io().wait_input(static_cast<int>(left) + 1);
        uint8_t chunk[256];
        long got = io().read(chunk, sizeof chunk);
        if (got < 0) break;
        input.append(chunk, static_cast<size_t>(got));
        input.parse(drop, screen.origin_row);
    }
}

// The cursor answer is settled before terminal mode is left. The state reset and the teardown hook
// run even when the screen was never active.
void Backend::tear_down() {
    if (screen.active) {
        screen.move_below_ui();
        if (screen.mouse_tracking) {
            screen.mouse_tracking_off();
            screen.mouse_tracking = false;
        }
        screen.leave_alt_screen();
        screen.show_cursor();
        screen.flush();
        settle_cursor_answer();
        screen.leave_terminal_mode();
        io().drop_input();
    }
    input.reset();
    screen.ui_shown = false;
    screen.lines_above = 0;
    if (hooks.teardown) hooks.teardown();
}

bool Backend::process_events_once() {
    if (!screen.active) return false;
    return do_events(true);
}

void Backend::on_print_begin() {
    if (!screen.active) return;
    screen.erase_ui();
    screen.ui_shown = false;
    std::fflush(stdout);
    io().output_processing(true);
}

void Backend::on_print_end() {
    if (!screen.active) return;
    // Flushed while output processing is still on, so buffered print text does not go out under
    // the UI's setting.
    std::fflush(stdout);
    io().output_processing(false);
    screen.redraw = true;
    // The print may have moved the cursor; the answer updates the origin through cursor_report.
    screen.query_cursor();
}

namespace {

MemoryIo* offscreen_io = nullptr;

// "80x24" gives 80 columns and 24 rows; "80x", a zero or a size above 10000 falls back to the real
// terminal.
TermIo& choose_io() {
    const char* spec = std::getenv("ZEL_TUI_OFFSCREEN");
    unsigned columns = 0, rows = 0;
    if (spec && std::sscanf(spec, "%ux%u", &columns, &rows) == 2 && columns > 0 && rows > 0 &&
        columns <= 10000 && rows <= 10000) {
        offscreen_io = new MemoryIo;
        offscreen_io->term = TermSize{columns, rows};
        offscreen_io->fake_clock = false;
        return *offscreen_io;
    }
    return posix_io();
}

void print_begin() { backend().on_print_begin(); }
void print_end() { backend().on_print_end(); }
void wait_pass() { backend().process_events_once(); }

}  // namespace

Backend& backend() {
    static Backend b(choose_io());
    return b;
}

bool offscreen() {
    // Building the backend runs choose_io, which sets the pointer tested next.
    backend();
    return offscreen_io != nullptr;
}

// The rows of text come first, then the look runs: "3-7,2" means columns 3 to 7 of row 2.
std::string offscreen_dump() {
    if (!offscreen()) return {};
    ScreenBuffer& buf = backend().screen.buffer;
    std::string text, looks;
    char run[96];
    for (uint32_t y = 0; y < buf.height; ++y) {
        uint32_t from = 0;
        for (uint32_t x = 0; x < buf.width; ++x) {
            const ScreenCell& c = buf.at(x, y);
            if (!(c.attrs & attr::CONTINUATION)) {
                uint32_t ch = (c.attrs & attr::MASKED) ? '*' : c.ch ? c.ch : ' ';
                uint8_t bytes[4];
                int n = unicode::encode_utf8_bounded(ch <= unicode::MAX_CODE_POINT ? ch : 0xFFFD, bytes, 4);
                text.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
            }
            // One line for each run of cells that look alike, plain runs left out.
            const ScreenCell& first = buf.at(from, y);
            bool last = x + 1 == buf.width;
            const ScreenCell* next = last ? nullptr : &buf.at(x + 1, y);
            // The continuation bit is masked out so that a wide character does not split a run.
            uint32_t look = first.attrs & ~attr::CONTINUATION;
            if (last || (next->attrs & ~attr::CONTINUATION) != look || next->fg != first.fg || next->bg != first.bg) {
                if (look || first.fg || first.bg) {
                    std::snprintf(run, sizeof run, "%u-%u,%u attrs=%X fg=%08X bg=%08X\n", from, x, y, look,
                                  first.fg, first.bg);
                    looks += run;
                }
                from = x + 1;
            }
        }
        text += '\n';
    }
    return text + looks;
}

void offscreen_feed(const std::string& bytes) {
    if (offscreen()) offscreen_io->input += bytes;
}

void install_runtime_hooks() {
    print::set_gui_hooks(print_begin, print_end);
    gui_hooks::set_wait_pass(wait_pass);
}

}  // namespace zel::view::terminal
