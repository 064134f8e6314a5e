// vector! arithmetic at scale beside the same loops in plain C++: adding two
// 10M-element vectors of 32-bit integers and of 64-bit floats (a new result
// each time), and multiplying a 10M-element integer vector by a number in
// place. The Zel cases go through the action's stack entry, as an
// interpreted `a + b` does. The aim is Zel within 2x of the C++ loop;
// bench/vector_bench.py sets these beside Python's array module.
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstring>
#include <memory>
#include "bench/bench_support.h"
#include "runtime/actions_stack.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/vector.h"
#include "runtime/memory/collector.h"
#include "runtime/memory/gc.h"
#include "runtime/memory/mark.h"

namespace {

using namespace zel;

constexpr int64_t N = 10'000'000;

// The operand vectors, kept alive by a marker for the whole run.
Cell operands[4];
int used = 0;
void mark_operands() { gc::mark_cells(operands, operands + used); }

// A vector of N elements, element i being f(i).
template <typename T, typename F>
Cell* make_vector(uint32_t type, F f) {
    if (used == 0) gc::add_marker(mark_operands);
    Cell* v = &operands[used];
    vector::make_at(v, type, sizeof(T), N);
    uint8_t* p = series::grow_tail(series::node(v), N * sizeof(T));
    for (int64_t i = 0; i < N; ++i) {
        T e = f(i);
        std::memcpy(p + i * sizeof(T), &e, sizeof(T));
    }
    ++used;
    return v;
}

// One `a op b` as the interpreter calls it, at a safe point as the
// interpreter's steps are (so that the results made before are collected);
// the result stays at the base.
void call(void (*entry)(const int32_t*), const Cell* a, const Cell* b) {
    collector::safe_point();
    static constexpr int32_t refs[3] = {-1, -1, -1};
    stack::arguments = stack::top = stack::bottom;
    stack::push(a);
    stack::push(b);
    entry(refs);
}

void per_element(benchmark::State& state) {
    state.counters["ns/element"] = benchmark::Counter(static_cast<double>(state.iterations() * N),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ZelAddInt32(benchmark::State& state) {
    bench::start_runtime();
    static Cell* a = make_vector<int32_t>(TYPE_INTEGER, [](int64_t i) { return int32_t(i); });
    static Cell* b = make_vector<int32_t>(TYPE_INTEGER, [](int64_t i) { return int32_t(3 * i); });
    for (auto _ : state) call(actions::add_stack, a, b);
    per_element(state);
}
BENCHMARK(BM_ZelAddInt32)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_CppAddInt32(benchmark::State& state) {
    std::unique_ptr<int32_t[]> a(new int32_t[N]), b(new int32_t[N]);
    for (int64_t i = 0; i < N; ++i) a[i] = int32_t(i), b[i] = int32_t(3 * i);
    for (auto _ : state) {
        std::unique_ptr<int32_t[]> r(new int32_t[N]);
        for (int64_t i = 0; i < N; ++i) r[i] = int32_t(uint32_t(a[i]) + uint32_t(b[i]));
        benchmark::DoNotOptimize(r.get());
    }
    per_element(state);
}
BENCHMARK(BM_CppAddInt32)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_ZelAddFloat64(benchmark::State& state) {
    bench::start_runtime();
    static Cell* a = make_vector<double>(TYPE_FLOAT, [](int64_t i) { return double(i) * 0.5; });
    static Cell* b = make_vector<double>(TYPE_FLOAT, [](int64_t i) { return double(i) * 0.25; });
    for (auto _ : state) call(actions::add_stack, a, b);
    per_element(state);
}
BENCHMARK(BM_ZelAddFloat64)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_CppAddFloat64(benchmark::State& state) {
    std::unique_ptr<double[]> a(new double[N]), b(new double[N]);
    for (int64_t i = 0; i < N; ++i) a[i] = double(i) * 0.5, b[i] = double(i) * 0.25;
    for (auto _ : state) {
        std::unique_ptr<double[]> r(new double[N]);
        for (int64_t i = 0; i < N; ++i) r[i] = a[i] + b[i];
        benchmark::DoNotOptimize(r.get());
    }
    per_element(state);
}
BENCHMARK(BM_CppAddFloat64)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// In place, by 3 (the values wrap, as the loop below wraps them).
void BM_ZelMulInt32Scalar(benchmark::State& state) {
    bench::start_runtime();
    static Cell* a = make_vector<int32_t>(TYPE_INTEGER, [](int64_t i) { return int32_t(i); });
    Cell three;
    set_integer(&three, 3);
    for (auto _ : state) call(actions::multiply_stack, a, &three);
    per_element(state);
}
BENCHMARK(BM_ZelMulInt32Scalar)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_CppMulInt32Scalar(benchmark::State& state) {
    std::unique_ptr<int32_t[]> a(new int32_t[N]);
    for (int64_t i = 0; i < N; ++i) a[i] = int32_t(i);
    for (auto _ : state) {
        for (int64_t i = 0; i < N; ++i) a[i] = int32_t(uint32_t(a[i]) * 3u);
        benchmark::DoNotOptimize(a.get());
    }
    per_element(state);
}
BENCHMARK(BM_CppMulInt32Scalar)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
