// Frames given back by the collector (big frames whose buffer died, series
// frames compaction emptied) wait in a small cache for the next frame of
// about their size.
//
// A program that makes the same large binary or string again and again
// (an image channel, a file read in a loop, a text built to the same
// length) would otherwise map a fresh frame each time, have the kernel
// fault and zero every page of it (2 MiB at a time in huge pages), and
// unmap it at the next sweep: on a 3 MB binary that cost ten times the
// work of filling it. So would a program whose heap fills and empties
// between collections (a layout made again and again): the frames a sweep
// empties are filled again before the next collection, and fresh ones are
// dear here, since this virtual machine hands a process huge pages the
// host must back first (about 2.4 ms a MB against 0.13) once the machine
// has been idle a few seconds. The cache is bounded, so that what a
// program stops using still goes back to the system: frames of at most
// CACHE_LARGEST each, together at most what the heap may take before the
// next collection (the collector's budget; CACHE_FLOOR at the least); the
// oldest leave first to make room, and as many bytes as a frame mapped
// fresh leave before it is mapped, so that memory held waiting never adds
// to the most the process holds.
//
// A request no waiting frame fits closely is cut from the front of the
// smallest one larger than it, the rest waiting on as a frame of its own:
// a text of 4 MB made after a collection gave up frames of 10 MB would
// otherwise be mapped fresh (each page of it faulted and zeroed) beside
// 60 MB of memory already touched and unused. The pages stay mapped as
// they were; each piece is given back to the system on its own later
// (unmapping part of a mapping is allowed).
#include <algorithm>
#include <cstring>
#include "runtime/memory/compact.h"
#include "runtime/memory/memory.h"

namespace zel::memory {

namespace {

constexpr int CACHE_FRAMES = 128;
constexpr uint64_t CACHE_LARGEST = 32u << 20;
constexpr uint64_t CACHE_FLOOR = 64u << 20;

uint64_t cache_bound() { return std::max(CACHE_FLOOR, collect_budget); }

// Frames waiting, with the bytes each may use.
struct Cached {
    void* frame;
    uint64_t room;
};
Cached cache[CACHE_FRAMES];  // oldest first
int cached = 0;
uint64_t cached_bytes = 0;

// Where a frame's platform block starts: its size prefix (see alloc_frame).
constexpr uint64_t PREFIX = 16;
// The least rest worth keeping as a frame of its own after a cut; a
// smaller one stays with the piece taken.
constexpr uint64_t LEAST_REST = 256u << 10;

void* uncache(int i) {
    void* f = cache[i].frame;
    gc::unpoison(f, cache[i].room);
    cached_bytes -= cache[i].room;
    memory_record.total += cache[i].room;
    std::memmove(cache + i, cache + i + 1, sizeof(Cached) * static_cast<size_t>(cached - i - 1));
    --cached;
    return f;
}

}  // namespace

void* reuse_frame(uint64_t size) {
    // The newest frame that fits and wastes at most a quarter of the request.
    for (int i = cached - 1; i >= 0; --i)
        if (cache[i].room >= size && cache[i].room - size <= size / 4) return uncache(i);
    // Else the front of the smallest larger one, cut on a page boundary.
    int best = -1;
    for (int i = cached - 1; i >= 0; --i)
        if (cache[i].room >= size && (best < 0 || cache[i].room < cache[best].room)) best = i;
    if (best < 0) {
        // A frame is to be mapped: as much waiting memory goes first.
        for (uint64_t freed = 0; cached > 0 && freed < size;) {
            freed += cache[0].room;
            free_frame(uncache(0));
        }
        return nullptr;
    }
    uint64_t taken = round_up(size + PREFIX, PAGE_SIZE);  // the piece's block, its prefix included
    // (A big frame taken fresh lies past the start of its block's first
    // page: see alloc_frame. The piece and the rest lie after prefixes.)
    auto* block = block_of(cache[best].frame);
    uint64_t at = static_cast<uint64_t>(static_cast<uint8_t*>(cache[best].frame) - block);
    uint64_t whole = cache[best].room + at;
    if (whole - taken < LEAST_REST) return uncache(best);
    uint8_t* rest = block + taken;
    uint64_t rest_block = whole - taken;
    gc::unpoison(rest, PREFIX);
    std::memcpy(rest, &rest_block, sizeof rest_block);
    std::memcpy(block, &taken, sizeof taken);
    // The rest keeps the cut frame's place in the cache (its age), with
    // its own room; the piece leaves as a frame taken whole.
    cache[best].frame = rest + PREFIX;
    cache[best].room = whole - taken - PREFIX;
    // What waits loses the piece's block and gains the rest's prefix.
    uint64_t left = taken + PREFIX - at;
    cached_bytes -= left;
    memory_record.total += left;
    void* piece = block + PREFIX;
    gc::unpoison(piece, taken - PREFIX);
    return piece;
}

void give_frame(void* frame) {
    uint64_t room = frame_room(frame);
    if (room > CACHE_LARGEST) {
        gc::unpoison(frame, room);
        free_frame(frame);
        return;
    }
    while (cached > 0 && (cached == CACHE_FRAMES || cached_bytes + room > cache_bound())) free_frame(uncache(0));
    cache[cached++] = {frame, room};
    cached_bytes += room;
    // A waiting frame is memory the program no longer uses: the figures
    // `stats` reports leave it out until it is taken again.
    memory_record.total -= room;
    // Unaddressable while it waits (AddressSanitizer builds), so that a
    // reader of a dead buffer is caught; made addressable again before it
    // is used or unmapped (the shadow would outlive the mapping).
    gc::poison(frame, room, false);
}

void trim_frame_cache() {
    while (cached > 0 && cached_bytes > cache_bound()) free_frame(uncache(0));
}

void free_frame_cache() {
    while (cached > 0) free_frame(uncache(cached - 1));
}

}  // namespace zel::memory
