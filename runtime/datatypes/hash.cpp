// hash!: construction, copy, mold, find and select answered from the table,
// and the block's modifying actions wrapped so that the table follows every
// change.
#include "runtime/datatypes/hash.h"
#include <algorithm>
#include <cmath>
#include "runtime/actions.h"
#include "runtime/cells.h"
#include "runtime/datatype.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/emit.h"
#include "runtime/datatypes/map.h"
#include "runtime/datatypes/row.h"
#include "runtime/datatypes/series.h"
#include "runtime/errors.h"
#include "runtime/lib/hashtable.h"
#include "runtime/memory/collector.h"
#include "runtime/stack.h"

namespace zel::hash {

namespace {

uint32_t cell_count(Node block) { return series::buffer_of(block)->length(); }

// Every cell of the block indexed again, in order.
void rebuild(Node table) {
    Node block = hashtable::record(table)->data;
    hashtable::resize(table, cell_count(block));
}

// Adds the cells appended since the block held `from` cells.
void index_from(Node table, uint32_t from) {
    Node block = hashtable::record(table)->data;
    for (uint32_t i = from; i < cell_count(block); ++i) {
        int status = 0;
        hashtable::put_key(table, series::buffer_of(block)->head_cell() + i, &status);
        if (status == 2) return;  // the table was rebuilt whole
    }
}

// Upkeep for `count` cells the block took in at `at`: the cells after them
// moved up, so their stored indexes follow, and the new cells go in. A run
// too long to renumber rebuilds the table instead.
void follow_insert(Node table, uint32_t at, uint32_t count) {
    Node block = hashtable::record(table)->data;
    uint32_t moved = cell_count(block) - at - count;
    if (hashtable::shift_keys(table, static_cast<int32_t>(count), at, moved, true) != 0) return rebuild(table);
    for (uint32_t i = at; i < at + count; ++i) {
        int status = 0;
        hashtable::put_key(table, series::buffer_of(block)->head_cell() + i, &status);
        if (status == 2) return;
    }
}

// Upkeep for `count` cells the block gave up at `at`: their keys leave the
// table and the cells after them have their indexes moved down.
void follow_remove(Node table, uint32_t at, uint32_t count) {
    if (count == 0) return;
    uint32_t moved = cell_count(hashtable::record(table)->data) - at;
    if (hashtable::shift_keys(table, -static_cast<int32_t>(count), at + count, moved, true) != 0) rebuild(table);
}

// A /part that counts cells forward from the head (none, or a count of 0
// or more): the removed run then starts at the head.
bool forward_part(const Cell* part) {
    return !part || (cell::type(part) == TYPE_INTEGER && cell::get_int(part) >= 0);
}

template <int Slot>
actions::SlotFn<Slot> block_action() {
    return reinterpret_cast<actions::SlotFn<Slot>>(datatype::action(TYPE_BLOCK, Slot));
}

// ---- the modifying actions: the block's, then the table's upkeep ----

Cell* append(Cell* h, Cell* value, int32_t part, bool only, int32_t dup, bool append_) {
    Node t = table(h);
    uint32_t before = cell_count(series::node(h));
    // An insert at the tail is an append.
    bool at_tail = append_ || series::index(h) >= before;
    uint32_t at = std::min(series::index(h), before);
    Cell* r = block_action<ACT_APPEND>()(h, value, part, only, dup, append_);
    if (at_tail) index_from(t, before);
    else follow_insert(t, at, cell_count(hashtable::record(t)->data) - before);
    return r;
}

Cell* change(Cell* h, Cell* value, int32_t part, bool only, int32_t dup) {
    Node t = table(h);
    Cell* r = block_action<ACT_CHANGE>()(h, value, part, only, dup);
    rebuild(t);
    return r;
}

Cell* clear(Cell* h) {
    Node t = table(h);
    Cell* r = block_action<ACT_CLEAR>()(h);
    rebuild(t);
    return r;
}

// A poke replaces one cell: its old key leaves the table, the new one goes in.
Cell* poke(Cell* h, int32_t index, Cell* value, Cell* index_cell) {
    Node t = table(h);
    int64_t at = static_cast<int64_t>(series::index(h)) + index - 1;
    bool inside = index >= 1 && at < cell_count(series::node(h));
    if (inside) hashtable::remove_range(t, static_cast<uint32_t>(at), 1);
    Cell* r = block_action<ACT_POKE>()(h, index, value, index_cell);
    if (inside) hashtable::put(t, series::buffer_of(hashtable::record(t)->data)->head_cell() + at);
    return r;
}

Cell* put(Cell* h, Cell* key, Cell* value, bool case_) {
    Node t = table(h);
    Cell* r = block_action<ACT_PUT>()(h, key, value, case_);
    rebuild(t);
    return r;
}

Cell* remove(Cell* h, Cell* part, Cell* key) {
    Node t = table(h);
    uint32_t before = cell_count(series::node(h));
    uint32_t at = std::min(series::index(h), before);
    bool follows = forward_part(part) && !key;
    Cell* r = block_action<ACT_REMOVE>()(h, part, key);
    if (follows) follow_remove(t, at, before - cell_count(hashtable::record(t)->data));
    else rebuild(t);
    return r;
}

Cell* reverse(Cell* h, Cell* part, Cell* skip) {
    Node t = table(h);
    Cell* r = block_action<ACT_REVERSE>()(h, part, skip);
    rebuild(t);
    return r;
}

Cell* take(Cell* h, Cell* part, bool deep, bool last) {
    Node t = table(h);
    uint32_t before = cell_count(series::node(h));
    uint32_t at = std::min(series::index(h), before);
    bool follows = forward_part(part);
    Cell* r = block_action<ACT_TAKE>()(h, part, deep, last);
    uint32_t after = cell_count(hashtable::record(t)->data);
    if (follows) follow_remove(t, last ? after : at, before - after);
    else rebuild(t);
    return r;
}

Cell* move(Cell* origin, Cell* target, Cell* part) {
    Cell o = *origin, g = *target;
    Cell* r = block_action<ACT_MOVE>()(origin, target, part);
    if (cell::type(&o) == TYPE_HASH) rebuild(table(&o));
    if (cell::type(&g) == TYPE_HASH && g.w3 != o.w3) rebuild(table(&g));
    return r;
}

Cell* swap(Cell* a, Cell* b) {
    Cell x = *a, y = *b;
    Cell* r = block_action<ACT_SWAP>()(a, b);
    if (cell::type(&x) == TYPE_HASH) rebuild(table(&x));
    if (cell::type(&y) == TYPE_HASH && y.w3 != x.w3) rebuild(table(&y));
    return r;
}

Cell* sort(Cell* h, bool case_, Cell* skip, Cell* comparator, Cell* part, bool all, bool reverse_, bool stable) {
    collector::Root keep(h);
    Node t = table(h);
    Cell* r = block::sort(h, case_, skip, comparator, part, all, reverse_, stable);
    rebuild(t);
    return r;
}

Cell* trim(Cell* h, bool head, bool tail, bool auto_, bool lines, bool all, Cell* with) {
    Node t = table(h);
    Cell* r = block::trim(h, head, tail, auto_, lines, all, with);
    rebuild(t);
    return r;
}

// ---- lookups ----

// Whether the table can answer the search: one value looked for as itself
// (not a type, a typeset or a run of values), with no /part, /any, /with or
// /match, and of a type whose hash follows its equality (blocks, maps and
// objects hash by identity but compare by content).
bool indexed(const Cell* value, const Cell* part, bool, bool any, const Cell* with, bool match) {
    if (part || any || with || match) return false;
    uint32_t t = cell::type(value);
    switch (t) {
        case TYPE_DATATYPE: case TYPE_TYPESET: case TYPE_MAP: case TYPE_OBJECT: case TYPE_ERROR: case TYPE_PORT:
        case TYPE_IMAGE: return false;
        default: return !series::any_block(t);
    }
}

int32_t find_op(bool case_, bool same) { return same ? COMP_SAME : case_ ? COMP_STRICT_EQUAL : COMP_FIND; }

// The position of the value, or -1.
int64_t locate(const Cell* h, Cell* value, bool case_, bool same, Cell* skip, bool last, bool reverse) {
    int32_t step = 1;
    if (skip) {
        if (cell::type(skip) != TYPE_INTEGER) series::bad_refine("skip", skip);
        step = cell::get_int(skip);
        if (step < 1) fire(ERR_SCRIPT, "out-of-range", skip);
    }
    uint32_t len = cell_count(series::node(h));
    uint32_t head = std::min(series::index(h), len);
    Cell key = *value;
    Cell* found = hashtable::find(table(h), &key, static_cast<int32_t>(head), step, find_op(case_, same), last, reverse);
    return found ? found - series::buffer_of(series::node(h))->head_cell() : -1;
}

Cell* find(Cell* h, Cell* value, Cell* part, bool only, bool case_, bool same, bool any, Cell* with, Cell* skip,
           bool last, bool reverse, bool tail, bool match) {
    if (!indexed(value, part, only, any, with, match))
        return block::find(h, value, part, only, case_, same, any, with, skip, last, reverse, tail, match);
    int64_t pos = locate(h, value, case_, same, skip, last, reverse);
    if (pos < 0) return set_none(h);
    if (tail) {
        int64_t step = skip ? cell::get_int(skip) : 1;
        pos += (!last && !reverse) ? step : 1;
        pos = std::min<int64_t>(pos, cell_count(series::node(h)));
    }
    h->w1 = static_cast<uint32_t>(pos);
    return h;
}

Cell* select(Cell* h, Cell* value, Cell* part, bool only, bool case_, bool same, bool any, Cell* with, Cell* skip,
             bool last, bool reverse) {
    if (!indexed(value, part, only, any, with, false))
        return block::select(h, value, part, only, case_, same, any, with, skip, last, reverse);
    int64_t pos = locate(h, value, case_, same, skip, last, reverse);
    if (pos < 0 || pos + 1 >= cell_count(series::node(h))) return set_none(h);
    return copy_cell(series::buffer_of(series::node(h))->head_cell() + pos + 1, h);
}

// ---- construction ----

// Turns a block cell into a hash! over its block. The table is sized for
// the room the block was made with, so that a hash made for n values takes
// them without growing its table on the way.
Cell* hashed(Cell* blk) {
    collector::Root keep(blk);
    SeriesBuffer* buf = series::buffer_of(series::node(blk));
    int64_t room = std::max<int64_t>(1, (buf->size - buf->head) / sizeof(Cell));
    Node t = hashtable::make(1, nullptr, hashtable::KIND_HASH, 0);
    hashtable::record(t)->data = series::node(blk);
    cell::set(blk, TYPE_HASH | (blk->header & ~CELL_TYPE_MASK), 0, series::node(blk), t);
    hashtable::resize(t, std::max<int64_t>(room, cell_count(series::node(blk))));
    return blk;
}

Cell* copy(Cell* h, Cell* result, Cell* part, bool deep, Cell* types) {
    Cell src = *h;
    cell::set_type(&src, TYPE_BLOCK);
    Cell* out = stack::push_new();
    set_none(out);
    block::copy(&src, out, part, deep, types);
    cell::set_type(out, TYPE_BLOCK);
    bool whole = series::index(h) == 0 && !part && !deep && !types;
    if (!whole) return hashed(out);
    Node t = hashtable::copy(table(h), series::node(out));
    cell::set(out, TYPE_HASH | (out->header & ~CELL_TYPE_MASK), 0, series::node(out), t);
    (void)result;
    return out;
}

Cell* to(Cell* proto, Cell* spec, uint32_t /*type*/) {
    if (cell::type(spec) == TYPE_HASH) return copy(spec, nullptr, nullptr, false, nullptr);
    Cell* out = stack::push_new();
    set_none(out);
    Cell s = *spec;
    block::to(out, &s, TYPE_BLOCK);
    (void)proto;
    return hashed(out);
}

Cell* make(Cell* proto, Cell* spec, uint32_t type) {
    uint32_t t = cell::type(spec);
    if (t == TYPE_INTEGER || t == TYPE_FLOAT) {
        double n = t == TYPE_INTEGER ? cell::get_int(spec) : std::trunc(cell::get_float(spec));
        if (n < 0) fire(ERR_SCRIPT, "out-of-range", spec);
        Cell* out = stack::push_new();
        block::make_at(out, static_cast<int32_t>(std::clamp(n, 1.0, 1e8)));
        return hashed(out);
    }
    if (t == TYPE_BLOCK) return hashed(block::clone(spec, false, false));
    return to(proto, spec, type);
}

int32_t mold(Cell* h, Cell* buffer, bool only, bool all, bool flat, Cell* arg, int32_t part, int32_t indent) {
    if (!only) part = emit::literal(buffer, "make hash! ", part);
    return block::mold(h, buffer, only, all, flat, arg, part, indent);
}

}  // namespace

Cell* make_at(Cell* c, uint32_t /*capacity*/) { return hashed(c); }

void init() {
    datatypes::inherited_row()
        .set<ACT_MAKE>(&make)
        .set<ACT_TO>(&to)
        .set<ACT_MOLD>(&mold)
        .set<ACT_COPY>(&copy)
        .set<ACT_SORT>(&sort)
        .set<ACT_TRIM>(&trim)
        .set<ACT_APPEND>(&append)
        .set<ACT_INSERT>(&append)
        .set<ACT_CHANGE>(&change)
        .set<ACT_CLEAR>(&clear)
        .set<ACT_POKE>(&poke)
        .set<ACT_PUT>(&put)
        .set<ACT_REMOVE>(&remove)
        .set<ACT_REVERSE>(&reverse)
        .set<ACT_TAKE>(&take)
        .set<ACT_MOVE>(&move)
        .set<ACT_SWAP>(&swap)
        .set<ACT_FIND>(&find)
        .set<ACT_SELECT>(&select)
        .empty(ACT_RANDOM)
        .empty(ACT_SET_PATH)
        .register_as(TYPE_HASH, TYPE_BLOCK, "hash!", {map::mark, datatype::NOTHING_TO_FREE});
}

}  // namespace zel::hash
