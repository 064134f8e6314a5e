// Collector switches, the safe-point entry, the shadow root stack and the
// refreshes run after buffers moved.
#include "runtime/memory/collector.h"
#include <algorithm>
#include <vector>
#include "runtime/errors.h"
#include "runtime/memory/heap.h"
#include "runtime/memory/memory.h"

namespace zel::collector {

bool active = false;
bool requested = false;
bool stress = false;
uint32_t stress_every = 1;
uint32_t cycles = 0;

Cell** roots = nullptr;
uint32_t roots_used = 0;
uint32_t roots_capacity = 0;

namespace {
CollectFn collect_fn = nullptr;
std::vector<Refresh> refreshes;
}  // namespace

void set_collect(CollectFn fn) { collect_fn = fn; }

void init() {
    if (!roots) {
        roots_capacity = 256;
        roots = static_cast<Cell**>(sys::alloc(roots_capacity * sizeof(Cell*)));
    }
    roots_used = 0;
}

void collect_now() {
    static uint32_t stress_count = 0;
    static uint64_t allocated_seen = 0;
    // Under stress, only a safe point reached after something was allocated
    // counts: nowhere else could a collection have been asked for, and
    // collecting there would only mark the same heap again. (Between
    // collections the allocator's counts only grow; pixel bytes count on
    // their own and can ask for a collection too.)
    if (!requested && stress) {
        uint64_t allocated = memory::allocated_since + memory::outside_since;
        bool fresh = allocated != allocated_seen;
        allocated_seen = allocated;
        if (!fresh || ++stress_count < stress_every) return;
    }
    stress_count = 0;
    requested = false;
    if (active) collect();
    allocated_seen = memory::allocated_since + memory::outside_since;
}

void collect() {
    if (!collect_fn) return;
    collect_fn();
    ++cycles;
    buffers_moved();
}

void on_moved(Refresh fn) {
    if (std::find(refreshes.begin(), refreshes.end(), fn) == refreshes.end()) refreshes.push_back(fn);
}

void off_moved(Refresh fn) { std::erase(refreshes, fn); }

// (By index: a refresh may register another.)
void buffers_moved() {
    for (size_t i = 0; i < refreshes.size(); ++i) refreshes[i]();
}

void grow_roots() {
    roots_capacity = roots_capacity ? roots_capacity * 2 : 256;
    roots = static_cast<Cell**>(sys::realloc(roots, roots_capacity * sizeof(Cell*)));
}

// An out-of-order pop would mean a guard outlived its scope; kept sound anyway.
void pop_root_out_of_order(Cell* c) {
    for (uint32_t i = roots_used; i-- > 0;) {
        if (roots[i] == c) {
            for (uint32_t j = i; j + 1 < roots_used; ++j) roots[j] = roots[j + 1];
            --roots_used;
            return;
        }
    }
}

uint32_t root_count() { return roots_used; }
Cell* root_at(uint32_t i) { return roots[i]; }

}  // namespace zel::collector
