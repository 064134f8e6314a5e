// One full collection: mark from the roots, then sweep and compact.
#include "runtime/memory/gc.h"
#include <algorithm>
#include <chrono>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/errors.h"
#include "runtime/evaluator/block_plan.h"
#include "runtime/evaluator/pure_plan.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/lexer/lexer.h"
#include "runtime/lib/hashtable.h"
#include "runtime/memory/collector.h"
#include "runtime/memory/compact.h"
#include "runtime/memory/handles.h"
#include "runtime/memory/mark.h"
#include "runtime/runtime.h"
#include "runtime/stack.h"

namespace zel::gc {

namespace {

std::vector<Marker> markers;
// (Few, and never given back: a plain array, with nothing to destroy at exit.)
constexpr int MOST_WEAKS = 4;
Weak weaks[MOST_WEAKS];
int weak_count = 0;
Stats totals{};

void mark_lexer_cell(Cell* c) { mark_value(c); }

// Buffers pinned by code that walks them by address are live, and so is
// what their cells hold, even when an expansion left them (node 0).
void mark_pinned(SeriesBuffer* b) {
    if (!b->pins || (b->flags & SERIES_MARK)) return;
    b->flags |= SERIES_MARK;
    if (b->unit() == sizeof(Cell)) mark_cells(b->head_cell(), b->tail_cell());
}
// A pinned buffer still its node's is code under a walk, reached from the
// roots like any other; the ones an expansion left are listed. So no walk
// of the whole heap is needed: those still pinned are kept, the others
// leave the list before compaction frees them.
void mark_abandoned_pinned() {
    std::erase_if(memory::abandoned_pinned, [](SeriesBuffer* b) {
        mark_pinned(b);
        return b->pins == 0;
    });
}
// Where faults are looked for (collector stress, sanitized builds), every
// buffer of the heap is checked after marking: a pinned one left unmarked
// would have its cells' series freed under the walk that pinned it.
void check_pinned(SeriesBuffer* b) {
    if (!b->pins || kept(b)) return;
    std::fprintf(stderr, "collector: a pinned buffer (node %u) is reached from no root\n", b->node);
    std::abort();
}
void check_pinned_buffers() {
    for (SeriesFrame* f = memory_record.series_first; f; f = f->next) {
        for (uint8_t* p = f->arena(); p < f->heap;) {
            auto* b = reinterpret_cast<SeriesBuffer*>(p);
            check_pinned(b);
            p += uint64_t{b->size} + BUFFER_OVERHEAD;
        }
    }
    for (BigFrame* f = memory_record.big_first; f; f = f->next) check_pinned(f->buffer());
}

void mark_roots() {
    // The stacks' own buffers are kept, not scanned: the argument stack's
    // cells are marked up to its top, the call stack holds frames.
    keep(runtime::argument_block);
    keep(runtime::call_block);
    mark_block(runtime::root);
    mark_table(symbol::table);
    mark_context(context::global);
    mark_stack(stack::bottom, stack::top);
    for (const CallFrame* f = stack::call_begin; f < stack::call_top; ++f) {
        mark_context(f->fctx);
        mark_context(f->ctx);
    }
    for (const interpreter::CodeFrame* f = interpreter::code_frame; f; f = f->prev) mark_value(&f->code);
    for (const interpreter::Assigning* a = interpreter::assignments; a; a = a->prev) mark_value(a->set_word);
    for (uint32_t i = 0; i < collector::root_count(); ++i) mark_value(collector::root_at(i));
    lexer::mark(mark_lexer_cell);
    mark_abandoned_pinned();
    for (Marker m : markers) m();
    drain();
    // (An entry kept may keep the key of another.)
    for (bool more = true; more;) {
        more = false;
        for (int i = 0; i < weak_count; ++i) more |= weaks[i].mark();
        drain();
    }
    for (int i = 0; i < weak_count; ++i) weaks[i].drop();
    // What hangs off the buffers that stay: the plans of the blocks kept.
    block_plan::after_mark();
    pure_plan::after_mark();
    drain();
#ifndef ZEL_SANITIZED
    if (collector::stress)
#endif
        check_pinned_buffers();
}

}  // namespace

void add_marker(Marker m) {
    if (std::find(markers.begin(), markers.end(), m) == markers.end()) markers.push_back(m);
}
void remove_marker(Marker m) { std::erase(markers, m); }
void add_weak(Weak w) {
    for (int i = 0; i < weak_count; ++i)
        if (weaks[i].mark == w.mark) return;
    if (weak_count == MOST_WEAKS) sys::runtime_error(94, ZEL_HERE());
    weaks[weak_count++] = w;
}

const Stats& stats() { return totals; }

void collect() {
    auto start = std::chrono::steady_clock::now();
    hashtable::collecting = true;
    // (Asked before marking, which drops the unpinned ones from the list:
    // those are dead room too.)
    bool every_frame = memory::room_left || !memory::abandoned_pinned.empty();
    begin();
    mark_roots();
    handles::sweep();
    bool move_all = collector::stress;
    uint64_t freed = compact_series_frames(move_all, every_frame || move_all) + sweep_big_frames(move_all);
    memory::room_left = false;
    memory::node_frame_pass();
    hashtable::collecting = false;
    totals.collections++;
    totals.live_bytes = bytes_in_use();
    totals.freed_bytes = freed;
    auto ns = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
    memory::collected(totals.live_bytes, ns);
    totals.nanoseconds += ns;
}

void init() {
    collector::set_collect(collect);
    totals = Stats{};
}

}  // namespace zel::gc
