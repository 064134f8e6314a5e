// The garbage collector: one full collection, run at a safe point.
//
// Mark from every root (the root block, the symbol table, both stacks, the
// global context, the interpreter's code frames, the shadow root stack,
// pinned buffers, running lexer scans, the markers other modules add), then
// sweep: free the handles, the error records and the nodes nothing reached,
// slide the live buffers of each series frame down over the dead ones,
// release emptied frames and dead big frames. Nodes never change: a move
// rewrites the node's table entry, so cells keep their references.
#pragma once
#include <cstdint>

namespace zel::gc {

// Installs the collection and the datatypes' marking entries (runtime start).
void init();
// One full collection.
void collect();

// A module's roots: marked by every collection, in the order added.
using Marker = void (*)();
void add_marker(Marker m);
void remove_marker(Marker m);

// A module's entries kept only while something else keeps their key (the
// owner of a series, kept while the series is). Once every root is marked,
// `mark` is called again and again, the work list drained each time, until
// it marks nothing more (it answers whether it marked anything); then
// `drop` forgets the entries whose key was not kept.
struct Weak {
    bool (*mark)();
    void (*drop)();
};
void add_weak(Weak w);

// What the collections did, for `stats` and tests.
struct Stats {
    uint64_t collections;
    uint64_t nanoseconds;    // spent collecting, in all
    uint64_t live_bytes;     // in series frames and big frames after the last collection
    uint64_t freed_bytes;    // by the last collection
};
const Stats& stats();

}  // namespace zel::gc
