// Frames, nodes and series buffers.
#include "runtime/memory/memory.h"
#include <sys/mman.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include "runtime/memory/collector.h"
#include "runtime/memory/compact.h"
#include "runtime/errors.h"
#include "runtime/memory/heap.h"
#include "platform/os.h"

namespace zel {

MemoryRecord memory_record;
SeriesBuffer** node_table = nullptr;

namespace {

// The node table is reserved once for this many nodes and committed by the
// kernel page by page as node frames touch it. 2^27 nodes (1 GiB of address
// space) is far beyond what the machine's memory can fill with series.
constexpr uint64_t NODE_TABLE_CAPACITY = 1ull << 27;
constexpr uint32_t MAX_NODE_FRAMES = static_cast<uint32_t>((NODE_TABLE_CAPACITY - 1) / NODES_PER_FRAME);
// Under a cap on address space (ulimit -v) the reservation is halved until
// it is granted, down to 2^20 nodes; the frames it can hold then bound the
// ranges taken, beyond which a new node is no-memory.
constexpr uint64_t NODE_TABLE_LEAST = 1ull << 20;
uint32_t node_frames_reserved = 0;

using memory::frame_of_range;
using memory::ranges_in_use;
uint32_t ranges_ever = 0;              // ranges from here on are still as the kernel gave them

[[noreturn]] void no_memory() { fire(ERR_INTERNAL, "no-memory"); }

// Writes each page of [from, from + bytes) once, leaving its bytes as they
// are. On this virtual machine a page the kernel has just backed still
// costs the host's work at its first write, about
// 1 to 3 ms a MB, several times what backing it cost: done here, where it
// is timed, rather than in the copy that fills the buffer, so that the
// time weighed against a collection (note_fresh_memory) is what fresh
// memory really costs. The writes that follow are then that much cheaper.
void touch_pages(uint8_t* from, uint64_t bytes) {
    for (uint64_t i = 0; i < bytes; i += PAGE_SIZE) {
        volatile uint8_t* p = from + i;
        *p = *p;
    }
}

uint64_t ns_since(std::chrono::steady_clock::time_point start) {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
}

uint32_t take_range() {
    for (uint32_t i = 0; i < ranges_in_use; ++i)
        if (!frame_of_range[i]) return i;
    if (ranges_in_use == node_frames_reserved) no_memory();
    return ranges_in_use++;
}

// Inserts a series frame into the address-sorted list.
void link_series_frame(SeriesFrame* f) {
    MemoryRecord& m = memory_record;
    if (!m.series_first) {
        f->next = f->prev = nullptr;
        m.series_first = m.series_last = f;
        return;
    }
    if (f < m.series_first) {
        f->prev = nullptr;
        f->next = m.series_first;
        m.series_first->prev = f;
        m.series_first = f;
        return;
    }
    SeriesFrame* after = m.series_first;
    while (after->next && after->next < f) after = after->next;
    f->prev = after;
    f->next = after->next;
    if (after->next) after->next->prev = f; else m.series_last = f;
    after->next = f;
}

}  // namespace

namespace memory {

NodeFrame** frame_of_range = nullptr;
uint32_t ranges_in_use = 0;

void init() {
    MemoryRecord& m = memory_record;
    m = MemoryRecord{};
    m.series_default = SERIES_FRAME_DEFAULT;
    m.series_next = SERIES_FRAME_DEFAULT;
    m.big_threshold = BIG_THRESHOLD;
    if (!node_table) {
        uint64_t capacity = NODE_TABLE_CAPACITY;
        void* p = MAP_FAILED;
        for (; capacity >= NODE_TABLE_LEAST; capacity /= 2) {
            p = mmap(nullptr, capacity * sizeof(SeriesBuffer*), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (p != MAP_FAILED) break;
        }
        if (p == MAP_FAILED) sys::runtime_error(94, ZEL_HERE());
        node_frames_reserved = static_cast<uint32_t>((capacity - 1) / NODES_PER_FRAME);
        node_table = static_cast<SeriesBuffer**>(p);
        // Past its first 262,144 nodes (2 MiB of entries) the table is taken
        // in huge pages: a program making hundreds of thousands of series
        // then faults once each 2 MiB of entries, and the collector's and
        // allocator's lookups miss the address cache far less (alloc's
        // 640,000 nodes: 7% of its time, for 1.1 MB more resident). Below
        // that it is committed a node frame's range at a time, as frames
        // are made: a small program's table, start-up's among them, would
        // otherwise be rounded up to a whole huge page.
        auto from = memory::round_up(reinterpret_cast<uintptr_t>(p) + platform::HUGE_PAGE, platform::HUGE_PAGE);
        uintptr_t to = reinterpret_cast<uintptr_t>(p) + capacity * sizeof(SeriesBuffer*);
        if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    }
    // Kept for the life of the process, outside the runtime's heap list, so
    // that the list's free-all at clean-up cannot leave it dangling. A fresh
    // table comes zeroed, its pages committed only as they are used; later
    // only the entries below the high-water mark can be set, so only those
    // need clearing.
    if (!frame_of_range) {
        void* p = mmap(nullptr, MAX_NODE_FRAMES * sizeof(NodeFrame*), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) sys::runtime_error(94, ZEL_HERE());
        frame_of_range = static_cast<NodeFrame**>(p);
    } else {
        std::memset(frame_of_range, 0, ranges_in_use * sizeof(NodeFrame*));
    }
    ranges_in_use = 0;
    abandoned_pinned.clear();
    pinned_gaps.clear();
    room_left = false;
    allocated_since = 0;
    collect_budget = COLLECT_FLOOR;
    fresh_ns = 0;
    collection_ns = 0;
    watch(0, 0);
    collector::on_moved(refresh_watched);
}

// Frames carry their platform block's size in a 16-byte prefix just before
// them, so that giving them back needs nothing else; 16 keeps the frame
// itself 16-byte aligned.
constexpr uint64_t FRAME_PREFIX = 16;

uint8_t* block_of(void* frame) {
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(frame) - FRAME_PREFIX) & ~uintptr_t{PAGE_SIZE - 1});
}

void* alloc_frame(uint64_t size, bool huge, bool populate, uint64_t header) {
    uint64_t rounded = round_up(size + FRAME_PREFIX, PAGE_SIZE);
    // Frames of a huge page or more (full-size series frames, the largest
    // big frames) are filled soon after they are made, so they are taken
    // in huge pages unless asked not to: a fault each 2 MiB rather than
    // each 4 KiB.
    bool in_huge = huge && rounded >= platform::HUGE_PAGE;
    // The frame's place in its block: after the prefix, or, with a header,
    // so that the header ends its block's first page and what follows it
    // starts on a huge page's boundary. A big frame's 48 bytes of headers
    // then lie in a small page of their own rather than at the head of its
    // data's first huge page: a text of 4 MiB takes two huge pages, not a
    // third for its last 48 bytes, and room grown on in place
    // (series::extend) starts on a boundary, to be backed in huge pages
    // too rather than in small ones behind a small page left at its start.
    uint64_t at = FRAME_PREFIX;
    if (in_huge && header) {
        at = PAGE_SIZE - header;
        rounded = PAGE_SIZE + round_up(size - header, PAGE_SIZE);
    }
    auto* block = static_cast<uint8_t*>(in_huge ? platform::alloc_virtual_huge(rounded, at > FRAME_PREFIX ? PAGE_SIZE : 0)
                                                : platform::alloc_virtual(rounded, populate));
    if (!block) no_memory();
    // (A kernel without the request faults the pages in as they are used.)
    if (in_huge && populate) madvise(block, rounded, MADV_POPULATE_WRITE);
    std::memcpy(block + at - FRAME_PREFIX, &rounded, sizeof rounded);
    memory_record.total += rounded;
    return block + at;
}

uint64_t frame_room(void* frame) {
    uint64_t rounded;
    std::memcpy(&rounded, static_cast<uint8_t*>(frame) - FRAME_PREFIX, sizeof rounded);
    return rounded - static_cast<uint64_t>(static_cast<uint8_t*>(frame) - block_of(frame));
}

void free_frame(void* frame) {
    uint8_t* block = block_of(frame);
    uint64_t rounded;
    std::memcpy(&rounded, static_cast<uint8_t*>(frame) - FRAME_PREFIX, sizeof rounded);
    memory_record.total -= rounded;
    if (!platform::free_virtual(block, rounded)) fire(ERR_INTERNAL, "wrong-mem");
}

BigFrame* take_big_frame(uint64_t space, uint64_t fill, bool weigh, uint64_t least) {
    auto* f = static_cast<BigFrame*>(reuse_frame(space + sizeof(BigFrame)));
    // A frame an earlier buffer gave up is taken before more is mapped. A
    // new one is counted towards the next collection as any buffer is, and
    // its cost is weighed against the last collection's (note_fresh_memory):
    // one asked for at once would collect the whole heap for each big text
    // a loop makes, where a large heap costs more to collect than the text
    // costs to map.
    // The part about to be written is backed in one call, in huge pages:
    // on this virtual machine every 4 KiB page traps to the host at its
    // first write even when backed in one call, so that small pages cost
    // 1.5 to 7 ms a 2 MiB where a huge page the system has at hand costs
    // 0.2 to 0.4 (a block of a million values doubling to 16 MB spent 60%
    // of its time in such traps), and one the host must back first 5 to 11
    // against 13 or more in small pages. The rest is faulted in as it is
    // reached: a buffer doubled for a text or block that stops growing
    // soon after would otherwise hold up to half its frame backed and
    // never used. (A waiting frame is taken as it is: asking again for
    // pages it mostly has cost a get of a 3 MB image channel a tenth of its
    // time.) A frame past BIG_BACKED_MOST, which may stay mostly unused, is
    // faulted in as it fills.
    if (!f) {
        auto start = std::chrono::steady_clock::now();
        bool backed = space + sizeof(BigFrame) <= BIG_BACKED_MOST;
        f = static_cast<BigFrame*>(
            alloc_frame(std::max(space, least) + sizeof(BigFrame), true, false, sizeof(BigFrame) + BUFFER_OVERHEAD));
        uint8_t* block = block_of(f);
        uint64_t bytes = static_cast<uint64_t>(reinterpret_cast<uint8_t*>(f) - block) + sizeof(BigFrame) +
                         std::min(space, BUFFER_OVERHEAD + std::min(fill, space));
        if (backed) {
            madvise(block, bytes, MADV_POPULATE_WRITE);
            if (weigh) touch_pages(block, bytes);
        }
        if (weigh) note_fresh_memory(ns_since(start));
    }
    f->next = nullptr;
    f->link2 = 0;
    f->space = space;
    return f;
}

NodeFrame* new_node_frame() {
    uint32_t range = take_range();
    // The frame is its header alone (its entries are the node table's):
    // taken from the C heap, whose free needs no walk of the runtime's
    // block list, rather than as a mapping of its own.
    auto* f = new (std::nothrow) NodeFrame{};
    if (!f) no_memory();
    f->count = NODES_PER_FRAME;
    f->base = range * NODES_PER_FRAME + 1;
    f->used = 0;
    // Chain the free nodes in address order, 0 after the last. A range used
    // before (by a released frame or an earlier runtime) is cleared first.
    SeriesBuffer** entries = node_table + f->base;
    if (range < ranges_ever) {
        std::memset(entries, 0, NODES_PER_FRAME * sizeof(SeriesBuffer*));
    } else {
        // The frame's nodes are taken in order, so its entries are all
        // written soon: backed in one call rather than by a fault each page
        // (a fault costs as much as backing a dozen pages at once).
        ranges_ever = range + 1;
        auto from = reinterpret_cast<uintptr_t>(entries) & ~uintptr_t{PAGE_SIZE - 1};
        auto to = reinterpret_cast<uintptr_t>(entries + NODES_PER_FRAME);
        madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
    }
    entries[NODES_PER_FRAME - 1] = free_link(f->base + NODES_PER_FRAME - 1, 0);
    f->free_head = f->base;
    frame_of_range[range] = f;
    MemoryRecord& m = memory_record;
    f->next = nullptr;
    f->prev = m.node_last;
    if (m.node_last) m.node_last->next = f; else m.node_first = f;
    m.node_last = f;
    return f;
}


Node alloc_node() {
    MemoryRecord& m = memory_record;
    NodeFrame* f = m.node_current;
    if (!f || !f->free_head) {
        f = m.node_first;
        while (f && !f->free_head) f = f->next;
        if (!f) f = new_node_frame();
        m.node_current = f;
    }
    return take_node(f, nullptr);
}

void free_node(Node node) {
    NodeFrame* f = node_frame_of(node);
    if (!f) return;
    free_node_of(f, node);
}

SeriesFrame* new_series_frame(uint64_t request) {
    MemoryRecord& m = memory_record;
    if (request >= m.series_next) m.series_next = m.big_threshold;
    uint64_t size = m.series_next;
    if (m.series_next < m.big_threshold) m.series_next *= 2;
    // A new frame is backed whole when it is mapped: buffers fill it from
    // its start (the boot's the first one), and a fault for each page cost
    // the start a tenth of its time. A frame of 2 MiB is taken in a huge
    // page: one fault and one entry of the address cache, not 512 (see
    // take_big_frame for what small pages cost here).
    uint64_t bytes = size + sizeof(SeriesFrame);
    auto* f = static_cast<SeriesFrame*>(reuse_frame(bytes));
    if (!f) f = static_cast<SeriesFrame*>(alloc_frame(bytes, true, true));
    f->size = size + sizeof(SeriesFrame);
    f->heap = f->arena();
    f->end = f->arena() + size;
    link_series_frame(f);
    return f;
}

void over_budget() { collector::request(); }

// Every buffer handed out: made addressable, and counted towards the next
// collection.
inline void account(SeriesBuffer* buf, uint64_t total) {
    gc::unpoison(buf, total);
    allocated_since += total;
    if (allocated_since > collect_budget) collector::request();
}

// A new buffer's header, but its node.
inline void init_header(SeriesBuffer* buf, uint64_t size, uint32_t unit, uint32_t extra, int64_t offset) {
    buf->size = static_cast<uint32_t>(size);
    buf->flags = unit | SERIES_USED | SERIES_NEW | extra;
    buf->pins = 0;
    uint32_t off;
    if (offset < 0) {
        off = static_cast<uint32_t>(size / 2);
        buf->flags |= SERIES_CENTRED;
    } else {
        off = offset > static_cast<int64_t>(size) ? static_cast<uint32_t>(size) : static_cast<uint32_t>(offset);
    }
    buf->head = buf->tail = off;
}

SeriesBuffer* alloc_buffer(uint64_t count, uint32_t unit, int64_t offset, uint64_t fill, bool weigh) {
    MemoryRecord& m = memory_record;
    // Sizes are computed in 64 bits and must fit the 32-bit size field.
    // (count > max_count(unit), without its division: this runs for every
    // buffer made.)
    if (count > MAX_ELEMENTS || count * unit > max_bytes(unit)) no_memory();
    uint64_t size = round_up(count * unit, DATA_ALIGN);
    uint64_t total = size + BUFFER_OVERHEAD;
    if (size > UINT32_MAX - 16) no_memory();

    SeriesBuffer* buf;
    uint32_t extra = 0;
    SeriesFrame* f = nullptr;
    uint64_t least = 0;  // the least room of a fresh big frame
    if (total < m.big_threshold) {
        f = m.series_current;
        if (!f || f->heap + total >= f->end) {
            // The first frame with room for this buffer and more (a frame
            // left with a sliver would be given up again at once): the
            // space compaction left at the frames' ends is used before any
            // new frame is mapped.
            uint64_t want = std::max<uint64_t>(total + 1, FRAME_FLOOR);
            f = m.series_first;
            while (f && static_cast<uint64_t>(f->end - f->heap) < want) f = f->next;
            // Out of room: a new frame. (Collections run at safe points,
            // never here, since the caller may hold buffer pointers; when
            // one is due is the budget's matter, below.) A buffer of half
            // a frame or more gets a big frame of a huge page's room
            // instead, as large as the series frame it would have taken
            // and as soon backed, but its own: such a buffer is mostly a
            // text or block growing, which then grows on in that frame's
            // mapping (series::extend) rather than leaving its series
            // frame to wait empty, held, for a buffer that fits it (chars'
            // text of 1 MiB and sort's block did, 2 MB at their peaks).
            // Its cost is not weighed, as a series frame's is not.
            if (!f && total * 2 >= m.series_default) {
                least = platform::HUGE_PAGE + BUFFER_OVERHEAD;
                weigh = false;
            } else {
                if (!f) f = new_series_frame(total);
                m.series_current = f;
            }
        }
    }
    if (!f) {
        // (A buffer whose head starts past the data area's start is backed whole.)
        BigFrame* bf = take_big_frame(total, offset == 0 ? fill : UINT64_MAX, weigh, least);
        if (!m.big_first) {
            m.big_first = bf;
        } else {
            BigFrame* last = m.big_first;
            while (last->next) last = last->next;
            last->next = bf;
        }
        buf = bf->buffer();
        extra = SERIES_BIG;
    } else {
        buf = reinterpret_cast<SeriesBuffer*>(f->heap);
        f->heap += total;
    }
    account(buf, total);
    init_header(buf, size, unit, extra, offset);
    buf->node = 0;
    return buf;
}

bool grow_at_top(SeriesBuffer* buf, uint64_t size) {
    SeriesFrame* f = memory_record.series_current;
    // (No buffer of another frame ends where a frame's free room starts:
    // the frame's header lies before its arena.)
    if (!f || f->heap != buf->end_ptr() || (buf->flags & SERIES_FIXED)) return false;
    uint64_t grown = size - buf->size;
    if (size + BUFFER_OVERHEAD >= memory_record.big_threshold || grown >= static_cast<uint64_t>(f->end - f->heap))
        return false;
    account(reinterpret_cast<SeriesBuffer*>(f->heap), grown);
    f->heap += grown;
    buf->size = static_cast<uint32_t>(size);
    note_changed(buf);
    return true;
}

std::vector<SeriesBuffer*> abandoned_pinned;
bool room_left = false;
std::vector<PinnedGap> pinned_gaps;

uint64_t allocated_since = 0;
uint64_t collect_budget = COLLECT_FLOOR;

uint64_t outside_bytes = 0;
uint64_t outside_since = 0;

uint64_t fresh_ns = 0;
uint64_t collection_ns = 0;

void note_fresh_memory(uint64_t ns) {
    fresh_ns += ns;
    if (collection_ns && fresh_ns > collection_ns) collector::request();
}

void collected(uint64_t live_bytes, uint64_t ns) {
    live_bytes += outside_bytes;
    allocated_since = 0;
    outside_since = 0;
    fresh_ns = 0;
    collection_ns = ns;
    collect_budget = std::max(live_bytes + live_bytes / 2, COLLECT_FLOOR);
    trim_frame_cache();
}

void outside_allocated(uint64_t n) {
    outside_bytes += n;
    outside_since += n;
    if (outside_since > std::max(collect_budget, OUTSIDE_FLOOR)) collector::request();
}

void outside_freed(uint64_t n) { outside_bytes -= n < outside_bytes ? n : outside_bytes; }

void fill(uint8_t* start, uint8_t* end, uint8_t byte) {
    if (end > start) std::memset(start, byte, static_cast<size_t>(end - start));
}

uint64_t empty_nodes_bound() { return collect_budget / (BUFFER_OVERHEAD + 16); }

void give_back_pages(SeriesBuffer* buf) {
    auto* frame = reinterpret_cast<BigFrame*>(buf) - 1;
    uintptr_t lo = round_up(reinterpret_cast<uintptr_t>(buf->data()), PAGE_SIZE);
    uintptr_t hi = reinterpret_cast<uintptr_t>(frame) + frame_room(frame);
    if (hi > lo) madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_DONTNEED);
}

void node_frame_pass() {
    MemoryRecord& m = memory_record;
    m.node_current = nullptr;
    // Empty frames are kept, their free chains and committed table ranges
    // as they are, for as many nodes as the heap may be given before the
    // next collection in the smallest buffers: a program making and
    // dropping many series (a split of a large text run again) then takes
    // its nodes from them rather than having a range cleared, its pages
    // given back and faulted in again at every collection. Past that they
    // are given back, so that a heap that shrank does not keep them all.
    uint64_t keep_empty = empty_nodes_bound();
    NodeFrame* f = m.node_first;
    while (f) {
        NodeFrame* next = f->next;
        bool kept_empty = f->used == 0 && keep_empty >= f->count;
        if (kept_empty) keep_empty -= f->count;
        if (f->used == 0 && !kept_empty) {
            if (f->prev) f->prev->next = f->next; else m.node_first = f->next;
            if (f->next) f->next->prev = f->prev; else m.node_last = f->prev;
            uint32_t range = (f->base - 1) / NODES_PER_FRAME;
            frame_of_range[range] = nullptr;
            // Give the committed pages of its table range back to the kernel.
            uintptr_t lo = memory::round_up(reinterpret_cast<uintptr_t>(node_table + f->base), PAGE_SIZE);
            uintptr_t hi = reinterpret_cast<uintptr_t>(node_table + f->base + NODES_PER_FRAME) & ~uintptr_t{PAGE_SIZE - 1};
            if (hi > lo) madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_DONTNEED);
            delete f;
        } else if (!m.node_current && f->free_head) {
            m.node_current = f;
        }
        f = next;
    }
}

void free_all() {
    MemoryRecord& m = memory_record;
    for (NodeFrame* f = m.node_first; f;) {
        NodeFrame* next = f->next;
        delete f;
        f = next;
    }
    for (SeriesFrame* f = m.series_first; f;) {
        SeriesFrame* next = f->next;
        free_frame(f);
        f = next;
    }
    for (BigFrame* f = m.big_first; f;) {
        BigFrame* next = f->next;
        free_frame(f);
        f = next;
    }
    free_frame_cache();
    m.node_first = m.node_last = m.node_current = nullptr;
    m.series_first = m.series_last = m.series_current = nullptr;
    m.big_first = nullptr;
    if (frame_of_range) std::memset(frame_of_range, 0, ranges_in_use * sizeof(NodeFrame*));
    ranges_in_use = 0;
    abandoned_pinned.clear();
    pinned_gaps.clear();
    room_left = false;
    watch(0, 0);
}

Node watched_key = 0;
Cell* watched_cells = nullptr;
Cell* watched_tail = nullptr;
uint32_t watched_count = 0;
Node watched_node = 0;

void watch(Node key, Node node) {
    watched_key = node ? key : 0;
    watched_node = node;
    refresh_watched();
}

void refresh_watched() {
    if (!watched_node) {
        watched_count = 0;
        watched_cells = watched_tail = nullptr;
        return;
    }
    SeriesBuffer* b = node_table[watched_node];
    watched_cells = b->head_cell();
    watched_count = b->length();
    watched_tail = b->tail_cell();
}

void check_watched() {
    if (!watched_node) return;
    SeriesBuffer* b = node_table[watched_node];
    if (watched_cells != b->head_cell() || watched_count != b->length() || watched_tail != b->tail_cell())
        sys::runtime_error(98, ZEL_HERE());
}

Counts counts() {
    Counts c{};
    const MemoryRecord& m = memory_record;
    for (NodeFrame* f = m.node_first; f; f = f->next) {
        ++c.node_frames;
        c.nodes_used += f->used;
    }
    for (SeriesFrame* f = m.series_first; f; f = f->next) {
        ++c.series_frames;
        c.series_bytes_used += static_cast<uint64_t>(f->heap - f->arena());
    }
    for (BigFrame* f = m.big_first; f; f = f->next) ++c.big_frames;
    return c;
}

}  // namespace memory

namespace series {

Node alloc(uint64_t count, uint32_t unit, int64_t offset) {
    // The commonest request is taken whole (memory::take_small); anything
    // else goes the general way below.
    Node n;
    if (SeriesBuffer* buf = memory::take_small(count, unit, n, collector::request)) [[likely]] {
        if (offset) memory::init_header(buf, buf->size, unit, 0, offset);
        return n;
    }
    SeriesBuffer* buf = memory::alloc_buffer(count, unit, offset);
    n = memory::alloc_node();
    node_table[n] = buf;
    buf->node = n;
    return n;
}

Node alloc_cells(uint64_t n) { return alloc(n, sizeof(Cell), 0); }

Node alloc_unset_cells(uint64_t n) {
    Node node = alloc(n, sizeof(Cell), 0);
    SeriesBuffer* buf = buffer_of(node);
    auto* c = reinterpret_cast<Cell*>(buf->data());
    for (uint32_t i = 0; i < buf->size / sizeof(Cell); ++i) set_unset(c + i);
    return node;
}

Node alloc_bytes(uint64_t n) { return alloc(n ? n : 16, 1, 0); }

Node alloc_text(uint64_t n, uint32_t unit) { return alloc(n ? n : 16 / unit, unit, 0); }

Node alloc_bytes_filled(uint64_t n, uint8_t byte) {
    Node node = alloc_bytes(n);
    SeriesBuffer* buf = buffer_of(node);
    memory::fill(buf->data(), buf->end_ptr(), byte);
    return node;
}

Node alloc_fixed(uint64_t count, uint32_t unit, uint64_t offset) {
    if (count > memory::max_count(unit)) fire(ERR_INTERNAL, "no-memory");
    uint64_t size = memory::round_up(count * unit, DATA_ALIGN);
    if (size > UINT32_MAX - 16) fire(ERR_INTERNAL, "no-memory");
    auto* buf = static_cast<SeriesBuffer*>(sys::alloc(size + sizeof(SeriesBuffer)));
    buf->size = static_cast<uint32_t>(size);
    buf->flags = unit | SERIES_USED | SERIES_FIXED | SERIES_NEW;
    buf->pins = 0;
    buf->head = buf->tail = static_cast<uint32_t>(offset > size ? size : offset);
    Node n = memory::alloc_node();
    node_table[n] = buf;
    buf->node = n;
    return n;
}

SeriesBuffer* expand(SeriesBuffer* buf, uint64_t new_size, uint64_t fill) {
    uint32_t unit = buf->unit();
    if (new_size == 0) {
        // Doubling stops at the largest data area; a full one cannot grow.
        new_size = std::min(uint64_t{buf->size} * 2, memory::max_bytes(unit));
        if (new_size <= buf->size) fire(ERR_INTERNAL, "no-memory");
    }
    // Round the units up so that the new data area never shrinks below new_size.
    // (Only a small buffer's first big frame is weighed: see note_fresh_memory.)
    SeriesBuffer* nb = memory::alloc_buffer((new_size + unit - 1) / unit, unit, 0, fill, !(buf->flags & SERIES_BIG));
    Node node = buf->node;
    uint32_t big = nb->flags & SERIES_BIG;
    nb->flags = (buf->flags & ~(SERIES_BIG | SERIES_FIXED | SERIES_STAMPS)) | big;
    nb->node = node;
    nb->tail = nb->head + (buf->tail - buf->head);
    node_table[node] = nb;
    if (buf->flags & SERIES_FIXED) {
        sys::free(buf);  // a heap buffer is not in any frame: give it back now
    } else {
        buf->node = 0;
        buf->flags &= ~SERIES_USED;
        memory::room_left = true;
        if (buf->pins) memory::abandoned_pinned.push_back(buf);
    }
    memory::note_changed(nb);
    return nb;
}

SeriesBuffer* expand_copy(SeriesBuffer* buf, uint64_t new_size, uint64_t fill) {
    // Copy before abandoning: a fixed buffer is freed by `expand`.
    uint32_t used = buf->tail - buf->head;
    uint8_t* saved = nullptr;
    const uint8_t* from = buf->head_ptr();
    bool fixed = (buf->flags & SERIES_FIXED) != 0;
    // A big buffer left behind gives its pages back once its data is
    // copied, rather than at the next collection: while a block or text
    // doubles, the one before would otherwise stay backed beside it (its
    // frame, still mapped, is released or reused by the collector as
    // before). One pinned is still read through a pointer.
    bool give_back = (buf->flags & SERIES_BIG) && !buf->pins;
    if (fixed && used) {
        saved = static_cast<uint8_t*>(sys::alloc(used));
        std::memcpy(saved, from, used);
        from = saved;
    }
    SeriesBuffer* nb = expand(buf, new_size, std::max<uint64_t>(fill, used));
    if (used) std::memcpy(nb->head_ptr(), from, used);
    if (saved) sys::free(saved);
    if (give_back) memory::give_back_pages(buf);
    return nb;
}

SeriesBuffer* expand_filled(SeriesBuffer* buf, uint64_t new_size, uint8_t byte) {
    uint32_t old_size = buf->size;
    SeriesBuffer* nb = expand_copy(buf, new_size);
    if (nb->size > old_size) memory::fill(nb->data() + old_size, nb->end_ptr(), byte);
    return nb;
}

SeriesBuffer* extend(SeriesBuffer* buf, uint64_t new_size, uint64_t fill) {
    uint32_t unit = buf->unit();
    uint64_t size = memory::round_up(new_size, DATA_ALIGN);
    if (size <= buf->size) return buf;
    uint64_t copied = fill == UINT64_MAX ? 0 : fill;  // (a copy backs its used part at the least)
    if (!(buf->flags & SERIES_BIG) && !buf->pins && memory::grow_at_top(buf, size)) return buf;
    if (!(buf->flags & SERIES_BIG) || buf->pins || size > memory::max_bytes(unit))
        return expand_copy(buf, new_size, copied);
    auto* frame = reinterpret_cast<BigFrame*>(buf) - 1;
    uint8_t* block = memory::block_of(frame);
    uint64_t at = static_cast<uint64_t>(reinterpret_cast<uint8_t*>(frame) - block);  // the frame's place in its block
    uint64_t old_rounded = memory::frame_room(frame) + at;
    uint64_t space = size + BUFFER_OVERHEAD;
    uint64_t rounded = memory::round_up(space + sizeof(BigFrame) + at, PAGE_SIZE);
    if (rounded > old_rounded) {
        uint64_t head_at = at + sizeof(BigFrame) + BUFFER_OVERHEAD + buf->head;
        // (The shadow of the addresses given up must not outlive them.)
        gc::unpoison(block, old_rounded);
        // A move keeps the page the data starts in where it lay against
        // the huge pages' boundaries (see alloc_frame).
        uint64_t lead = (at + sizeof(BigFrame) + BUFFER_OVERHEAD) & ~uint64_t{PAGE_SIZE - 1};
        auto* moved = static_cast<uint8_t*>(platform::grow_virtual(block, old_rounded, rounded, lead));
        if (!moved) return expand_copy(buf, new_size, copied);
        gc::unpoison(moved, rounded);
        // The room added is asked for to be filled at once, as far as the
        // caller is about to write: backed in one call rather than faulted
        // in a page at a time.
        uint64_t filled = fill < rounded - head_at ? memory::round_up(head_at + fill, PAGE_SIZE) : rounded;
        if (filled > old_rounded) madvise(moved + old_rounded, filled - old_rounded, MADV_POPULATE_WRITE);
        std::memcpy(moved + at - memory::FRAME_PREFIX, &rounded, sizeof rounded);
        memory_record.total += rounded - old_rounded;
        auto* nf = reinterpret_cast<BigFrame*>(moved + at);
        if (nf != frame) {
            BigFrame** link = &memory_record.big_first;
            while (*link != frame) link = &(*link)->next;
            *link = nf;
        }
        frame = nf;
    }
    uint64_t grown = space - frame->space;
    frame->space = space;
    buf = frame->buffer();
    buf->size = static_cast<uint32_t>(size);
    node_table[buf->node] = buf;
    memory::allocated_since += grown;
    if (memory::allocated_since > memory::collect_budget) collector::request();
    memory::note_changed(buf);
    return buf;
}

void fit(Node node) {
    // The buffer keeps its place and gives up the room past its tail: that
    // room becomes a dead buffer of its own, which the next collection's
    // compaction closes as it closes any other. (Not a big buffer: its
    // frame holds it alone.)
    SeriesBuffer* buf = buffer_of(node);
    if (buf->flags & (SERIES_FIXED | SERIES_BIG)) return;
    uint64_t keep = std::max<uint64_t>(memory::round_up(buf->tail, DATA_ALIGN), 16);
    if (keep * 2 > buf->size || buf->size - keep < BUFFER_OVERHEAD) return;
    auto* gap = reinterpret_cast<SeriesBuffer*>(buf->data() + keep);
    gap->flags = 0;
    gap->node = 0;
    gap->size = static_cast<uint32_t>(buf->size - keep - BUFFER_OVERHEAD);
    gap->head = gap->tail = 0;
    gap->pins = 0;
    buf->size = static_cast<uint32_t>(keep);
    memory::room_left = true;
}

Node copy_buffer(SeriesBuffer* buf) {
    Node src_node = buf->node;
    Node n = alloc_bytes(buf->size);
    buf = buffer_of(src_node);  // allocation may not move it, but stay honest
    SeriesBuffer* nb = buffer_of(n);
    uint32_t big = nb->flags & SERIES_BIG;  // where the copy lives, not where the source did
    nb->flags = (buf->flags & ~(SERIES_FIXED | SERIES_BIG | SERIES_MARK | SERIES_STAMPS)) | big;
    nb->head = buf->head;
    nb->tail = buf->tail;
    std::memcpy(nb->head_ptr(), buf->head_ptr(), buf->tail - buf->head);
    return n;
}

void set_flag(Node node, uint32_t bits) { buffer_of(node)->flags |= bits; }

namespace {

// A full cell buffer doubled, up to the largest data area, where it lies
// when it can be (series::extend): a block appended to value by value
// grows at the top of its series frame, then in its own big frame's
// mapping, rather than leaving every buffer it outgrew dead behind it
// (sort's block of 500,000 values: a third series frame held for them,
// and at 8 MiB the 4 it outgrew beside it while copied). Out of line, so
// that an append with room costs what it did.
[[gnu::noinline]] SeriesBuffer* grow_for_cell(SeriesBuffer* buf) {
    uint64_t doubled = buf->size ? std::min(uint64_t{buf->size} * 2, memory::max_bytes(sizeof(Cell))) : sizeof(Cell) * 2;
    if (doubled <= buf->size) fire(ERR_INTERNAL, "no-memory");
    return extend(buf, doubled, uint64_t{buf->tail} - buf->head + sizeof(Cell));
}

}  // namespace

Cell* alloc_tail_cell(Node node) {
    SeriesBuffer* buf = buffer_of(node);
    if (buf->tail + sizeof(Cell) > buf->size) buf = grow_for_cell(buf);
    stamp_changed(buf);
    Cell* c = buf->tail_cell();
    c->header = TYPE_UNSET;
    buf->tail += sizeof(Cell);
    memory::note_changed(buf);
    return c;
}

uint8_t* grow_tail(Node node, uint64_t n) {
    SeriesBuffer* buf = buffer_of(node);
    if (buf->tail + n > buf->size) {
        uint64_t need = uint64_t{buf->tail} + n;
        uint64_t limit = memory::max_bytes(buf->unit());
        if (need > limit) fire(ERR_INTERNAL, "no-memory");
        uint64_t new_size = buf->size < n ? 2 * n : uint64_t{buf->size} * 2;
        while (new_size < need) new_size *= 2;
        new_size = std::min(new_size, limit);
        // A big buffer grows in its own mapping, as in alloc_tail_cell.
        if (buf->flags & SERIES_BIG) buf = extend(buf, new_size, need - buf->head);
        else buf = expand_copy(buf, new_size, need - buf->head);
    }
    stamp_changed(buf);
    uint8_t* old_tail = buf->tail_ptr();
    buf->tail += static_cast<uint32_t>(n);
    memory::note_changed(buf);
    return old_tail;
}

}  // namespace series
}  // namespace zel
