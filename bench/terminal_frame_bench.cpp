// The terminal view's frame encoder on a full 200x60 screen, (a) plain text
// and (b) random characters in 63 colour pairs with one cell in five bold,
// reported as time and bytes a frame; and the input parser's throughput on
// 1 MB of mixed keys and mouse reports.
#include <benchmark/benchmark.h>
#include <random>
#include <string>
#include "view/terminal/input.h"
#include "view/terminal/screen.h"

using namespace zel::view::terminal;

namespace {

constexpr uint32_t W = 200, H = 60;

void fill(Screen& s, bool coloured) {
    s.resize_screen(W, H);
    std::mt19937 rng(3);
    for (uint32_t y = 0; y < H; ++y) {
        for (uint32_t x = 0; x < W; ++x) {
            ScreenCell& c = s.buffer.at(x, y);
            if (coloured) {
                c.ch = 'a' + rng() % 26;
                uint32_t pair = 1 + rng() % 63;
                c.fg = colour::palette(pair % 8 + 1);
                c.bg = colour::palette(pair / 8);
                c.attrs = rng() % 5 == 0 ? attr::BOLD : 0;
            } else {
                c.ch = "the quick brown fox jumps over the lazy dog "[(x + y * 7) % 44];
            }
        }
    }
}

void frame(benchmark::State& state, bool coloured) {
    MemoryIo io;
    io.term = TermSize{W, H};
    Screen s{io};
    s.enter_terminal_mode();
    s.full_screen = true;
    fill(s, coloured);
    io.output.clear();
    size_t bytes = 0;
    for (auto _ : state) {
        s.write_frame();
        bytes = io.output.size();
        io.output.clear();
    }
    state.counters["bytes/frame"] = static_cast<double>(bytes);
    state.counters["bytes/cell"] = static_cast<double>(bytes) / (W * H);
}

void BM_FramePlain(benchmark::State& state) { frame(state, false); }
void BM_FrameColoured(benchmark::State& state) { frame(state, true); }
BENCHMARK(BM_FramePlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameColoured)->Unit(benchmark::kMicrosecond);

struct Counter : InputSink {
    size_t events = 0;
    void event(const InputEvent&) override { ++events; }
    bool cursor_report(int32_t, int32_t) override { return false; }
};

void BM_ParseInput(benchmark::State& state) {
    const char* pieces[] = {"hello ", "\033[A", "\033[<0;12;5M", "\033[<32;13;5M", "\033[<0;13;5m",
                            "\xC3\xA9", "\033[3;5~", "\r", "\033[<64;1;1M", "world"};
    std::mt19937 rng(5);
    std::string input;
    while (input.size() < (1 << 20)) input += pieces[rng() % 10];
    Counter sink;
    for (auto _ : state) {
        InputParser p;
        // In frames of 4 KiB, as the loop reads them.
        for (size_t at = 0; at < input.size(); at += 4096) {
            size_t n = std::min<size_t>(4096, input.size() - at);
            p.append(reinterpret_cast<const uint8_t*>(input.data() + at), n);
            p.parse(sink, 0);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_ParseInput)->Unit(benchmark::kMillisecond);

}  // namespace
