// UTF-8 decoding speed on 10 MB of text: mixed scripts (mostly ASCII, some
// Latin-1, CJK and emoji, as in real source and data files) and pure ASCII.
#include <benchmark/benchmark.h>
#include "bench/bench_support.h"
#include <random>
#include <string>
#include "runtime/memory/cycles.h"
#include "runtime/runtime.h"
#include "runtime/text/unicode.h"

using namespace zel;

namespace {

constexpr size_t TEXT_BYTES = 10u << 20;

// Deterministic text of about TEXT_BYTES: words of ASCII with some accented
// letters, CJK ideographs and emoji, and line ends.
std::string mixed_text(bool ascii_only) {
    // The fixed seed gives every benchmark with the same flag identical bytes, so their times can
    // be compared.
    std::mt19937 rng(42);
    std::string s;
    // The loop stops at the first size of TEXT_BYTES or more, and one pass adds at most 4 bytes,
    // so the text overshoots by 3 at most and never outgrows this reserve.
    s.reserve(TEXT_BYTES + 16);
    const char* pieces[] = {"\xC3\xA9", "\xC3\xBC", "\xE4\xB8\xAD", "\xE6\x96\x87", "\xF0\x9F\x98\x80", "\xE2\x82\xAC"};
    while (s.size() < TEXT_BYTES) {
        uint32_t r = rng() % 100;
        if (ascii_only || r < 85) {
            s += static_cast<char>('a' + rng() % 26);
            if (r % 7 == 0) s += ' ';
            if (r == 3) s += '\n';
        } else {
            // Here r is 85 to 99, so r % 6 reaches all six pieces: 85 picks index 1, 90 picks
            // index 0.
            s += pieces[r % 6];
        }
    }
    return s;
}

void start_runtime() { bench::start_runtime(); }

void load_benchmark(benchmark::State& state, bool ascii_only, bool crlf) {
    start_runtime();
    std::string text = mixed_text(ascii_only);
    Node target = series::alloc_text(text.size(), 1);
    for (auto _ : state) {
        SeriesBuffer* buf = series::buffer_of(target);
        // The target is reused, so each pass sets it back to an empty series of unit 1; otherwise
        // it would start with the unit and tail the last load left. The buffer is looked up
        // through the node again after the load, so no pointer to it is held across the call.
        buf->flags = (buf->flags & ~SERIES_UNIT_MASK) | 1;
        buf->tail = buf->head;
        unicode::load_utf8(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), target,
                           nullptr, crlf);
        benchmark::DoNotOptimize(series::buffer_of(target)->tail);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_LoadUtf8Mixed(benchmark::State& state) { load_benchmark(state, false, false); }
// The generated text has bare line feeds and no carriage return, so this times the crlf flag on
// text without a CR LF pair.
void BM_LoadUtf8MixedCrLf(benchmark::State& state) { load_benchmark(state, false, true); }
void BM_LoadUtf8Ascii(benchmark::State& state) { load_benchmark(state, true, false); }

// The lexer's way: one character at a time through the fast decoder.
void BM_FastDecodeMixed(benchmark::State& state) {
    std::string text = mixed_text(false);
    const auto* begin = reinterpret_cast<const uint8_t*>(text.data());
    const uint8_t* end = begin + text.size();
    for (auto _ : state) {
        // The sum keeps the decoded values in use; it passes 32 bits on this text and wraps, as
        // unsigned arithmetic defines.
        uint32_t sum = 0;
        // There is no step expression: the decoder returns the position after the character it
        // read, and that alone moves p towards end.
        for (const uint8_t* p = begin; p < end;) {
            uint32_t cp;
            p = unicode::fast_decode_utf8_char(p, end, &cp);
            sum += cp;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_CountUtf8Mixed(benchmark::State& state) {
    std::string text = mixed_text(false);
    const auto* begin = reinterpret_cast<const uint8_t*>(text.data());
    // The text is built before the loop, so only the counting is timed.
    for (auto _ : state) benchmark::DoNotOptimize(unicode::count_utf8(begin, begin + text.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

}  // namespace

BENCHMARK(BM_LoadUtf8Mixed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadUtf8MixedCrLf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadUtf8Ascii)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastDecodeMixed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountUtf8Mixed)->Unit(benchmark::kMillisecond);
