// A stretch's records with what stays fixed through it resolved once
// (run_foreach_planned): the shape of each record, the value cells it reads
// and writes, and the blocks its pick and poke reach through words that no
// record sets, each such block's cells and length, held for the stretch.
//
// Within a stretch nothing runs but the records and the loop's step: no
// code, no allocation, no collection (a record that makes a value takes no
// fixed run), so the global values, the blocks' buffers and their lengths
// stay where they are, and a word that neither an assignment nor the step
// sets keeps its value. What a record finds through such a word (that
// `integer!` names the datatype, that `counts` names a block picked and
// poked by the series' own actions, not watched) is thus checked once, at
// the stretch's start; what changes from run to run (the words the records
// set, the index, the value picked, the sum's overflow, the range) is
// checked as the record's own way checks it. A record that fails a check
// has done nothing: the plan's record way (run_assignments_with) takes it
// from there, as it would have taken it in the first place.
#pragma once
#include <cstdint>
#include "runtime/actions_stack.h"
#include "runtime/cell.h"
#include "runtime/datatypes/integer.h"
#include "runtime/evaluator/arith.h"
#include "runtime/evaluator/block_plan.h"
#include "runtime/memory/memory.h"
#include "runtime/signals.h"

namespace zel::interpreter::fixed_records {

// The records a fixed run takes at most (a longer body: the record way).
constexpr uint32_t MAX_RECORDS = 8;

// A record's right operand: an integer word or literal, `to integer!` of a
// character or an integer, or pick of a held block by an integer.
enum Right : uint8_t { RIGHT_INTEGER, RIGHT_TO_INTEGER, RIGHT_PICK };

// A block reached through a word no record sets, as the series' own pick
// and poke reach its cells (actions::block_cell_at).
struct HeldBlock {
    Cell* from;     // the cell at the block's position
    int64_t index;  // its position
    int64_t room;   // the cells from it to the tail
    // The cell at the integer position `n` from the block's position (1
    // its first, -1 the one before it) in `c`; false out of range.
    [[gnu::always_inline]] bool at(int64_t n, Cell*& c) const {
        // (Counted forwards, the commonest: one unsigned test.)
        if (static_cast<uint64_t>(n - 1) < static_cast<uint64_t>(room)) [[likely]] {
            c = from + (n - 1);
            return true;
        }
        if (n >= 0 || index + n < 0) return false;
        c = from + n;
        return true;
    }
};

// A record's right operand's kind and whether it pokes, told by one value.
constexpr uint8_t shape_of(uint8_t right, bool poke) { return static_cast<uint8_t>(right * 2 + poke); }

// An assignment of an integer sum (`k: 1 + to integer! c`, `i: i + 1`) or
// a poke of one (`poke counts k 1 + pick counts k`): its two operands
// combined by `fast` (an add, subtract or multiply), the sum written to
// `target` or poked into `poked` at the integer `target` names.
struct Record {
    uint8_t poke;
    uint8_t right;
    uint8_t shape;  // shape_of(right, poke)
    uint8_t fast;
    const Cell* left;     // an integer word's value cell, or `literals[0]`
    const Cell* operand;  // the right word's value cell (the pick's index's), or `literals[1]`
    Cell* target;
    HeldBlock picked;
    HeldBlock poked;
    Cell literals[2];
};

// Holds the block `v` names for `slot`'s action (ACT_PICK or ACT_POKE,
// `entry` its series way) in `out`; false where a record's way would not
// take it so (not a block, another way, or a poked block that is watched).
inline bool hold_block(const Cell* v, int slot, ActionFn entry, HeldBlock& out) {
    if (cell::type(v) != TYPE_BLOCK || datatype::action(TYPE_BLOCK, slot) != entry) return false;
    SeriesBuffer* b = series::buffer_of(v);
    if (slot == ACT_POKE && (b->flags & SERIES_WATCHED)) return false;
    out.index = series::index(v);
    out.room = (b->tail_cell() - b->head_cell()) - out.index;
    // (A position past the tail: the way's own test, each time.)
    if (out.room < 0) return false;
    out.from = b->head_cell() + out.index;
    return true;
}

// Points `out` at the value an integer operand `t` reads: a global word's
// cell, or `literal` set to its integer.
inline void integer_cell(const block_plan::Term& t, Cell& literal, const Cell*& out) {
    if (t.kind == block_plan::TERM_INTEGER) {
        set_integer(&literal, static_cast<int32_t>(t.arg));
        out = &literal;
    } else {
        out = memory::watched_cells + t.arg;
    }
}

// Resolves the records `r` (which hold: records_hold) into `out` for a
// stretch whose step sets the value cell `stepped`: their count, or 0 where
// any record is of another shape, reads a word's value through a word a
// record or the step sets, or finds a value its way would not take (the
// record way then runs the stretch, as it did).
inline uint32_t resolve(const block_plan::Records* r, const Cell* stepped, Record* out) {
    if (r->local_ctx || r->made || r->assignments > MAX_RECORDS) return 0;
    const block_plan::Assignment* first = block_plan::assignments_of(r);
    const block_plan::Assignment* end = first + r->assignments;
    Cell* values = memory::watched_cells;
    // Whether a word's value cell is one the records or the step set.
    auto set_in_stretch = [&](const Cell* c) {
        if (c == stepped) return true;
        for (const block_plan::Assignment* a = first; a < end; ++a)
            if (!a->poke && values + a->target == c) return true;
        return false;
    };
    Record* x = out;
    for (const block_plan::Assignment* a = first; a < end; ++a, ++x) {
        *x = Record{};
        if (a->lone) return 0;
        if (a->poke == block_plan::RECORD_POKE) {
            x->poke = 1;
            const Cell* block = values + a->target;
            if (set_in_stretch(block) ||
                !hold_block(block, ACT_POKE, reinterpret_cast<ActionFn>(&series::poke), x->poked))
                return 0;
            x->target = values + a->index;
        } else if (!a->poke) {
            x->target = values + a->target;
        } else {
            return 0;
        }
        uint32_t fast = a->fast ? a->fast : a->call_fast ? a->call_fast : a->poke ? a->words_fast : 0;
        if (!fast) return 0;
        x->fast = static_cast<uint8_t>(fast);
        integer_cell(a->left, x->literals[0], x->left);
        const block_plan::Term& right = a->right;
        if (right.kind != block_plan::TERM_INTRINSIC) {
            x->right = RIGHT_INTEGER;
            x->shape = shape_of(x->right, x->poke);
            integer_cell(right, x->literals[1], x->operand);
            continue;
        }
        const Cell* held = values + right.arg;
        x->operand = values + right.call.second;
        if (set_in_stretch(held)) return 0;
        if (right.call.slot == ACT_TO) {
            x->right = RIGHT_TO_INTEGER;
            if (cell::type(held) != TYPE_DATATYPE || datatype::type_of(held) != TYPE_INTEGER ||
                datatype::action(TYPE_INTEGER, ACT_TO) != reinterpret_cast<ActionFn>(&integer::to))
                return 0;
        } else if (right.call.slot == ACT_PICK) {
            x->right = RIGHT_PICK;
            if (!hold_block(held, ACT_PICK, reinterpret_cast<ActionFn>(&series::pick), x->picked)) return 0;
        } else {
            return 0;
        }
        x->shape = shape_of(x->right, x->poke);
    }
    return r->assignments;
}

// Runs record `x`, its right operand of kind RIGHT, a poke with POKE (its
// value left at `slot`); false, nothing done, where a check fails.
template <int RIGHT, bool POKE>
[[gnu::always_inline]] inline bool run_record(const Record& x, Cell* slot) {
    if (x.left->header != TYPE_INTEGER) return false;
    int32_t y;
    const Cell* v = x.operand;
    if constexpr (RIGHT == RIGHT_TO_INTEGER) {
        uint32_t t = cell::type(v);
        if (t != TYPE_CHAR && t != TYPE_INTEGER) return false;
        y = cell::get_int(v);
    } else if constexpr (RIGHT == RIGHT_PICK) {
        Cell* c;
        if (cell::type(v) != TYPE_INTEGER || !x.picked.at(cell::get_int(v), c) || c->header != TYPE_INTEGER)
            return false;
        y = cell::get_int(c);
    } else {
        if (v->header != TYPE_INTEGER) return false;
        y = cell::get_int(v);
    }
    int32_t sum;
    if (!arith::integer_result(x.fast, cell::get_int(x.left), y, sum)) return false;
    if constexpr (POKE) {
        Cell* c;
        if (cell::type(x.target) != TYPE_INTEGER || !x.poked.at(cell::get_int(x.target), c)) return false;
        set_integer(c, sum);
        set_integer(slot, sum);
    } else {
        set_integer(x.target, sum);
    }
    return true;
}

// Runs the records `rec` (`count` of them, resolved) once, a poke's value
// left at `slot`: `count` when all were done, else the index of the one
// that failed a check, nothing of it done. (Each record's way told by one
// switch on its shape, rather than by a test of each of its traits.)
[[gnu::always_inline]] inline uint32_t run_once(const Record* rec, uint32_t count, Cell* slot) {
    for (const Record* x = rec, *end = rec + count; x < end; ++x) {
        bool done;
        switch (x->shape) {
        case shape_of(RIGHT_INTEGER, false): done = run_record<RIGHT_INTEGER, false>(*x, slot); break;
        case shape_of(RIGHT_INTEGER, true): done = run_record<RIGHT_INTEGER, true>(*x, slot); break;
        case shape_of(RIGHT_TO_INTEGER, false): done = run_record<RIGHT_TO_INTEGER, false>(*x, slot); break;
        case shape_of(RIGHT_TO_INTEGER, true): done = run_record<RIGHT_TO_INTEGER, true>(*x, slot); break;
        case shape_of(RIGHT_PICK, false): done = run_record<RIGHT_PICK, false>(*x, slot); break;
        default: done = run_record<RIGHT_PICK, true>(*x, slot); break;
        }
        if (!done) [[unlikely]] return static_cast<uint32_t>(x - rec);
    }
    return count;
}

// Runs records `rec` (`count` of them, resolved) run after run, `step`
// taken between runs, up to a pending signal after a run or the step's
// end (`count` then), or up to a record that fails a check within a run:
// its index, the records before it done, nothing of it.
template <class Step>
[[gnu::always_inline]] inline uint32_t run_runs(const Record* rec, uint32_t count, Cell* slot, Step&& step) {
    for (;;) {
        uint32_t failed = run_once(rec, count, slot);
        if (failed < count) return failed;
        if (__builtin_expect(signalled(), 0) || !step()) return count;
    }
}

}  // namespace zel::interpreter::fixed_records
