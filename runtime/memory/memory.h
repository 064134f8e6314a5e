// The memory manager: nodes, series buffers and the frames that hold them.
//
// Every series lives in a SeriesBuffer reached through a Node, a 32-bit id
// that indexes one flat node table. Cells hold node ids, never addresses, so
// the collector can move a buffer by rewriting one table entry (and, for the
// one watched series below, refreshing its record). Buffers are
// bump-allocated in series frames (arenas the collector compacts); a buffer
// of 2 MiB or more gets a big frame of its own; fixed buffers come from the
// runtime heap and never move.
//
// Rule for C++ code: a SeriesBuffer* or a pointer into series data is valid
// only until the next call that may allocate a series or evaluate code.
// Keep the cell (or node) and look the buffer up again.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>
#include "runtime/cell.h"
#include "runtime/datatypes/series_cell.h"
#include "runtime/memory/compact.h"

namespace zel {

// Flags word of a series buffer.
constexpr uint32_t SERIES_UNIT_MASK = 0x1Fu;       // bytes per element: 1, 2, 4 or 16
constexpr uint32_t SERIES_OWNED = 1u << 17;        // owned by an object told of changes
constexpr uint32_t SERIES_FIXED = 1u << 20;        // taken from the runtime heap; never moves
constexpr uint32_t SERIES_PLANNED = 1u << 21;      // the block's stamp: unchanged since its plan was made
constexpr uint32_t SERIES_RAN = 1u << 22;          // a function's body run once: planned at its next run
constexpr uint32_t SERIES_UNPLANNED = 1u << 23;    // a function's body found of no shape a plan serves
constexpr uint32_t SERIES_BIG = 1u << 24;          // lives in its own big frame
constexpr uint32_t SERIES_PURE = 1u << 25;         // the stamp of a block a whole-function plan reads as code
constexpr uint32_t SERIES_IMPURE = 1u << 26;       // a function's body found of no shape a whole-function plan serves
constexpr uint32_t SERIES_MARK = 1u << 27;         // collector's mark of a buffer with no node (left pinned)
constexpr uint32_t SERIES_CENTRED = 1u << 28;      // head placed in the middle at allocation
constexpr uint32_t SERIES_NEW = 1u << 29;          // set on every buffer at allocation
constexpr uint32_t SERIES_USED = 1u << 31;         // live (cleared when abandoned by an expansion)

// A series buffer: a header, then the data area. Head and tail are byte
// offsets from the start of the data area, so moving a buffer never
// rewrites them. The header plus the data area take size + 24 bytes.
struct SeriesBuffer {
    uint32_t flags;
    Node node;       // the node that refers to this buffer; 0 once abandoned
    uint32_t size;   // bytes of the data area, a multiple of DATA_ALIGN
    uint32_t head;   // offset of the first value
    uint32_t tail;   // offset past the last value
    uint32_t pins;   // while above 0 the collector neither moves nor frees the buffer

    uint8_t* data() { return reinterpret_cast<uint8_t*>(this + 1); }
    const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(this + 1); }
    uint8_t* head_ptr() { return data() + head; }
    uint8_t* tail_ptr() { return data() + tail; }
    uint8_t* end_ptr() { return data() + size; }
    Cell* head_cell() { return reinterpret_cast<Cell*>(data() + head); }
    Cell* tail_cell() { return reinterpret_cast<Cell*>(data() + tail); }
    uint32_t unit() const { return flags & SERIES_UNIT_MASK; }
    // Number of units between head and tail.
    uint32_t length() const { return (tail - head) / unit(); }
};
static_assert(sizeof(SeriesBuffer) == 24, "header plus spare word is 24 bytes");

// The modification stamp of a block: SERIES_PLANNED is set when a plan is
// made of the block's cells (runtime/evaluator/plan.h) and cleared by every
// write to them, so that a plan is followed only while its block is as it
// was read. One bit rather than a counter: it never wraps round to an old
// value, and a write costs one store to a header word it mostly reads
// anyway. Every path that writes a series' units calls this (the modifying
// actions through ownership::before; gaps, removals, appends, bind and the
// evaluator's in-place writes directly); an expansion or a copy never
// carries the bit to the new buffer.
// SERIES_PURE is a second such stamp, for the whole-function plans
// (runtime/evaluator/pure_plan.h), which one write clears with the first.
constexpr uint32_t SERIES_STAMPS = SERIES_PLANNED | SERIES_PURE;
inline void stamp_changed(SeriesBuffer* b) { b->flags &= ~SERIES_STAMPS; }
// The buffers a front may not write in place, telling no one: an owned
// series (its owner is told) and a planned block (its stamp is cleared),
// both by the general way. One test covers both, so the fronts pay nothing
// for the stamp.
constexpr uint32_t SERIES_WATCHED = SERIES_OWNED | SERIES_STAMPS;

// Per-buffer overhead counted against a frame: the header and the spare word.
constexpr uint32_t BUFFER_OVERHEAD = sizeof(SeriesBuffer);
// A data area's size is a multiple of this: the header's 24 bytes keep
// every buffer 8-aligned, which is all a cell or a unit needs (cells are
// 16 bytes, so a cell buffer's size stays a multiple of 16). A short text
// then takes the room it holds: a copied 4-character text kept in a block
// 40 bytes rather than 48.
constexpr uint32_t DATA_ALIGN = 8;
constexpr uint32_t NODES_PER_FRAME = 10000;
constexpr uint32_t PAGE_SIZE = 4096;
constexpr uint32_t SERIES_FRAME_DEFAULT = 2u << 20;     // 2 MiB: one huge page
constexpr uint32_t BIG_THRESHOLD = 2u << 20;            // 2 MiB
constexpr uint32_t FRAME_FLOOR = 0xCCCC;                // a found frame needs this much room
constexpr uint64_t BIG_BACKED_MOST = 64u << 20;         // the largest big frame backed at once as it is mapped

// A pool of NODES_PER_FRAME nodes: a contiguous range of the node table.
struct NodeFrame {
    NodeFrame* next;
    NodeFrame* prev;
    uint32_t count;        // nodes in the frame
    Node free_head;        // first free node, 0 when full
    uint32_t used;         // nodes in use
    Node base;             // id of the frame's first node
};

// An arena of series buffers; frames form one list sorted by address.
struct SeriesFrame {
    SeriesFrame* next;
    SeriesFrame* prev;
    uint64_t size;   // header included
    uint8_t* heap;   // first free byte
    uint8_t* end;    // past the arena
    uint8_t* arena() { return reinterpret_cast<uint8_t*>(this + 1); }
};

// A frame holding exactly one big buffer.
struct BigFrame {
    BigFrame* next;
    uint64_t link2;    // second link word, always 0
    uint64_t space;    // the buffer's data size + 24
    SeriesBuffer* buffer() { return reinterpret_cast<SeriesBuffer*>(this + 1); }
};

struct MemoryRecord {
    uint64_t total;            // bytes obtained from the platform for frames
    NodeFrame* node_first;
    NodeFrame* node_last;
    NodeFrame* node_current;
    SeriesFrame* series_first;
    SeriesFrame* series_current;
    SeriesFrame* series_last;
    uint32_t series_default;
    uint32_t series_next;
    uint32_t big_threshold;
    BigFrame* big_first;
};

extern MemoryRecord memory_record;
// The node table: node id -> buffer. Entry 0 is the null node.
extern SeriesBuffer** node_table;

namespace memory {

// The most elements a buffer may hold: every position of a series, up to
// its tail's (one past its length), must be an integer!.
constexpr uint64_t MAX_ELEMENTS = 0x7FFFFF00;
// The largest data area a buffer of `unit`-byte elements may have: what the
// 32-bit size field holds, or MAX_ELEMENTS elements.
constexpr uint64_t max_bytes(uint32_t unit) {
    uint64_t bytes = MAX_ELEMENTS * (unit ? unit : 1);
    return bytes < 0xFFFFFF00 ? bytes : 0xFFFFFF00;
}
// The most units of `unit` bytes a buffer may be made with.
constexpr uint64_t max_count(uint32_t unit) { return max_bytes(unit) / (unit ? unit : 1); }

void init();
// Gives every frame back to the platform (clean-up).
void free_all();
inline uint64_t round_up(uint64_t n, uint64_t alignment) { return (n + alignment - 1) & ~(alignment - 1); }
// A platform block of round-up(size + 16, 4096) bytes; the frame starts after its size prefix.
// One of a huge page or more is taken in huge pages unless `huge` is false;
// with `populate` its pages are backed at once rather than at first use.
// Taken in huge pages with a `header` (a multiple of 16, at most 4064
// bytes), the frame's first `header` bytes end the block's first page, a
// small one, and the rest starts on a huge page's boundary.
void* alloc_frame(uint64_t size, bool huge = true, bool populate = false, uint64_t header = 0);
void free_frame(void* frame);
// The bytes a frame from `alloc_frame` may use: its request rounded up.
uint64_t frame_room(void* frame);
// Where a frame's platform block starts: the page its size prefix lies in.
uint8_t* block_of(void* frame);

// Frames the collector gave up wait in a cache bounded by the collector's
// budget (runtime/memory/frame_cache.cpp): `reuse_frame` takes one with
// room for `size` bytes, wasting at most a quarter of them, or gives null
// (having given back as many waiting bytes, for the frame to be mapped);
// `give_frame` takes a frame from `alloc_frame` that is no longer used;
// `trim_frame_cache` gives back what a smaller budget leaves no room for;
// `free_frame_cache` gives all back to the system (clean-up).
void* reuse_frame(uint64_t size);
void give_frame(void* frame);
void trim_frame_cache();
void free_frame_cache();
// A big frame for a buffer taking `space` bytes (data size + 24), its
// header set: a waiting one when one fits, else a new one (whose cost is
// weighed by note_fresh_memory when `weigh`). `fill` is how many bytes of its
// data area the caller is about to write: a new frame has that much backed
// at once, the rest faulted in as it is reached. A new frame has room for
// `least` bytes at the least (data size + 24).
BigFrame* take_big_frame(uint64_t space, uint64_t fill = UINT64_MAX, bool weigh = true, uint64_t least = 0);

NodeFrame* new_node_frame();
SeriesFrame* new_series_frame(uint64_t request);
Node alloc_node();
void free_node(Node node);
// Which ranges of the node table belong to a live node frame (index:
// (node - 1) / NODES_PER_FRAME), and the high-water mark of range indices.
extern NodeFrame** frame_of_range;
extern uint32_t ranges_in_use;
// The frame a node belongs to. (In line: the collector asks for every
// value it marks.)
inline NodeFrame* node_frame_of(Node node) {
    if (node == 0) return nullptr;
    uint32_t range = (node - 1) / NODES_PER_FRAME;
    return range < ranges_in_use ? frame_of_range[range] : nullptr;
}
// Whether a node of a frame holds a buffer (it is not on a free chain: a
// free node's entry is zero or has its low bit set).
inline bool node_in_use(Node node) {
    auto v = reinterpret_cast<uintptr_t>(node_table[node]);
    return v != 0 && (v & 1) == 0;
}

// A new buffer of `count` units of `unit` bytes; `offset` is the head's byte
// offset into the data area, or -1 for the middle; `fill`, the bytes from
// the data area's start about to be written (for a big frame's backing);
// `weigh`, whether a fresh big frame's cost is weighed against a collection
// (not for a buffer outgrown: see series::expand).
SeriesBuffer* alloc_buffer(uint64_t count, uint32_t unit, int64_t offset, uint64_t fill = UINT64_MAX,
                           bool weigh = true);

// Grows a small buffer where it lies to a data area of `size` bytes when
// it is the last one bump-allocated in the current series frame and the
// frame has the room (true), its head, tail and units as they were; else
// false, nothing changed. A text doubling as it is appended to then takes
// its room from the frame it is in rather than leaving each buffer it
// outgrew there, dead until the next collection.
bool grow_at_top(SeriesBuffer* buf, uint64_t size);

void fill(uint8_t* start, uint8_t* end, uint8_t byte);
// Gives the pages of a big buffer's data area back to the system (its
// header stays): for one abandoned, whose frame the collector frees or
// reuses later. Its bytes read as zeros from then on.
void give_back_pages(SeriesBuffer* buf);

// When a collection is due: once the bytes allocated since the last one
// pass one and a half times the bytes it left in use (but never less than
// COLLECT_FLOOR), so
// that collecting costs in proportion to allocating and a program with a
// large live heap does not collect at every frame it fills.
constexpr uint64_t COLLECT_FLOOR = 4u << 20;
extern uint64_t allocated_since;
extern uint64_t collect_budget;
// A collection left `live_bytes` in use, having taken `ns` nanoseconds:
// the budget starts over, counting the bytes held outside the frames as
// live too, and so does the weighing of fresh memory below.
void collected(uint64_t live_bytes, uint64_t ns);

// Fresh big frames weighed against a collection. Only a collection gives
// back the frames of big buffers that died (to the frame cache, for the
// next ones), and the budget above may let many pass without one: a loop
// that makes a big text and drops it then maps and backs a fresh frame
// each time, which on this virtual machine costs 0.3 to 2.6 ms a MB,
// varying over time: more than the work that fills the frame. So the
// time spent mapping and backing big frames since the last collection
// (`fresh_ns`) is counted, and once it passes what the last collection took
// (`collection_ns`) a collection is asked for: a program that churns big
// buffers then reuses its own warm frames, and one that only grows pays
// at most about as much again in collections as it paid for memory. Until
// the first collection its cost is unknown and only the budget asks. A
// big buffer outgrown is not weighed: the frame it leaves is smaller than
// the next it needs, so a collection would not spare that one (a block of
// 1M values collected at each doubling took twice as long), and a big
// buffer grown in its own mapping (series::extend) maps only the room
// added. A small buffer's first big frame is weighed as a new buffer's
// is: it is one, in all but its node (rejoin's text, reserved at its full
// length from a copy of its first value, is made that way; unweighed, each
// run of a rejoin of a million strings mapped its text fresh, at twice
// the cost of the join itself).
extern uint64_t fresh_ns;
extern uint64_t collection_ns;
// Notes `ns` nanoseconds spent mapping or backing big frames.
void note_fresh_memory(uint64_t ns);

// Bytes held outside the series frames by values the collector frees
// through the handle table (image pixels). They count toward the next
// collection, so that a loop making and dropping big images collects them
// rather than growing without bound, but against a budget of their own:
// the collection's budget, never less than OUTSIDE_FLOOR. A collection
// marks every live buffer (the boot library's alone take over a
// millisecond), while a megabyte of pixels is copied in tens of
// microseconds: at the series budget, a loop copying images spent more
// time collecting than copying. The image backend keeps freed blocks, up
// to four times OUTSIDE_FLOOR, for the next images, so such a loop holds
// about that much above what it keeps and maps little fresh memory. (A
// larger floor collects less often, but a loop then cycles through more
// memory than the caches hold, and a short one touches more fresh pages,
// each a fault: at 32 MB, 100 copies of 1 MB took longer than at 16.)
constexpr uint64_t OUTSIDE_FLOOR = 16u << 20;
extern uint64_t outside_bytes;
extern uint64_t outside_since;
void outside_allocated(uint64_t n);
void outside_freed(uint64_t n);

// Set when a buffer is left in its frame with no node to lead to it (an
// expansion abandoned it, or a fit gave up the room past a tail): dead
// room that only a walk of every frame finds. The collector's sweep then
// walks them all; otherwise it walks only the frames where a node died.
extern bool room_left;
// Where a compaction left a gap before a pinned buffer (the first in each
// frame, the buffer, and the gap's start): dead room a later one closes
// once the buffer is unpinned. A pinned buffer stays where it is until a
// compaction finds it unpinned, so its header is there to read while its
// gap is listed; an entry leaves when its frame is walked from the gap
// or before.
struct PinnedGap {
    SeriesFrame* frame;
    uint8_t* from;
    SeriesBuffer* pinned;
};
extern std::vector<PinnedGap> pinned_gaps;

// Buffers an expansion left while they were pinned: the only pinned
// buffers no live node leads to. (A pinned buffer that is still its node's
// is code being walked, which the roots reach.) The collector keeps those
// still pinned, with what their cells hold, and drops the rest from here
// before it frees them.
extern std::vector<SeriesBuffer*> abandoned_pinned;

// Frees the empty node frames past `empty_nodes_bound` (the most nodes
// empty frames keep: as many as the collector's budget holds of the
// smallest buffers); picks node_current.
uint64_t empty_nodes_bound();
void node_frame_pass();

// Counters for statistics: live nodes, node frames, series frames, big frames.
struct Counts {
    uint64_t nodes_used, node_frames, series_frames, big_frames, series_bytes_used;
};
Counts counts();

// One cell series whose head and tail are kept here for readers too hot
// to walk the node table: the global context's values, read by every global
// word the evaluator meets. The record must be exact at all times, or a
// reader writes into an abandoned buffer. So the memory manager refreshes
// it wherever it gives a series a new buffer or moves a tail:
// `series::expand` (all growth goes through it), `series::alloc_tail_cell`
// (how the global context adds a value) and `series::grow_tail`; freeing
// the node stops the watch. Any other code that moves the watched series'
// tail must call `refresh_watched()` afterwards; a collection that moves
// buffers runs it through collector::on_moved, where memory start
// registers it. Sanitized builds check the record at every read.
//
// Each field is a variable of its own: given one record, GCC keeps its
// address in a register across the evaluator's loops and spills it, which
// costs each read two instructions more. Readers compare a cell's address
// with the tail rather than an index with the count: one copy of the index
// fewer.
extern Node watched_key;      // the node a reader compares with (the global context); 0 when none
extern Cell* watched_cells;   // the head cell; null when none is watched
extern Cell* watched_tail;    // past the last cell; null when none is watched
extern uint32_t watched_count;  // cells between head and tail
extern Node watched_node;     // the series' node
// The record as one view, for code that inspects it rather than reads values.
struct WatchedCells {
    Node& key;
    uint32_t& count;
    Cell*& cells;
    Cell*& tail;
    Node& node;
};
inline constexpr WatchedCells watched{watched_key, watched_count, watched_cells, watched_tail, watched_node};

// Watches the cell series `node` for readers that know it by `key`; (0, 0)
// stops watching. Memory start and clean-up stop it too.
void watch(Node key, Node node);
// Reads the watched series' head and tail again.
void refresh_watched();
// Refreshes the record when the buffer is the watched series' one.
inline void note_changed(const SeriesBuffer* b) {
    if (b->node == watched_node) refresh_watched();
}
// Ends the process when the record is stale (checked by sanitized builds).
void check_watched();

// A free node's table entry holds the distance from the node after it to the
// next free node: zero when that is the very next node, else the distance
// shifted left with the low bit set, which no buffer address has. A range
// of the table fresh from the kernel, all zero, is thus already chained in
// address order, needing no write but its last entry's; and a node in use
// is told from a free one by its entry alone.
inline SeriesBuffer* free_link(Node node, Node next) {
    Node distance = next - node - 1;
    if (distance == 0) return nullptr;
    return reinterpret_cast<SeriesBuffer*>((static_cast<uintptr_t>(distance) << 1) | 1);
}
// Gives node `node` back to its frame `f` (node_frame_of's), at the head of
// its free chain: free_node once the frame is known. (In line: the sweep
// buries runs of dead buffers whose nodes mostly share a frame.)
inline void free_node_of(NodeFrame* f, Node node) {
    if (node == watched_node) [[unlikely]] watch(0, 0);  // its readers must not keep the freed buffer
    node_table[node] = free_link(node, f->free_head);
    f->free_head = node;
    --f->used;
}

// The next free node after `node`, from its entry (free_link's).
inline Node next_free(Node node, const SeriesBuffer* link) {
    return node + 1 + static_cast<Node>(reinterpret_cast<uintptr_t>(link) >> 1);
}
// Takes the first free node of frame `f` (which has one) for `buf`.
inline Node take_node(NodeFrame* f, SeriesBuffer* buf) {
    Node n = f->free_head;
    f->free_head = next_free(n, node_table[n]);
    node_table[n] = buf;
    ++f->used;
    return n;
}
// The most units (of up to 16 bytes) series::alloc takes without the
// general checks: their sizes cannot fail them, nor need a big frame.
constexpr uint64_t SMALL_COUNT = 4096;
static_assert(SMALL_COUNT * 16 + BUFFER_OVERHEAD < BIG_THRESHOLD && SMALL_COUNT < MAX_ELEMENTS);
// Asks for a collection (collector::request, out of line for the makers
// below that take their buffers in line: few allocations call it).
[[gnu::noinline]] void over_budget();
// The commonest request taken whole, in line: a small buffer of `count`
// units (SMALL_COUNT at most) with room in the current series frame and a
// free node in the current node frame, counted towards the next
// collection (`due()` asks for it once the budget is passed). Gives the
// buffer, its header written (head and tail at the data area's start),
// and its node in `node`; null, nothing changed, otherwise: the general
// way (series::alloc's) then makes it. With `due` a LeaveDue, a buffer
// that passes the budget is left to the general way too: the maker then
// calls nothing on its quick way, and keeps its values in the registers a
// call would take.
struct LeaveDue {};
template <class Due>
[[gnu::always_inline]] inline SeriesBuffer* take_small(uint64_t count, uint32_t unit, Node& node, Due due) {
    SeriesFrame* f = memory_record.series_current;
    NodeFrame* nf = memory_record.node_current;
    if (count > SMALL_COUNT || !f || !nf || !nf->free_head) [[unlikely]] return nullptr;
    uint64_t size = round_up(count * unit, DATA_ALIGN);
    uint64_t total = size + BUFFER_OVERHEAD;
    constexpr bool LEAVE = std::is_same_v<Due, LeaveDue>;
    if (f->heap + total >= f->end || (LEAVE && allocated_since + total > collect_budget)) [[unlikely]]
        return nullptr;
    auto* buf = reinterpret_cast<SeriesBuffer*>(f->heap);
    f->heap += total;
    gc::unpoison(buf, total);
    allocated_since += total;
    if constexpr (!LEAVE) {
        if (allocated_since > collect_budget) [[unlikely]] due();
    }
    node = take_node(nf, buf);
    buf->flags = unit | SERIES_USED | SERIES_NEW;
    buf->node = node;
    buf->size = static_cast<uint32_t>(size);
    buf->head = buf->tail = 0;
    buf->pins = 0;
    return buf;
}

}  // namespace memory

namespace series {

inline SeriesBuffer* buffer_of(Node n) { return node_table[n]; }
inline SeriesBuffer* buffer_of(const Cell* c) { return node_table[node(c)]; }

Node alloc(uint64_t count, uint32_t unit, int64_t offset);
// A new buffer of `count` units with its head at its data area's start,
// as alloc(count, unit, 0) makes it, its node in `node`: for the makers a
// loop runs most (a copied text, a made block), which write its units
// with no lookup of the node table, the commonest case taken in line.
[[gnu::always_inline]] inline SeriesBuffer* alloc_at_head(uint64_t count, uint32_t unit, Node& node) {
    if (SeriesBuffer* buf = memory::take_small(count, unit, node, memory::over_budget)) [[likely]]
        return buf;
    node = alloc(count, unit, 0);
    return node_table[node];
}
Node alloc_cells(uint64_t n);
Node alloc_unset_cells(uint64_t n);
Node alloc_bytes(uint64_t n);
Node alloc_text(uint64_t n, uint32_t unit);
Node alloc_bytes_filled(uint64_t n, uint8_t byte);
// A buffer from the runtime heap that never moves (no -1 offset form).
Node alloc_fixed(uint64_t count, uint32_t unit, uint64_t offset);

// Gives the series a new buffer of `new_size` bytes (0: twice the old size).
// `expand` leaves the data uncopied; `expand_copy` copies the used part;
// `expand_filled` also fills the new bytes past the old size. `fill` is
// how many bytes the caller is about to write from the new head (the used
// part at the least, for expand_copy): a new big buffer is backed that far
// at once. expand_copy gives an old big buffer's pages back as soon as its
// data is copied, unless it is pinned.
SeriesBuffer* expand(SeriesBuffer* buf, uint64_t new_size, uint64_t fill = UINT64_MAX);
SeriesBuffer* expand_copy(SeriesBuffer* buf, uint64_t new_size, uint64_t fill = 0);
SeriesBuffer* expand_filled(SeriesBuffer* buf, uint64_t new_size, uint8_t byte);
// Gives the series a data area of at least `new_size` bytes with its used
// part kept (its head may change). A big buffer no one pins has its own
// frame's mapping grown, in place or moved whole, pages and all: nothing
// is copied and only the part added is fresh memory, where a new buffer
// would fault in every page of a copy of a large text. A small one no one
// pins that was the last bump-allocated in the current series frame takes
// the room after it when the frame has it (memory::grow_at_top). Any other
// buffer is copied into a new one (expand_copy). The buffer may move either way and
// the old one is not kept: the caller holds no pointer into it. `fill`,
// as for expand_copy, is how far from the head the caller is about to
// write: the room added is backed at once up to there.
SeriesBuffer* extend(SeriesBuffer* buf, uint64_t new_size, uint64_t fill = UINT64_MAX);
// Gives up the room past the series' tail when it is at least as large as
// what the buffer keeps (a block made for every value of its source, say,
// that received a few), so that what stays alive takes no more than it
// holds. The buffer stays where it is; its head and tail do not change.
void fit(Node node);
// A new series with the same size, flags and used part.
Node copy_buffer(SeriesBuffer* buf);
void set_flag(Node node, uint32_t bits);

// Makes room for one cell at the tail (doubling when full); the new cell is
// unset!, the tail moves on. Returns the cell; the buffer may have moved.
Cell* alloc_tail_cell(Node node);
// Moves the tail on by n bytes, growing the buffer when needed; returns the
// old tail (in the possibly new buffer).
uint8_t* grow_tail(Node node, uint64_t n);

}  // namespace series

namespace block {
// alloc_tail_cell on a block cell's buffer.
inline Cell* alloc_tail(const Cell* blk) { return series::alloc_tail_cell(series::node(blk)); }
}

}  // namespace zel
