// Compaction of the series frames and the sweep of the big frames.
#include "runtime/memory/compact.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "runtime/memory/mark.h"
#include "runtime/memory/memory.h"

namespace zel::gc {

namespace {

// What freed space is filled with under stress: a cell read from it has
// an unknown type, a node read from it is no node.
constexpr uint8_t POISON_BYTE = 0xDB;

inline SeriesBuffer* at(uint8_t* p) { return reinterpret_cast<SeriesBuffer*>(p); }
inline uint64_t footprint(const SeriesBuffer* b) { return uint64_t{b->size} + BUFFER_OVERHEAD; }

// Turns [from, to) into one dead buffer, so that a walk of the frame steps
// over it. (It is made of whole buffers, each at least a header long.)
void fill_gap(uint8_t* from, uint8_t* to) {
    if (from == to) return;
    unpoison(from, BUFFER_OVERHEAD);
    SeriesBuffer* gap = at(from);
    gap->flags = 0;
    gap->node = 0;
    gap->size = static_cast<uint32_t>(to - from - BUFFER_OVERHEAD);
    gap->head = gap->tail = 0;
    gap->pins = 0;
}

// A kept buffer is its node's: where faults are looked for, one that is
// not (two buffers naming one node) stops the collection.
inline void check_owner([[maybe_unused]] const SeriesBuffer* b) {
#ifdef ZEL_SANITIZED
    if (node_table[b->node] == b) return;
    std::fprintf(stderr, "collector: a buffer names node %u, which is another's\n", b->node);
    std::abort();
#endif
}

// A buffer's death: its node goes back to its frame (an abandoned buffer
// has none).
void bury(SeriesBuffer* b) {
    if (b->node && (b->flags & SERIES_USED) && node_table[b->node] == b) memory::free_node(b->node);
}

// Copies a live buffer to `to` and points its node there.
void move_buffer(SeriesBuffer* b, uint8_t* to, uint64_t bytes) {
    unpoison(to, bytes);
    std::memmove(to, b, bytes);
    SeriesBuffer* nb = at(to);
    node_table[nb->node] = nb;
}

// The frames a moving compaction fills, bump by bump: those that were
// empty when it began, then new ones. (A moving compaction keeps the
// frames it empties for the next one: under stress, making and releasing
// frames at every safe point cost more than all the rest.)
struct ToSpace {
    std::vector<SeriesFrame*> spare;
    SeriesFrame* frame = nullptr;
    uint8_t* take(uint64_t bytes) {
        while (!frame || frame->heap + bytes > frame->end) {
            if (spare.empty()) {
                frame = memory::new_series_frame(bytes);
            } else {
                frame = spare.back();
                spare.pop_back();
            }
        }
        uint8_t* p = frame->heap;
        frame->heap += bytes;
        return p;
    }
};

// Compacts one frame: live buffers slide down (or, with `to`, leave for
// new frames), pinned ones stay. Returns the bytes given up.
uint64_t compact_frame(SeriesFrame* f, ToSpace* to) {
    uint8_t* dest = f->arena();
    uint8_t* old_heap = f->heap;
    for (uint8_t* p = f->arena(); p < old_heap;) {
        // (The walk reads header after header through the whole frame,
        // and each would wait on memory: what lies ahead is asked for.)
        __builtin_prefetch(p + 4096);
        SeriesBuffer* b = at(p);
        uint64_t bytes = footprint(b);
        uint8_t* next = p + bytes;
        if (b->pins) {
            fill_gap(dest, p);
            b->flags &= ~SERIES_MARK;
            dest = next;
        } else if (kept(b)) {
            check_owner(b);
            if (to) {
                move_buffer(b, to->take(bytes), bytes);
            } else {
                if (dest != p) move_buffer(b, dest, bytes);
                dest += bytes;
            }
        } else {
            bury(b);
        }
        p = next;
    }
    f->heap = dest;
    uint64_t freed = static_cast<uint64_t>(old_heap - dest);
    poison(dest, freed, to != nullptr);
    return freed;
}

void release_series_frame(SeriesFrame* f) {
    MemoryRecord& m = memory_record;
    if (f->prev) f->prev->next = f->next; else m.series_first = f->next;
    if (f->next) f->next->prev = f->prev; else m.series_last = f->prev;
    if (m.series_current == f) m.series_current = nullptr;
    memory::give_frame(f);
}

}  // namespace

void poison(void* at, uint64_t bytes, bool fill) {
    if (!bytes) return;
    if (fill) std::memset(at, POISON_BYTE, bytes);
#ifdef ZEL_ASAN
    ASAN_POISON_MEMORY_REGION(at, bytes);
#endif
}

uint64_t compact_series_frames(bool move_all) {
    // The frames as they were: a moving compaction adds new ones.
    std::vector<SeriesFrame*> frames;
    for (SeriesFrame* f = memory_record.series_first; f; f = f->next) frames.push_back(f);
    ToSpace to;
    if (move_all) {
        for (auto f = frames.rbegin(); f != frames.rend(); ++f)
            if ((*f)->heap == (*f)->arena()) to.spare.push_back(*f);
        std::erase_if(frames, [](SeriesFrame* f) { return f->heap == f->arena(); });
    }
    uint64_t freed = 0;
    for (SeriesFrame* f : frames) freed += compact_frame(f, move_all ? &to : nullptr);
    // Emptied frames go, but one frame always stays.
    if (!move_all) {
        for (SeriesFrame* f : frames)
            if (f->heap == f->arena() && (f->next || f->prev)) release_series_frame(f);
    }
    return freed;
}

uint64_t sweep_big_frames(bool move_all) {
    MemoryRecord& m = memory_record;
    uint64_t freed = 0;
    BigFrame** link = &m.big_first;
    std::vector<BigFrame*> moved;
    while (BigFrame* f = *link) {
        SeriesBuffer* b = f->buffer();
        bool live = b->pins || kept(b);
        b->flags &= ~SERIES_MARK;
        if (live && !(move_all && !b->pins)) {
            link = &f->next;
            continue;
        }
        if (live) {
            // A new big frame for it, appended once the walk is done.
            uint64_t bytes = footprint(b);
            BigFrame* nf = memory::take_big_frame(f->space);
            gc::unpoison(nf->buffer(), bytes);
            std::memcpy(nf->buffer(), b, bytes);
            node_table[b->node] = nf->buffer();
            moved.push_back(nf);
        } else {
            bury(b);
            freed += footprint(b);
        }
        *link = f->next;
        if (move_all) std::memset(b->data(), POISON_BYTE, b->size);
        memory::give_frame(f);
    }
    for (BigFrame* nf : moved) {
        *link = nf;
        link = &nf->next;
    }
    return freed;
}

uint64_t bytes_in_use() {
    uint64_t bytes = 0;
    for (SeriesFrame* f = memory_record.series_first; f; f = f->next)
        bytes += static_cast<uint64_t>(f->heap - f->arena());
    for (BigFrame* f = memory_record.big_first; f; f = f->next) bytes += f->space;
    return bytes;
}

}  // namespace zel::gc
