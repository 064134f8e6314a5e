// The terminal event loop at a terminal kept in memory with a clock that
// moves only by the loop's waits: frame timing, timers, clicks, nesting,
// the print hooks, and the ways out (a closed terminal, a failed write).
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "runtime/cell.h"
#include "tests/runtime/test_support.h"
#include "view/terminal/backend.h"
#include "view/terminal/event_records.h"

using namespace zel;
using namespace zel::view::terminal;

namespace {

// The widget side, as plain statics the hooks reach.
struct World {
    Backend* backend = nullptr;
    int windows = 1;
    int frames = 0;
    int quit_after = 0;  // frames; 0: never
    bool mouse = false;
    bool caret = false;
    std::vector<InputEvent> events;
    std::vector<uint32_t> fired;
    std::vector<std::string> ui = {"status"};
};
World world;

bool window_size(double& w, double& h) {
    w = 20;
    h = static_cast<double>(world.ui.size());
    return true;
}
void render(Screen& s) {
    for (uint32_t y = 0; y < world.ui.size(); ++y)
        for (uint32_t x = 0; x < world.ui[y].size(); ++x) s.buffer.put(x, y, world.ui[y][x]);
    s.caret = world.caret;
    s.caret_column = 0;
    s.caret_row = 0;
}
void dispatch(const InputEvent& e) { world.events.push_back(e); }
int window_count() { return world.windows; }
bool mouse_wanted() { return world.mouse; }
void counting_timer(uint32_t, int32_t) {
    ++world.frames;
    if (world.quit_after && world.frames == world.quit_after) world.backend->post_quit_msg();
}
void recording_timer(uint32_t owner, int32_t) { world.fired.push_back(owner); }

struct LoopFixture : ::testing::Test {
    MemoryIo io;
    Backend b{io};
    void SetUp() override {
        world = World{};
        world.backend = &b;
        io.term = TermSize{40, 10};
        b.screen.hooks.window_size = window_size;
        b.screen.hooks.render = render;
        b.hooks.dispatch = dispatch;
        b.hooks.window_count = window_count;
        b.hooks.mouse_wanted = mouse_wanted;
        b.screen.redraw = true;
    }
    // Runs the outermost loop for n frames.
    void run_frames(int n) {
        world.quit_after = n;
        world.frames = 0;
        b.timers.add(0, 0, counting_timer);
        b.do_events(false);
        b.timers.remove(0);
    }
};

TEST_F(LoopFixture, NoWaitWithoutInputReturnsAtOnce) {
    b.screen.enter_terminal_mode();
    io.output.clear();
    double before = io.clock;
    EXPECT_FALSE(b.do_events(true));
    EXPECT_EQ(io.clock, before);
    EXPECT_EQ(io.output, "");
}

TEST_F(LoopFixture, OutermostLoopDrawsAndRestoresTheTerminal) {
    world.mouse = true;
    run_frames(3);
    EXPECT_FALSE(io.raw);
    EXPECT_EQ(b.level, 0);
    // Three frames of 33 ms, then up to 100 ms for the query's answer.
    EXPECT_GE(io.clock, 99);
    EXPECT_LE(io.clock, 201);
    // Enter: the cursor query, mouse on; a frame; leave: below the UI,
    // mouse off, cursor shown.
    EXPECT_EQ(io.output,
              "\033[6n\033[?1000h\033[?1003h\033[?1015h\033[?1006h"
              "\033[?25l\r\033[0Jstatus              "
              "\r\n\033[?1000l\033[?1003l\033[?1015l\033[?1006l\033[?25h");
}

TEST_F(LoopFixture, AnIdleInterfaceWritesNothing) {
    b.screen.enter_terminal_mode();
    b.screen.present();
    io.output.clear();
    world.windows = 2;  // a nested loop: no teardown writes
    run_frames(300);
    EXPECT_EQ(io.output, "");
}

TEST_F(LoopFixture, RateTenFiresEveryFourthFrame) {
    b.timers.add(7, 100, recording_timer);
    run_frames(12);
    EXPECT_EQ(world.fired.size(), 3u);
}

TEST_F(LoopFixture, ALongFrameCountsItsOwnLength) {
    io.fake_clock = true;
    b.timers.add(7, 100, recording_timer);
    // Ticked with 33 ms a frame, a 100 ms timer needs four frames.
    b.timers.tick(33);
    b.timers.tick(33);
    b.timers.tick(33);
    EXPECT_TRUE(world.fired.empty());
    b.timers.tick(150);  // a slow frame counts what it took
    EXPECT_EQ(world.fired.size(), 1u);
    EXPECT_EQ(b.timers.find(7)->accumulated, 0);  // the remainder dropped
}

TEST_F(LoopFixture, ClicksCountedInFrames) {
    auto after = [&](int ms) {
        b.click_state = 2;
        b.click_counter = 0;
        run_frames(ms / 33);
        return b.double_click_due();
    };
    world.windows = 2;
    EXPECT_TRUE(after(400));
    EXPECT_FALSE(after(600));
    run_frames(40);
    EXPECT_EQ(b.click_counter, 825);  // grows no more once past 800
}

TEST_F(LoopFixture, NoWaitPassesKeepACutKey) {
    b.screen.enter_terminal_mode();
    io.input = "\033[";
    b.process_events_once();
    io.input = "A";
    b.process_events_once();
    EXPECT_EQ(io.drops, 0);
    b.process_events_once();
    ASSERT_EQ(world.events.size(), 1u);
    EXPECT_EQ(world.events[0].key, key_code::UP);
}

TEST_F(LoopFixture, AModalLoopDropsInputMeantForTheWindowBelow) {
    b.screen.enter_terminal_mode();
    world.windows = 2;
    io.input = "typed";
    run_frames(2);
    EXPECT_EQ(io.drops, 2);  // at the start and at the end
    EXPECT_TRUE(world.events.empty());
}

TEST_F(LoopFixture, AClosedTerminalEndsTheLoopsWithModesRestored) {
    io.closed = true;
    b.do_events(false);
    EXPECT_FALSE(io.raw);
    EXPECT_EQ(b.level, 0);
}

TEST_F(LoopFixture, AFailedWriteEndsTheLoop) {
    io.fail_writes = true;
    b.do_events(false);
    EXPECT_FALSE(io.raw);
    EXPECT_EQ(b.level, 0);
}

TEST_F(LoopFixture, NotATerminalNoFrameAndTheHooksDoNothing) {
    io.terminal = false;
    run_frames(3);
    b.on_print_begin();
    b.on_print_end();
    EXPECT_EQ(io.output, "");
}

TEST_F(LoopFixture, PrintHooksEraseThenRedrawBelowTheText) {
    b.screen.enter_terminal_mode();
    b.cursor_report(5, 0);
    b.screen.present();
    io.output.clear();
    b.on_print_begin();
    EXPECT_EQ(io.output, "\r\033[0J");  // a one-line interface is erased too
    EXPECT_TRUE(io.processing);
    io.output.clear();
    b.on_print_end();
    EXPECT_FALSE(io.processing);
    EXPECT_EQ(io.output, "\033[6n");
    EXPECT_TRUE(b.screen.redraw);
    // The answer moves the interface below the text.
    io.input = "\033[8;1R";
    b.process_events_once();
    EXPECT_EQ(b.screen.origin_row, 7);
    EXPECT_TRUE(world.events.empty());
}

TEST_F(LoopFixture, AnUnansweredQueryIsWaitedForAndDropped) {
    io.input = "";
    world.quit_after = 1;
    b.timers.add(0, 0, counting_timer);
    // The answer arrives only as the loop ends; it must not stay for the
    // line editor.
    b.do_events(false);
    EXPECT_EQ(b.screen.queries, 0);
}

TEST_F(LoopFixture, ResizeMeasuresAgainAndRedraws) {
    b.screen.enter_terminal_mode();
    b.screen.redraw = false;
    io.term = TermSize{100, 30};
    io.resized = true;
    io.input = "x";
    b.process_events_once();
    EXPECT_EQ(b.screen.term.columns, 100u);
    EXPECT_EQ(b.screen.term.rows, 30u);
}

// Timers removed by the callbacks of the walk: none of the list's records
// is freed under it.
Timers* walked = nullptr;
void closing_timer(uint32_t owner, int32_t) {
    world.fired.push_back(owner);
    walked->remove(owner);
    walked->remove(owner + 1);
    walked->add(owner + 100, 10, recording_timer);
}

TEST(FaceTimers, RemovalDuringATickIsSweptAfterIt) {
    world = World{};
    Timers t;
    walked = &t;
    t.add(1, 10, closing_timer);
    t.add(2, 10, recording_timer);
    t.add(3, 10, recording_timer);
    t.tick(33);
    EXPECT_EQ(world.fired, (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(t.count(), 2u);  // 3 and the one added
    EXPECT_NE(t.find(101), nullptr);
}

struct RateTest : test::RuntimeTest {};

TEST_F(RateTest, RatesMadeIntoPeriods) {
    Timers t;
    Cell rate;
    set_integer(&rate, 10);
    t.set_rate(1, &rate, recording_timer);
    EXPECT_EQ(t.find(1)->period, 100);
    set_float(&rate, 1.5);
    cell::set_type(&rate, TYPE_TIME);
    t.set_rate(1, &rate, recording_timer);
    EXPECT_EQ(t.find(1)->period, 1500);
    EXPECT_EQ(t.count(), 1u);
    set_none(&rate);
    t.set_rate(1, &rate, recording_timer);
    EXPECT_EQ(t.count(), 0u);
    Cell bad[3];
    set_integer(&bad[0], 0);
    set_integer(&bad[1], -1);
    bad[2] = test::eval_text("\"x\"");
    for (Cell& c : bad) EXPECT_EQ(test::raised_id([&] { t.set_rate(1, &c, recording_timer); }), "invalid-facet-type");
    EXPECT_EQ(t.count(), 0u);
}

TEST(EventRecordsTest, AKeptEventAnswersItsOwnFieldsOrNone) {
    EventRecords& records = event_records();
    EventRecord r;
    r.x = 3;
    r.y = 4;
    r.key = 'a';
    uint32_t saved = records.make(r);
    ASSERT_NE(saved, 0u);
    ASSERT_NE(records.find(saved), nullptr);
    EXPECT_EQ(records.find(saved)->x, 3.0f);
    for (uint32_t i = 0; i < EventRecords::SLOTS - 1; ++i) records.make(EventRecord{});
    EXPECT_EQ(records.find(saved)->key, 'a');  // still its own
    records.make(EventRecord{});               // its slot is used again
    EXPECT_EQ(records.find(saved), nullptr);
    EXPECT_EQ(records.find(0), nullptr);
    InputEvent wheel;
    wheel.type = event_type::WHEEL;
    wheel.picked = -1;
    EventRecord w = record_of(wheel, 9, 1, 2);
    EXPECT_EQ(w.picked, -1.0);
    EXPECT_EQ(w.widget, 9u);
}

}  // namespace
