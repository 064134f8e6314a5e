// The guards C++ code holds series with for a scope, all in one place: the
// shadow root stack and the guards that push on it, and the pins that keep
// a buffer where it is. Nothing outside this file counts a buffer's pins.
//
// A collection (only at a safe point: see collector.h) frees what nothing
// reaches and may move any buffer that is neither fixed nor pinned. So:
//   - a cell C++ code needs alive across a safe point is rooted (Root,
//     RootedCell); its node stays valid, addresses derived from it do not;
//   - an address into a buffer that must stay valid across a safe point
//     needs the buffer pinned (Pin, PinIf, KeptPin, PathKept). Pins are
//     for the interpreter's walks over code, which read cells in place;
//     other code keeps cells and looks the buffer up again.
// docs/DESIGN.md, "The collector and C++ code", has the table.
#pragma once
#include <cstdint>
#include "runtime/cell.h"
#include "runtime/memory/memory.h"

namespace zel {

namespace collector {

// The shadow root stack: cells held by C++ code across safe points.
extern Cell** roots;
extern uint32_t roots_used;
extern uint32_t roots_capacity;
void grow_roots();
void pop_root_out_of_order(Cell* c);
inline void push_root(Cell* c) {
    if (roots_used == roots_capacity) grow_roots();
    roots[roots_used++] = c;
}
// Roots are scoped, so they leave in reverse order.
inline void pop_root(Cell* c) {
    if (roots_used > 0 && roots[roots_used - 1] == c) --roots_used;
    else pop_root_out_of_order(c);
}
uint32_t root_count();
Cell* root_at(uint32_t i);

// Use for a cell that lives elsewhere (argument stack, a struct) and must
// keep its series alive for a C++ scope.
class Root {
public:
    explicit Root(Cell* c) : cell_(c) { push_root(c); }
    ~Root() { pop_root(cell_); }
    Root(const Root&) = delete;
    Root& operator=(const Root&) = delete;

private:
    Cell* cell_;
};

// Use for a cell the C++ scope owns itself (a scratch value, a private
// copy's handle), rooted for its lifetime.
class RootedCell {
public:
    RootedCell() : cell_{} { push_root(&cell_); }
    explicit RootedCell(const Cell& c) : cell_(c) { push_root(&cell_); }
    ~RootedCell() { pop_root(&cell_); }
    RootedCell(const RootedCell&) = delete;
    RootedCell& operator=(const RootedCell&) = delete;
    Cell* get() { return &cell_; }
    Cell* operator->() { return &cell_; }

private:
    Cell cell_;
};

}  // namespace collector

// Use while cursors point into a buffer across a safe point: the evaluator
// walks code blocks with cell pointers, so the block being evaluated must
// not move under it. A buffer abandoned by an expansion while pinned stays
// alive until unpinned.
class Pin {
public:
    // (Always in line, on the ways out of an exception too: called there,
    // the destructor would need the pin kept in memory on the way in.)
    [[gnu::always_inline]] explicit Pin(SeriesBuffer* b) : buf_(b) { ++buf_->pins; }
    explicit Pin(const Cell* series) : Pin(series::buffer_of(series)) {}
    [[gnu::always_inline]] ~Pin() { --buf_->pins; }
    Pin(const Pin&) = delete;
    Pin& operator=(const Pin&) = delete;
    // The pinned buffer's end now, but not past `end`. Code walked through
    // cursors into the buffer runs up to the end it had when the walk
    // began; values removed since are not run (their cells may hold stale
    // copies), values added since wait for the next walk.
    Cell* end_within(Cell* end) const { return end_within(buf_, end); }
    // The same for a buffer pinned otherwise.
    static Cell* end_within(SeriesBuffer* b, Cell* end) {
        Cell* now = b->tail_cell();
        return now < end ? now : end;
    }

private:
    SeriesBuffer* buf_;
};

// Use in code compiled both for callers that hold a Pin already (false:
// no pin) and for callers that do not (true: a Pin).
template <bool ON>
class PinIf : public Pin {
public:
    using Pin::Pin;
};
template <>
class PinIf<false> {
public:
    explicit PinIf(SeriesBuffer*) {}
};

// Use for a pin kept from run to run of a loop over one body, whose series
// may change buffers between runs: it starts empty and moves to the body's
// buffer when a run finds the pinned one abandoned (after an expansion,
// which clears the node of the buffer it leaves: a buffer is its node's as
// long as its node is set). A buffer keeps its head offset while it is the
// series' one, and a pinned buffer its address: the same buffer at a run's
// start means the same head as the run before. (Fixed buffers, freed at
// once by an expansion, never hold code.)
class KeptPin {
public:
    KeptPin() = default;
    ~KeptPin() {
        if (buf_) --buf_->pins;
    }
    KeptPin(const KeptPin&) = delete;
    KeptPin& operator=(const KeptPin&) = delete;
    SeriesBuffer* buffer() const { return buf_; }
    SeriesBuffer* const& buffer_ref() const { return buf_; }
    // Whether the series has left the pinned buffer (one is pinned).
    bool abandoned() const { return buf_->node == 0; }
    // Pins `b`, the body's buffer now; returns its cell `index`, the head.
    Cell* move_to(SeriesBuffer* b, uint32_t index) {
        ++b->pins;
        if (buf_) --buf_->pins;
        buf_ = b;
        return b->head_cell() + index;
    }

private:
    SeriesBuffer* buf_ = nullptr;
};

// What a call by a path keeps while an argument's code runs, and only
// then (nothing else can move or free a buffer): the descriptors of the
// callable, and the buffer the path had when the call began, both read by
// address; the path's cell rooted as well (the code may drop the path from
// the block it was read from).
struct PathKeep {
    SeriesBuffer* list;
    SeriesBuffer* path_buf;
    Cell* path;
};
// Use for what a PathKeep holds, in code compiled with it kept (true) and
// without (false). (In line from the start: the budget GCC leaves for its
// own choices in the callers' files then stays as it was.)
template <bool ON>
class PathKept {
public:
    [[gnu::always_inline]] explicit PathKept(const PathKeep&) {}
};
template <>
class PathKept<true> {
public:
    [[gnu::always_inline]] explicit PathKept(const PathKeep& k)
        : list_(k.list), path_buf_(k.path_buf), path_(k.path) {
        ++list_->pins;
        ++path_buf_->pins;
        collector::push_root(path_);
    }
    [[gnu::always_inline]] ~PathKept() {
        collector::pop_root(path_);
        --path_buf_->pins;
        --list_->pins;
    }
    PathKept(const PathKept&) = delete;
    PathKept& operator=(const PathKept&) = delete;

private:
    SeriesBuffer* list_;
    SeriesBuffer* path_buf_;
    Cell* path_;
};

}  // namespace zel
