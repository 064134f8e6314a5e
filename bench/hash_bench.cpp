// Hash tables against std::unordered_map: interning and looking up 1M
// distinct names in a symbol-kind table, and indexing and finding 1M word
// cells in a hash! table.
#include <benchmark/benchmark.h>
#include "bench/bench_support.h"
#include <string>
#include <unordered_map>
#include <vector>
#include "runtime/actions.h"
#include "runtime/memory/cycles.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/word.h"
#include "runtime/lib/hash.h"
#include "runtime/lib/hashtable.h"
#include "runtime/runtime.h"

namespace {

using namespace zel;

// The number of names, of word cells and of items counted per iteration, so all rates here are per
// key.
constexpr int N = 1'000'000;

void ensure_started() { bench::start_runtime(); }

const std::vector<std::string>& names() {
    static std::vector<std::string> v = [] {
        std::vector<std::string> out;
        out.reserve(N);
        // The product wraps modulo 2^32, and an odd multiplier maps distinct i to distinct
        // results, so no name repeats. It also scatters the digits: i = 1 gives 2654435761, i = 2
        // gives 1013904226.
        for (int i = 0; i < N; ++i) out.push_back("word-" + std::to_string(i * 2654435761u));
        return out;
    }();
    return v;
}

// A fresh symbol-kind table over a fresh block.
Node new_symbol_table() {
    Cell blk;
    // Starts with room for 4000 cells against the million names put in later, so whatever growth
    // that takes falls inside the insertion timing.
    set_series(&blk, TYPE_BLOCK, series::alloc_cells(4000));
    return hashtable::make(4000, &blk, hashtable::KIND_SYMBOL, 0);
}

// Serves both insertion and lookup: the lookup benchmark makes this same call on names that are
// already in the table.
uint32_t intern(Node t, const std::string& s) {
    return hashtable::put_symbol(t, reinterpret_cast<const uint8_t*>(s.data()), static_cast<uint32_t>(s.size()), false);
}

void BM_SymbolTableInsert(benchmark::State& state) {
    ensure_started();
    // Fetched before the loop, so making the strings on first use is not timed.
    const auto& v = names();
    for (auto _ : state) {
        Node t = new_symbol_table();
        for (const std::string& s : v) benchmark::DoNotOptimize(intern(t, s));
    }
    state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_SymbolTableInsert)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_UnorderedMapInsertNames(benchmark::State& state) {
    const auto& v = names();
    for (auto _ : state) {
        // No reserve here, so the map's rehashing is timed as it grows, and so is its destruction
        // at the end of each iteration.
        std::unordered_map<std::string, uint32_t> m;
        uint32_t id = 0;
        for (const std::string& s : v) benchmark::DoNotOptimize(m.emplace(s, ++id));
    }
    state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_UnorderedMapInsertNames)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_SymbolTableLookup(benchmark::State& state) {
    ensure_started();
    const auto& v = names();
    // Static because the library may call this function several times while it settles on an
    // iteration count; 0 means not yet filled. The filling stays outside the timed loop.
    static Node t = 0;
    if (!t) {
        t = new_symbol_table();
        for (const std::string& s : v) intern(t, s);
    }
    for (auto _ : state)
        for (const std::string& s : v) benchmark::DoNotOptimize(intern(t, s));
    state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_SymbolTableLookup)->Unit(benchmark::kMillisecond);

void BM_UnorderedMapLookupNames(benchmark::State& state) {
    const auto& v = names();
    std::unordered_map<std::string, uint32_t> m;
    uint32_t id = 0;
    for (const std::string& s : v) m.emplace(s, ++id);
    // Every name was put in above, so find always hits and its result can be dereferenced without
    // a test against end().
    for (auto _ : state)
        for (const std::string& s : v) benchmark::DoNotOptimize(m.find(s)->second);
    state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_UnorderedMapLookupNames)->Unit(benchmark::kMillisecond);

// Symbol ids are dense: std::hash would place them in order, which no real
// key set does. The baseline scatters them with the same finaliser.
struct ScatterHash {
    size_t operator()(uint32_t k) const { return hashtable::hash_int(k); }
};
using IdMap = std::unordered_map<uint32_t, uint32_t, ScatterHash>;

// A block of N word! cells with distinct symbols (interned once).
Cell word_block() {
    // The cells are made once and kept; each call returns a new block cell over the same node, so
    // all the word benchmarks read the same symbols in the same order.
    static Node node = 0;
    if (!node) {
        node = series::alloc_cells(N);
        for (const std::string& s : names()) {
            uint32_t sym = symbol::make(s.c_str());
            *series::alloc_tail_cell(node) = Cell{TYPE_WORD, 0, sym, 0xFFFFFFFFu};
        }
    }
    Cell blk;
    set_series(&blk, TYPE_BLOCK, node);
    return blk;
}

void BM_HashBlockInsertWords(benchmark::State& state) {
    ensure_started();
    Cell blk = word_block();
    // Each iteration builds a whole table from the block's cells, with N given up front; the map
    // below reserves N to match.
    for (auto _ : state) benchmark::DoNotOptimize(hashtable::make(N, &blk, hashtable::KIND_HASH, 0));
    state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_HashBlockInsertWords)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_UnorderedMapInsertIds(benchmark::State& state) {
    ensure_started();
    Cell blk = word_block();
    // The pointer is taken once and used throughout, which holds as long as nothing in the loop
    // changes or moves the series; the map allocates on the C++ heap.
    const Cell* cells = series::buffer_of(&blk)->head_cell();
    for (auto _ : state) {
        IdMap m;
        m.reserve(N);
        for (uint32_t i = 0; i < N; ++i) m.emplace(word::symbol(cells + i), i);
        benchmark::DoNotOptimize(m.size());
    }
    state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_UnorderedMapInsertIds)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_HashBlockFindWords(benchmark::State& state) {
    ensure_started();
    Cell blk = word_block();
    // Built over the block of the first call. Later calls get another cell for the same node, so
    // their keys still match what was indexed.
    static Node t = hashtable::make(N, &blk, hashtable::KIND_HASH, 0);
    for (auto _ : state) {
        for (uint32_t i = 0; i < N; ++i) {
            // The key is a copy of a cell from the indexed block, so each search is for a word
            // that is there. Reaching the buffer and copying the cell are part of the time.
            Cell key = series::buffer_of(&blk)->head_cell()[i];
            benchmark::DoNotOptimize(hashtable::find(t, &key, 0, 1, COMP_EQUAL, false, false));
        }
    }
    state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_HashBlockFindWords)->Unit(benchmark::kMillisecond);

void BM_UnorderedMapFindIds(benchmark::State& state) {
    ensure_started();
    Cell blk = word_block();
    const Cell* cells = series::buffer_of(&blk)->head_cell();
    IdMap m;
    m.reserve(N);
    for (uint32_t i = 0; i < N; ++i) m.emplace(word::symbol(cells + i), i);
    // Only hits are measured, as in the table's search: the keys are the very ones emplaced above,
    // so the dereference is valid.
    for (auto _ : state)
        for (uint32_t i = 0; i < N; ++i) benchmark::DoNotOptimize(m.find(word::symbol(cells + i))->second);
    state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_UnorderedMapFindIds)->Unit(benchmark::kMillisecond);

}  // namespace
