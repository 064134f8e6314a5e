// Zelbin speed: decoding the boot payload (with the boot scripts' run time
// beside it), and
// encoding and decoding a block of 1M mixed scalars and strings in both
// layouts. bench/zelbin_bench.py runs this beside Python's pickle.
#include <benchmark/benchmark.h>
#include <chrono>
#include <string>
#include <vector>
#include "boot/library.h"
#include "boot/payload.h"
#include "boot/zelbin/zelbin.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/string.h"
#include "runtime/memory/collector.h"
#include "runtime/memory/cycles.h"
#include "runtime/runtime.h"
#include "runtime/stack.h"

namespace {

using namespace zel;

void uncaught(const Cell*) {}

// The boot scripts' run time, measured once: they define the library and
// cannot run twice in one process.
double scripts_us = 0;

void start() {
    static bool started = false;
    if (started) return;
    cycles::init();
    runtime::init();
    boot::prepare_library();
    auto t0 = std::chrono::steady_clock::now();
    boot::run_library();
    scripts_us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    stack::set_uncaught_handler(uncaught);
    started = true;
}

void BM_DecodeBootPayload(benchmark::State& state) {
    start();
    for (auto _ : state) {
        collector::RootedCell out;
        block::make_at(out.get(), 1);
        zelbin::decode(boot::PAYLOAD, boot::PAYLOAD_SIZE, out.get());
        state.PauseTiming();
        collector::collect_now();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * boot::PAYLOAD_SIZE));
    state.counters["payload_bytes"] = static_cast<double>(boot::PAYLOAD_SIZE);
    state.counters["boot_scripts_us"] = scripts_us;
}
BENCHMARK(BM_DecodeBootPayload)->Unit(benchmark::kMicrosecond);


// 1M values: integers, floats and short strings in turn.
void mixed(Cell* out) {
    constexpr int N = 1000000;
    block::make_at(out, N);
    for (int i = 0; i < N; ++i) {
        Cell v;
        if (i % 3 == 0) set_integer(&v, i * 7919);
        else if (i % 3 == 1) set_float(&v, i * 0.37);
        else {
            std::string s = "item-" + std::to_string(i);
            string::make_in(&v, static_cast<uint32_t>(s.size()), 1);
            string::concatenate_literal(&v, s.c_str());
        }
        *series::alloc_tail_cell(series::node(out)) = v;
    }
}

void BM_Encode1M(benchmark::State& state) {
    start();
    collector::RootedCell value;
    mixed(value.get());
    bool compact = state.range(0) != 0;
    size_t size = 0;
    for (auto _ : state) size = zelbin::encode(value.get(), compact).size();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    state.counters["encoded_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_Encode1M)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_Decode1M(benchmark::State& state) {
    start();
    collector::RootedCell value;
    mixed(value.get());
    std::vector<uint8_t> bytes = zelbin::encode(value.get(), state.range(0) != 0);
    for (auto _ : state) {
        collector::RootedCell out;
        block::make_at(out.get(), 1);
        zelbin::decode(bytes.data(), bytes.size(), out.get());
        state.PauseTiming();
        *out.get() = Cell{};
        set_none(out.get());
        collector::collect_now();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Decode1M)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
