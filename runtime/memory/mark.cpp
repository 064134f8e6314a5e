// The mark phase's engine: keeping buffers, the work list of cell series
// still to scan, and the table of marking entries by type id.
#include "runtime/memory/mark.h"
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include "runtime/datatype.h"
#include "runtime/datatypes/function.h"
#include "runtime/datatypes/native.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/word.h"
#include "runtime/lib/hashtable.h"

namespace zel::gc {

std::vector<uint64_t> marks_of_nodes;

namespace {

// By the header's whole type byte: a cell of no registered type (an
// internal record's) marks nothing.
datatype::MarkFn marks[CELL_TYPE_MASK + 1];
// The commonest types' entries, taken in line (a block's cells are nearly
// all series, words and callables): what each type's entry is. Any other
// entry is called.
enum class How : uint8_t { NOTHING, CELLS, UNITS, WORD, TEXT, FUNCTION, NATIVE, OBJECT, ENTRY };
How how[CELL_TYPE_MASK + 1];

// The mark bits as the hot paths read them: marks_of_nodes' words, a power
// of two of them, so that a node's word is found by a mask. (A node beyond
// the table, which only a fault names, lands on some word; if its bit
// there is clear, it is looked at as it is, and passed over.)
uint64_t* bits = nullptr;
uint64_t bit_words = 0;
uint64_t word_mask = 0;

[[gnu::always_inline]] inline bool marked(const uint64_t* words, uint64_t mask, Node node) {
#ifdef ZEL_SANITIZED
    // (Where faults are looked for, a node beyond the table is always
    // looked at, and stops the collection.)
    if (node / 64 > mask) return false;
#endif
    return (words[(node / 64) & mask] >> (node % 64)) & 1;
}
[[gnu::always_inline]] inline void set_mark(Node node) { bits[node / 64] |= uint64_t{1} << (node % 64); }

// The work list: cell series kept but not scanned yet, each with the first
// cell (from its head) still to scan. A node is marked as it is listed, so
// that the many references to it met meanwhile (every word of a body names
// its context) stop at its mark; a buffer kept unscanned needs nothing
// more, its mark not being in its header. A long block is scanned a
// stretch at a time, the rest listed again, so that what its cells lead to
// is scanned while their buffers are still at hand. (A stack of its own
// rather than a vector's push: the push is on the marking's hottest path,
// and its growth is not.)
struct Scan {
    Node node;
    uint32_t from;
};
std::vector<Scan> work_room;
Scan* work_base = nullptr;
Scan* work_top = nullptr;
Scan* work_end = nullptr;
constexpr uint32_t STRETCH = 32;
// Marking is otherwise one cache miss after another (the live buffers and
// their node table entries lie all over memory), so the list is worked a
// batch at a time, in three stages a batch apart (see drain): a batch is
// taken off the list (its node table entries were asked for as each node
// was listed); a batch later, those entries are read and its buffers'
// headers and first cells asked for; a batch later again, each buffer is
// scanned. The loads of each pass are independent of one another, so that
// the processor overlaps their waits, and each has a batch's work to
// arrive in.
constexpr uint32_t BATCH = 64;
// Set while the argument stack's cells are marked: see mark_stack.
bool tolerant = false;

[[gnu::noinline]] void grow_work() {
    size_t used = static_cast<size_t>(work_top - work_base);
    work_room.resize(std::max<size_t>(1024, work_room.size() * 2));
    work_base = work_room.data();
    work_top = work_base + used;
    work_end = work_base + work_room.size();
}
[[gnu::always_inline]] inline void list(Node node, uint32_t from) {
    if (work_top == work_end) [[unlikely]] grow_work();
    *work_top++ = Scan{node, from};
}

// A node a live value names must be a live node of a node frame. One that
// is not means a value outlived its series: a fault worth stopping for
// where faults are looked for, and harmless to pass over elsewhere.
SeriesBuffer* live_buffer(Node node) {
    if (memory::node_frame_of(node) && memory::node_in_use(node)) return node_table[node];
    if (tolerant) return nullptr;
#ifdef ZEL_SANITIZED
    std::fprintf(stderr, "collector: a value refers to series node %u, which is not in use\n", node);
    std::abort();
#else
    return nullptr;
#endif
}

// A node whose bit is clear: met for the first time in this mark phase (or
// one beyond the mark table, which only a fault names).
[[gnu::noinline]] void ask_first(Node node, bool scan) {
    if (node / 64 >= bit_words) {
        live_buffer(node);
        return;
    }
    if (tolerant) {
        // A stale cell of the argument stack may name a node that has since
        // been reused by a block of another kind (a string's node now a
        // function's body list, say): keeping that buffer unscanned would
        // leave the block marked while its cells are never looked at, so
        // that its rightful owner, met later, would find it marked and pass
        // over it. While the stack is marked, a buffer of cells is always
        // scanned.
        SeriesBuffer* b = live_buffer(node);
        if (!b) return;
        set_mark(node);
        if (scan || (b->unit() == sizeof(Cell) && !(b->flags & SERIES_FIXED))) list(node, 0);
        return;
    }
#ifdef ZEL_SANITIZED
    if (!live_buffer(node)) return;
#endif
    set_mark(node);
    if (!scan) return;
    __builtin_prefetch(node_table + node);
    list(node, 0);
}

// Most references lead to a buffer already kept: the mark bits are dense
// and at hand, and node 0's is set, so that such a reference costs a test.
[[gnu::always_inline]] inline void ask(Node node, bool scan) {
    if (!marked(bits, word_mask, node)) ask_first(node, scan);
}

// The types whose cells hold more than one reference (but texts, taken in
// the scan), or whose entry is called.
[[gnu::noinline]] void mark_other(const Cell* c, uint32_t t) {
    switch (how[t]) {
        case How::FUNCTION: ask(function::context(c), true); [[fallthrough]];
        case How::NATIVE:
            ask(function::spec(c), true);
            ask(function::more(c), true);
            break;
        case How::OBJECT:
            ask(object::context(c), true);
            ask(object::events(c), true);
            break;
        case How::ENTRY: marks[t](c); break;
        default: break;
    }
}

void keep_slot(Node* slot) { keep(*slot); }
void mark_block_slot(Node* slot) { mark_block(*slot); }
const hashtable::Marker TABLE_MARKER{keep_slot, mark_block_slot};

}  // namespace

void keep(Node node) { ask(node, false); }

void mark_block(Node node) { ask(node, true); }

void mark_table(Node table) {
    if (!table || !live_buffer(table)) return;
    hashtable::mark(&table, TABLE_MARKER);
}

void mark_value(const Cell* c) { mark_cells(c, c + 1); }

namespace {

// (In line in the drain, which calls it for every buffer it scans: most
// hold a few cells.)
[[gnu::always_inline]] inline void scan_cells(const Cell* from, const Cell* to) {
    // (The bits read through locals: the calls below could change any
    // global, as far as the compiler knows.)
    const uint64_t* words = bits;
    const uint64_t mask = word_mask;
    for (const Cell* c = from; c < to; ++c) {
        uint32_t t = cell::type(c);
        How h = how[t];
        if (h == How::NOTHING) continue;
        if (h == How::WORD) {
            if (Node n = word::context(c); !marked(words, mask, n)) ask_first(n, true);
        } else if (h <= How::UNITS) {
            if (Node n = series::node(c); !marked(words, mask, n)) ask_first(n, h == How::CELLS);
        } else if (h == How::TEXT) {
            // (Texts are the commonest values but blocks and words: a call
            // for each cost a tenth of a heap of strings' marking.)
            if (Node n = series::node(c); !marked(words, mask, n)) ask_first(n, false);
            if (Node n = series::extra(c); !marked(words, mask, n)) ask_first(n, false);
        } else {
            mark_other(c, t);
        }
    }
}

}  // namespace

void mark_cells(const Cell* from, const Cell* to) { scan_cells(from, to); }

void mark_stack(const Cell* from, const Cell* to) {
    // (Only the cells' own references: what they lead to is drained later,
    // held to the rule.)
    tolerant = true;
    mark_cells(from, to);
    tolerant = false;
}

void begin() {
    // (Read again each time: a type may register after start-up.)
    for (uint32_t t = 0; t < TYPE_TABLE_ROWS; ++t) {
        datatype::MarkFn fn = datatype::name_of(t) ? datatype::hooks(t).mark : nullptr;
        marks[t] = fn == datatype::NO_REFERENCES ? nullptr : fn;
        how[t] = !marks[t]                     ? How::NOTHING
                 : fn == series::mark_cells ? How::CELLS
                 : fn == series::mark_units ? How::UNITS
                 : fn == series::mark_text  ? How::TEXT
                 : fn == word::mark         ? How::WORD
                 : fn == function::mark     ? How::FUNCTION
                 : fn == native::mark       ? How::NATIVE
                 : fn == object::mark       ? How::OBJECT
                                            : How::ENTRY;
    }
    work_top = work_base;
    marks_of_nodes.assign(std::bit_ceil((uint64_t{memory::ranges_in_use} * NODES_PER_FRAME) / 64 + 1), 0);
    bits = marks_of_nodes.data();
    bit_words = marks_of_nodes.size();
    word_mask = bit_words - 1;
    // Node 0 is no series: a reference to it stops at the first test.
    bits[0] = 1;
}

namespace {

// A batch of the work list on its way through the drain's stages.
struct Batch {
    Scan scans[BATCH];
    SeriesBuffer* buffers[BATCH];
    uint32_t n = 0;
};

// The first stage: up to a batch taken off the top of the list.
[[gnu::always_inline]] inline void take(Batch& b) {
    b.n = static_cast<uint32_t>(std::min<ptrdiff_t>(work_top - work_base, BATCH));
    work_top -= b.n;
    std::copy(work_top, work_top + b.n, b.scans);
}

// The second: the buffers, each asked for ahead. (Looked up now: nothing
// moves while marking, but the node table entry is the one truth.)
[[gnu::always_inline]] inline void look_up(Batch& b) {
    for (uint32_t i = 0; i < b.n; ++i) {
        SeriesBuffer* buf = live_buffer(b.scans[i].node);
        b.buffers[i] = buf;
        if (!buf) continue;
        __builtin_prefetch(buf);
        __builtin_prefetch(reinterpret_cast<uint8_t*>(buf) + 64);
    }
}

// The third: each buffer's cells scanned, what they lead to listed.
[[gnu::always_inline]] inline void scan(const Batch& b) {
    for (uint32_t i = 0; i < b.n; ++i) {
        SeriesBuffer* buf = b.buffers[i];
        if (!buf || buf->unit() != sizeof(Cell)) continue;
        const Cell* from = buf->head_cell() + b.scans[i].from;
        const Cell* to = buf->tail_cell();
        if (to - from > STRETCH) {
            // The rest after what its first stretch leads to.
            list(b.scans[i].node, b.scans[i].from + STRETCH);
            to = from + STRETCH;
        }
        scan_cells(from, to);
    }
}

}  // namespace

void drain() {
    // Each round takes a batch, looks up the one taken a round before and
    // scans the one looked up a round before that; what a scan lists is
    // taken first next round (the list is a stack). Done when the list and
    // every stage are empty.
    Batch batches[3];
    Batch* taken = &batches[0];
    Batch* looked = &batches[1];
    Batch* scanned = &batches[2];
    for (;;) {
        Batch* done = scanned;
        scanned = looked;
        looked = taken;
        taken = done;
        take(*taken);
        if (!taken->n && !looked->n && !scanned->n) return;
        look_up(*looked);
        scan(*scanned);
    }
}

}  // namespace zel::gc
