// The memory plans hold, as a share of the heap, on the allocating programs
// of bench/lang: a program is run whole once, and the counters report the
// plans' bytes (the block plans' and the whole-function plans'), the series
// bytes in use and the plans' share of them, as the run ends (garbage
// included) and after a full collection (what the program still holds).
#include <benchmark/benchmark.h>
#include <cstring>
#include <string>
#include "bench/bench_support.h"
#include "boot/library.h"
#include "runtime/evaluator/block_plan.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/evaluator/pure_plan.h"
#include "runtime/lexer/lexer.h"
#include "runtime/memory/collector.h"
#include "runtime/memory/gc.h"
#include "runtime/memory/memory.h"

namespace {

using namespace zel;

void start() {
    static bool loaded = false;
    bench::start_runtime();
    if (!loaded) boot::load_library();
    loaded = true;
    collector::active = true;  // as the console's start turns it on once the library is in
}

void eval_text(const std::string& text) {
    Cell code;
    lexer::scan(&code, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), false,
                true, true, true, nullptr, nullptr, nullptr, nullptr);
    interpreter::eval_block(&code, false);
}

uint64_t plan_bytes() { return block_plan::bytes_held() + pure_plan::bytes_held(); }

void BM_PlanShare(benchmark::State& state, const char* program) {
    start();
    for (auto _ : state) {
        eval_text(std::string("do %") + ZEL_SOURCE_DIR + "/bench/lang/" + program + ".zel");
    }
    uint64_t held = plan_bytes();
    uint64_t used = memory::counts().series_bytes_used;
    gc::collect();
    uint64_t kept = plan_bytes();
    uint64_t live = memory::counts().series_bytes_used;
    state.counters["plan_bytes"] = static_cast<double>(held);
    state.counters["heap_bytes"] = static_cast<double>(used);
    state.counters["share_%"] = used ? 100.0 * static_cast<double>(held) / static_cast<double>(used) : 0;
    state.counters["kept_plan_bytes"] = static_cast<double>(kept);
    state.counters["kept_heap_bytes"] = static_cast<double>(live);
    state.counters["kept_share_%"] = live ? 100.0 * static_cast<double>(kept) / static_cast<double>(live) : 0;
}
BENCHMARK_CAPTURE(BM_PlanShare, tree, "tree")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_PlanShare, alloc, "alloc")->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
