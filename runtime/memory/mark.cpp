// The mark phase's engine: keeping buffers, the work list of cell series
// still to scan, and the table of marking entries by type id.
#include "runtime/memory/mark.h"
#include <cstdio>
#include <cstdlib>
#include <vector>
#include "runtime/datatype.h"
#include "runtime/datatypes/series.h"
#include "runtime/lib/hashtable.h"

namespace zel::gc {

std::vector<uint64_t> marks_of_nodes;

namespace {

// By the header's whole type byte: a cell of no registered type (an
// internal record's) marks nothing.
datatype::MarkFn marks[CELL_TYPE_MASK + 1];
// The series types' entries, taken in line by mark_cells (a block's cells
// are nearly all of those): what each type's entry is.
enum class How : uint8_t { NOTHING, CELLS, UNITS, TEXT, ENTRY };
How how[CELL_TYPE_MASK + 1];

// Cell series kept but not scanned yet, each with the first cell (from its
// head) still to scan: a long block is scanned a stretch at a time, so that
// what its cells lead to is scanned while their buffers are still at hand.
struct Scan {
    Node node;
    uint32_t from;
};
std::vector<Scan> pending;
constexpr uint32_t STRETCH = 32;
// Set while the argument stack's cells are marked: see mark_stack.
bool tolerant = false;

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

// Keeps a node's buffer: sets its mark and, for a cell series to be
// scanned, puts it on the work list.
void settle(SeriesBuffer* b, Node node, bool scan) {
    uint64_t& word = marks_of_nodes[node / 64];
    uint64_t bit = uint64_t{1} << (node % 64);
    if (word & bit) return;
    word |= bit;
    // A stale cell of the argument stack may name a node that has since
    // been reused by a block of another kind (a string's node now a
    // function's body list, say): keeping that buffer unscanned would leave
    // the block marked while its cells are never looked at, so that its
    // rightful owner, met later, would find it marked and pass over it.
    // While the stack is marked, a buffer of cells is always scanned.
    if (scan || (tolerant && b->unit() == sizeof(Cell) && !(b->flags & SERIES_FIXED))) pending.push_back({node, 0});
}

// Marking is otherwise one cache miss after another (the live buffers and
// their node table entries are spread over memory), so a node to keep goes
// through queues of AHEAD places: when it enters the first, its node table
// entry is fetched ahead; when it leaves it, a node whose cells are to be
// scanned enters the second, and its buffer's header and first cells are
// fetched; when it leaves that, the buffer is kept. (A buffer kept
// unscanned is kept on leaving the first: its mark is not in its header.)
// The order buffers are kept in does not change which are. (The argument
// stack's cells, marked leniently, are kept at once.)
constexpr uint32_t AHEAD = 64;
struct Named {
    Node node;
    bool scan;
};
struct Found {
    SeriesBuffer* b;
    Node node;
};
Named named[AHEAD];
Found found[AHEAD];
uint32_t named_in = 0, named_out = 0, found_in = 0, found_out = 0;

void settle_found() {
    const Found& f = found[found_out++ % AHEAD];
    settle(f.b, f.node, true);
}

void look_up_named() {
    const Named n = named[named_out++ % AHEAD];
    SeriesBuffer* b = live_buffer(n.node);
    if (!b) return;
    if (!n.scan) {
        settle(b, n.node, false);
        return;
    }
    __builtin_prefetch(b);
    __builtin_prefetch(reinterpret_cast<uint8_t*>(b) + 64);
    if (found_in - found_out == AHEAD) settle_found();
    found[found_in++ % AHEAD] = Found{b, n.node};
}

void ask(Node node, bool scan) {
    if (!node) return;
    // Most references lead to a buffer already kept (every word of a body
    // names its context): the mark bits are dense and at hand, where the
    // queue below would fetch the node's entry for nothing.
    if (uint64_t i = node / 64; i < marks_of_nodes.size() && (marks_of_nodes[i] >> (node % 64) & 1)) return;
    if (tolerant) {
        if (SeriesBuffer* b = live_buffer(node)) settle(b, node, scan);
        return;
    }
    __builtin_prefetch(node_table + node);
    if (named_in - named_out == AHEAD) look_up_named();
    named[named_in++ % AHEAD] = Named{node, scan};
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

void mark_value(const Cell* c) {
    if (datatype::MarkFn fn = marks[cell::type(c)]) fn(c);
}

void mark_cells(const Cell* from, const Cell* to) {
    for (const Cell* c = from; c < to; ++c) {
        uint32_t t = cell::type(c);
        switch (how[t]) {
            case How::NOTHING: break;
            case How::CELLS: ask(series::node(c), true); break;
            case How::UNITS: ask(series::node(c), false); break;
            case How::TEXT:
                ask(series::node(c), false);
                ask(series::extra(c), false);
                break;
            case How::ENTRY: marks[t](c); break;
        }
    }
}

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
                                            : How::ENTRY;
    }
    pending.clear();
    marks_of_nodes.assign((uint64_t{memory::ranges_in_use} * NODES_PER_FRAME) / 64 + 1, 0);
    named_in = named_out = found_in = found_out = 0;
}

void drain() {
    for (;;) {
        if (pending.empty()) {
            if (named_in != named_out) look_up_named();
            else if (found_in != found_out) settle_found();
            else break;
            continue;
        }
        Scan w = pending.back();
        pending.pop_back();
        // (Looked up now: nothing moves while marking, but the node table
        // entry is the one truth.)
        SeriesBuffer* b = node_table[w.node];
        if (b->unit() != sizeof(Cell)) continue;
        const Cell* from = b->head_cell() + w.from;
        const Cell* to = b->tail_cell();
        if (to - from > STRETCH) {
            // The rest after what its first stretch leads to.
            pending.push_back({w.node, w.from + STRETCH});
            to = from + STRETCH;
        }
        mark_cells(from, to);
    }
}

}  // namespace zel::gc
