// The collector's interface to the rest of the runtime.
//
// Collections run only at safe points: the allocator never collects under a
// caller's feet. When it runs out of room it takes a fresh frame and sets
// `requested`; the interpreter's steps, calls and loops call `safe_point()`,
// which collects when asked to. C++ code that keeps series alive across a
// safe point holds them with the guards of guards.h (see docs/DESIGN.md);
// code that caches addresses across one registers a refresh below.
#pragma once
#include <csignal>
#include <cstdint>
#include "runtime/cell.h"
#include "runtime/memory/guards.h"
#include "runtime/signals.h"

namespace zel::collector {

// The collector runs only when active (off through runtime start).
extern bool active;
// A collection was asked for by the allocator; the next safe point runs it.
extern bool requested;
// Collect and move every live buffer at every `stress_every`-th safe point
// (ZEL_GC_STRESS=N).
extern bool stress;
extern uint32_t stress_every;
// Completed collections.
extern uint32_t cycles;
// Nonzero when a safe point may have work: a requested collection, stress
// mode or an interrupt. One word, so that the interpreter's check between
// expressions is a single load (together with the pending exit code: see
// signals.h); volatile sig_atomic_t because the interrupt handler sets it.
// It starts set, so that the first safe point reads the switches (stress
// keeps it set from then on); spurious sets cost one look.
inline constexpr volatile std::sig_atomic_t& attention = signals.each.attention;

// Makes the shadow root stack (runtime start).
void init();

// The collection itself; installed by the collector module when it exists.
using CollectFn = void (*)();
void set_collect(CollectFn fn);

inline void request() {
    if (active) {
        requested = true;
        attention = 1;
    }
}
// Runs a pending (or, under stress, an unconditional) collection.
void collect_now();
// Runs a collection whether collections are on or not (`recycle`).
void collect();
inline void safe_point() {
    if (requested || stress) collect_now();
}

// After buffers moved. A cache that keeps an address derived from a
// movable buffer beyond one call (a record too hot to look up through the
// node table each time) registers how to read its addresses again.
// `collect_now` runs the list after every collection, which may have moved
// any buffer neither fixed nor pinned; code that moves buffers any other
// way (a test's mover) runs it itself. (The memory manager's own moves,
// by expansion, tell the one cache that needs it at once: see
// memory::note_changed.)
using Refresh = void (*)();
// Adds `fn` to the list; a function already there is not added again.
void on_moved(Refresh fn);
// Takes `fn` off the list (a cache that ends before the runtime does).
void off_moved(Refresh fn);
// Runs every refresh on the list, in the order they were added.
void buffers_moved();

}  // namespace zel::collector
