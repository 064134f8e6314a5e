// Compaction of the series frames and the sweep of the big frames.
#include "runtime/memory/compact.h"
#include <algorithm>
#include <bit>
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

// Buffers' deaths: each one's node goes back to its frame (an abandoned
// buffer has none). Buffers made together die together, and their nodes
// mostly come from one node frame: the last one's frame is kept, so that
// the next is found without a lookup. (The nodes are freed in the same
// order either way.)
struct Graves {
    NodeFrame* frame = nullptr;
    // The node and flags as the walk read them from the buffer's header.
    [[gnu::always_inline]] void bury(const SeriesBuffer* b, Node n, uint32_t flags) {
        if (!n || !(flags & SERIES_USED) || node_table[n] != b) return;
        if (!frame || n - frame->base >= frame->count) [[unlikely]] {
            frame = memory::node_frame_of(n);
            if (!frame) return;
        }
        memory::free_node_of(frame, n);
    }
    void bury(const SeriesBuffer* b) { bury(b, b->node, b->flags); }
};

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

// A frame to compact, from `from` on: every buffer before it stays where
// it is.
struct Walk {
    SeriesFrame* frame;
    uint8_t* from;
};

// Compacts one frame: live buffers slide down (or, with `to`, leave for
// new frames), pinned ones stay. Returns the bytes given up. (Out of line:
// in its caller, the walk's pointers were kept on the stack and read back
// for every buffer.)
[[gnu::noinline]] uint64_t compact_frame(Walk w, ToSpace* to, Graves& graves) {
    SeriesFrame* f = w.frame;
    uint8_t* dest = w.from;
    uint8_t* const old_heap = f->heap;
    // (The mark bits read through a local: the moves and burials write
    // memory, which the compiler cannot tell from the vector's.)
    const uint64_t* const bits = marks_of_nodes.data();
    Graves local = graves;
    for (uint8_t* p = w.from; p < old_heap;) {
        // (The walk reads header after header through the whole frame,
        // and each would wait on memory: what lies ahead is asked for.)
        __builtin_prefetch(p + 4096);
        SeriesBuffer* b = at(p);
        uint64_t bytes = footprint(b);
        uint8_t* next = p + bytes;
        uint32_t flags = b->flags;
        Node n = b->node;
        // (kept(), its bits at hand.)
        bool live = (flags & SERIES_MARK) || ((flags & SERIES_USED) && ((bits[n / 64] >> (n % 64)) & 1));
        if (b->pins) [[unlikely]] {
            auto& gaps = memory::pinned_gaps;
            if (dest != p && (gaps.empty() || gaps.back().frame != f)) gaps.push_back(memory::PinnedGap{f, dest, b});
            fill_gap(dest, p);
            b->flags &= ~SERIES_MARK;
            dest = next;
        } else if (live) {
            check_owner(b);
            if (to) {
                move_buffer(b, to->take(bytes), bytes);
            } else {
                if (dest != p) move_buffer(b, dest, bytes);
                dest += bytes;
            }
        } else {
            local.bury(b, n, flags);
        }
        p = next;
    }
    graves = local;
    f->heap = dest;
    uint64_t freed = static_cast<uint64_t>(old_heap - dest);
    poison(dest, freed, to != nullptr);
    return freed;
}

// The nodes of [from, to) the mark phase kept.
uint64_t marked_between(Node from, Node to) {
    const uint64_t* bits = marks_of_nodes.data();
    uint64_t count = 0;
    for (Node n = from; n < to;) {
        uint64_t word = bits[n / 64] >> (n % 64);
        uint32_t span = std::min<uint32_t>(64 - n % 64, to - n);
        if (span < 64) word &= (uint64_t{1} << span) - 1;
        count += static_cast<uint64_t>(std::popcount(word));
        n += span;
    }
    return count;
}

// The walks a sweep needs when nothing but deaths left dead room since the
// last one (and the gaps that one left): in each frame, from its first
// dead buffer on, since every buffer before it stays where it is; a frame
// where none died is passed over. A node frame whose kept nodes are as
// many as its used ones lost none (a bit set on a free node is a fault;
// should one hide a death, that buffer waits for a later sweep); the
// others' nodes are looked through for the dead, each naming its frame.
// When more than an eighth of the nodes died, as in a program that
// allocates as it goes, they lie all over every frame: every frame is
// walked whole without that look. Empty frames are walked, to be
// released.
std::vector<Walk> walks_after_deaths(const std::vector<SeriesFrame*>& frames) {
    std::vector<Walk> whole;
    for (SeriesFrame* f : frames) whole.push_back(Walk{f, f->arena()});
    std::vector<const NodeFrame*> losing;
    uint64_t used = 0, dead = 0;
    for (const NodeFrame* f = memory_record.node_first; f; f = f->next) {
        uint64_t kept = marked_between(f->base, f->base + f->count);
        used += f->used;
        if (kept == f->used) continue;
        losing.push_back(f);
        dead += f->used > kept ? f->used - kept : 0;
    }
    if (dead * 8 > used) return whole;
    // By address, each from its end: nothing to walk yet.
    std::vector<Walk> by_address;
    for (SeriesFrame* f : frames) by_address.push_back(Walk{f, f->heap == f->arena() ? f->arena() : f->heap});
    std::sort(by_address.begin(), by_address.end(), [](Walk a, Walk b) { return a.frame < b.frame; });
    auto lower = [&](uint8_t* p) {
        auto at = std::upper_bound(by_address.begin(), by_address.end(), p,
                                   [](const uint8_t* q, Walk w) { return q < w.frame->arena(); });
        // (A big buffer or one from the runtime heap lies in no series frame.)
        if (at == by_address.begin() || p >= (at - 1)->frame->heap) return;
        (at - 1)->from = std::min((at - 1)->from, p);
    };
    const uint64_t* bits = marks_of_nodes.data();
    for (const NodeFrame* f : losing) {
        for (Node n = f->base; n < f->base + f->count;) {
            // (Most words have every bit set: 64 nodes kept at one look.)
            uint64_t word = bits[n / 64];
            if (word == ~uint64_t{0}) {
                n = (n / 64 + 1) * 64;
                continue;
            }
            if (!((word >> (n % 64)) & 1) && memory::node_in_use(n)) lower(reinterpret_cast<uint8_t*>(node_table[n]));
            ++n;
        }
    }
    // (A gap before a buffer still pinned cannot close yet.)
    for (const memory::PinnedGap& g : memory::pinned_gaps)
        if (!g.pinned->pins) lower(g.from);
    std::vector<Walk> walks;
    for (SeriesFrame* f : frames) {
        auto at = std::lower_bound(by_address.begin(), by_address.end(), f, [](Walk w, SeriesFrame* s) { return w.frame < s; });
        if (at->from < f->heap || f->heap == f->arena()) walks.push_back(*at);
    }
    return walks;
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

uint64_t compact_series_frames(bool move_all, bool every_frame) {
    // The frames as they were: a moving compaction adds new ones.
    std::vector<SeriesFrame*> frames;
    for (SeriesFrame* f = memory_record.series_first; f; f = f->next) frames.push_back(f);
    ToSpace to;
    if (move_all) {
        for (auto f = frames.rbegin(); f != frames.rend(); ++f)
            if ((*f)->heap == (*f)->arena()) to.spare.push_back(*f);
        std::erase_if(frames, [](SeriesFrame* f) { return f->heap == f->arena(); });
    }
    std::vector<Walk> walks;
    if (move_all || every_frame) {
        for (SeriesFrame* f : frames) walks.push_back(Walk{f, f->arena()});
    } else {
        walks = walks_after_deaths(frames);
    }
    // The gaps a walk passes over stay listed; the walk lists those it
    // leaves.
    std::erase_if(memory::pinned_gaps, [&](const memory::PinnedGap& g) {
        return std::any_of(walks.begin(), walks.end(), [&](Walk w) { return w.frame == g.frame && w.from <= g.from; });
    });
    uint64_t freed = 0;
    Graves graves;
    for (Walk w : walks) freed += compact_frame(w, move_all ? &to : nullptr, graves);
    // Emptied frames go, but one frame always stays.
    if (!move_all) {
        for (Walk w : walks)
            if (w.frame->heap == w.frame->arena() && (w.frame->next || w.frame->prev)) release_series_frame(w.frame);
    }
    return freed;
}

uint64_t sweep_big_frames(bool move_all) {
    MemoryRecord& m = memory_record;
    uint64_t freed = 0;
    BigFrame** link = &m.big_first;
    std::vector<BigFrame*> moved;
    Graves graves;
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
            graves.bury(b);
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
