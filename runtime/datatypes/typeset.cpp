// typeset!: construction from blocks, the set operations and the actions.
#include "runtime/datatypes/typeset.h"
#include <cstring>
#include "runtime/datatype.h"
#include "runtime/datatypes/row.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/string.h"
#include "runtime/errors.h"
#include "runtime/memory/memory.h"
#include "runtime/stack.h"

namespace zel::typeset {

namespace {

// The word's value, read in its own context; unset raises no-value.
Cell value_of_word(const Cell* word) {
    // The lookup and the error both work on a local copy of the word, so neither depends on the
    // cell the caller passed in. The value is returned by copy as well.
    Cell w = *word;
    Cell v = *context::get(&w);
    if (cell::type(&v) == TYPE_UNSET) fire(ERR_SCRIPT, "no-value", &w);
    return v;
}

// Union with another set. Both payloads use the same byte layout, so a word-wise or is enough, and
// the header of ts is left alone.
void add_bits(Cell* ts, const Cell* other) {
    ts->w1 |= other->w1;
    ts->w2 |= other->w2;
    ts->w3 |= other->w3;
}

// The value is copied before the allocation, so a value that lies in the same block is still read
// correctly if the buffer moves. The returned pointer refers into the block's buffer and should
// not be kept across further appends.
Cell* append_to(const Cell* block, const Cell* value) {
    Cell v = *value;
    Cell* slot = series::alloc_tail_cell(series::node(block));
    *slot = v;
    return slot;
}

}  // namespace

Cell* clear(Cell* ts) { return cell::set(ts, TYPE_TYPESET); }

// Works on a byte copy, so the bit lands in the same place in memory whatever the machine's byte
// order. Type id 10, for example, goes to byte 10 >> 3 = 1 with the mask 80h >> 2 = 20h.
void set_bit(Cell* ts, uint32_t type) {
    // An id from 96 on would index past the 12 bytes; it is ignored without an error.
    if (type >= 96) return;
    uint8_t bytes[12];
    std::memcpy(bytes, &ts->w1, 12);
    bytes[type >> 3] |= static_cast<uint8_t>(0x80u >> (type & 7));
    std::memcpy(&ts->w1, bytes, 12);
}

Cell* make_at(const Cell* block, uint32_t w1, uint32_t w2, uint32_t w3) {
    Cell ts{TYPE_TYPESET, w1, w2, w3};
    return append_to(block, &ts);
}

// Starts from all 96 bits, so bit 0 and the bits of ids that are not registered are set too. Code
// that lists or counts types has to stop at datatype::highest_id().
Cell any_value() {
    Cell ts{TYPE_TYPESET, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    uint8_t bytes[12];
    std::memcpy(bytes, &ts.w1, 12);
    bytes[TYPE_UNSET >> 3] &= static_cast<uint8_t>(~(0x80u >> (TYPE_UNSET & 7)));
    std::memcpy(&ts.w1, bytes, 12);
    return ts;
}

Cell* push(const Cell* block) {
    Cell ts = any_value();
    return append_to(block, &ts);
}

Cell* make_from_block(const Cell* target, const Cell* spec) {
    Cell ts;
    clear(&ts);
    // The loop keeps the node and fetches the buffer anew for each item, so it holds no buffer
    // address across a word lookup.
    Node blk = series::node(spec);
    for (uint32_t i = series::index(spec); i < series::buffer_of(blk)->length(); ++i) {
        Cell item = series::buffer_of(blk)->head_cell()[i];
        // Only a plain word! is looked up, and only once: a word found as the value is not looked
        // up in turn. The other word types reach the default case and raise the error.
        Cell v = cell::type(&item) == TYPE_WORD ? value_of_word(&item) : item;
        switch (cell::type(&v)) {
            case TYPE_DATATYPE: set_bit(&ts, datatype::type_of(&v)); break;
            case TYPE_TYPESET: add_bits(&ts, &v); break;
            case TYPE_WORD: set_bit(&ts, TYPE_OBJECT); break;
            case TYPE_BLOCK: break;
            default: fire(ERR_SCRIPT, "invalid-type-spec", &v);
        }
    }
    return append_to(target, &ts);
}

void add(Cell* ts, const Cell* value) {
    Cell v = cell::type(value) == TYPE_WORD ? value_of_word(value) : *value;
    switch (cell::type(&v)) {
        case TYPE_DATATYPE: set_bit(ts, datatype::type_of(&v)); break;
        case TYPE_TYPESET: add_bits(ts, &v); break;
        default: fire(ERR_SCRIPT, "invalid-arg", &v);
    }
}

// Walks the ids 1 to highest_id, so stray bits outside that range, as any_value and complement
// leave them, do not count.
uint32_t count(const Cell* ts) {
    uint32_t n = 0;
    for (uint32_t t = 1; t <= datatype::highest_id(); ++t)
        if (contains(ts, t)) ++n;
    return n;
}

// The set is copied first, so out may be the same cell as ts. The count sizes the block for
// exactly the datatypes that the loop appends.
Cell* to_block(const Cell* ts, Cell* out) {
    Cell set = *ts;
    Node blk = series::alloc_cells(count(&set));
    for (uint32_t t = 1; t <= datatype::highest_id(); ++t)
        if (contains(&set, t)) set_datatype(series::alloc_tail_cell(blk), t);
    return set_series(out, TYPE_BLOCK, blk);
}

void set_op(int32_t op) {
    Cell a = stack::arguments[0];
    Cell b = stack::arguments[1];
    // Returns before the right operand is checked or a result stored, so the left argument stays
    // in the result cell as it was.
    if (op == 8) return;
    // A datatype! on the right becomes a set of that single type, so the loop below has one form
    // of operand to deal with.
    if (cell::type(&b) == TYPE_DATATYPE) {
        uint32_t t = datatype::type_of(&b);
        clear(&b);
        set_bit(&b, t);
    } else if (cell::type(&b) != TYPE_TYPESET) {
        fire(ERR_SCRIPT, "invalid-arg", &b);
    }
    uint32_t x[3], y[3];
    std::memcpy(x, &a.w1, sizeof x);
    std::memcpy(y, &b.w1, sizeof y);
    for (int i = 0; i < 3; ++i) {
        switch (op) {
            case 5: case 9: x[i] |= y[i]; break;
            case 6: case 10: x[i] &= y[i]; break;
            case 7: case 12: x[i] ^= y[i]; break;
            // Keeps what is only in the left set: 1100b with 1010b gives 0100b.
            case 11: x[i] &= ~y[i]; break;
            default: sys::runtime_error(101, ZEL_HERE());
        }
    }
    // Only the payload is replaced; the result keeps the header of the left operand.
    std::memcpy(&a.w1, x, sizeof x);
    stack::set_last(&a);
}

void and_() { set_op(6); }
void or_() { set_op(5); }
void xor_() { set_op(7); }

// Items go through add, which is stricter than make_from_block: a nested block or a word whose
// value is a word raises invalid-arg. An empty block gives an empty set, and a typeset! is pushed
// unchanged.
Cell* make(Cell* /*proto*/, Cell* spec, uint32_t type) {
    Cell s = *spec;
    if (cell::type(&s) == TYPE_TYPESET) return stack::push(&s);
    if (cell::type(&s) != TYPE_BLOCK) {
        Cell t;
        set_datatype(&t, TYPE_TYPESET);
        fire(ERR_SCRIPT, "bad-to-arg", &t, &s);
    }
    Cell ts;
    clear(&ts);
    for (uint32_t i = series::index(&s); i < series::buffer_of(series::node(&s))->length(); ++i) {
        Cell item = series::buffer_of(series::node(&s))->head_cell()[i];
        add(&ts, &item);
    }
    cell::set_type(&ts, type);
    return stack::push(&ts);
}

// Flips all 96 bits, those of unregistered ids included, so applying it twice gives back the
// original set.
Cell* complement(Cell* value) {
    Cell ts{TYPE_TYPESET, ~value->w1, ~value->w2, ~value->w3};
    return stack::push(&ts);
}

// A membership test that pushes a logic! rather than a position. Only the set and the datatype are
// used; the refinements have no effect.
Cell* find(Cell* series, Cell* value, Cell*, bool, bool, bool, bool, Cell*, Cell*, bool, bool, bool, bool) {
    if (cell::type(value) != TYPE_DATATYPE) fire(ERR_SCRIPT, "invalid-arg", value);
    Cell result;
    set_logic(&result, contains(series, datatype::type_of(value)));
    return stack::push(&result);
}

int32_t compare(Cell* value1, Cell* value2, int32_t op) {
    if (cell::type(value2) != TYPE_TYPESET) return NOT_COMPARABLE;
    switch (op) {
        case COMP_EQUAL:
        case COMP_NOT_EQUAL:
        case COMP_STRICT_EQUAL:
        case COMP_SAME:
        case COMP_FIND:
            // Unequal sets give 1 whichever is larger, as these operations need no order. All 96
            // bits take part, including those that count leaves out.
            return value1->w1 == value2->w1 && value1->w2 == value2->w2 && value1->w3 == value2->w3 ? 0 : 1;
        case COMP_SORT:
        case COMP_CASE_SORT: {
            // Sorting orders by the number of types, so two different sets of the same size rank
            // as equal.
            uint32_t a = count(value1), b = count(value2);
            return a == b ? 0 : (a < b ? -1 : 1);
        }
        default: return NOT_COMPARABLE;
    }
}

namespace {

// The names of the set's types in id order, each followed by a blank; the
// prefix and the closing bracket unless `only`. A limit (given with /part)
// stops the list once the budget is spent.
int32_t mold_types(const Cell* value, Cell* buffer, bool only, bool limited, int32_t part) {
    Cell set = *value;
    if (!only) {
        string::concatenate_literal(buffer, "make typeset! [");
        // The length of the prefix just written.
        part -= 15;
    }
    bool wrote = false;
    for (uint32_t t = 1; t <= datatype::highest_id(); ++t) {
        // Tested before each name, so names are written whole and the last one may take the budget
        // below 0.
        if (limited && part <= 0) break;
        if (!contains(&set, t)) continue;
        string::concatenate_literal(buffer, datatype::name_of(t));
        string::concatenate_literal(buffer, " ");
        part -= static_cast<int32_t>(datatype::entry(t).name_len) + 2;
        wrote = true;
    }
    if (wrote) {
        SeriesBuffer* b = series::buffer_of(buffer);
        b->tail -= b->unit();  // the trailing blank
        if (only) return part + 1;
    }
    if (!only) {
        string::concatenate_literal(buffer, "]");
        // After a name, the blank removed and the bracket added cancel out. An empty set has no
        // blank to remove, so the bracket costs 1: a part of 20 ends as 20 - 15 - 1 = 4.
        if (!wrote) --part;
    }
    return part;
}

}  // namespace

int32_t form(Cell* value, Cell* buffer, Cell* arg, int32_t part) {
    return mold_types(value, buffer, false, arg != nullptr, part);
}

int32_t mold(Cell* value, Cell* buffer, bool only, bool, bool, Cell* arg, int32_t part, int32_t) {
    return mold_types(value, buffer, only, arg != nullptr, part);
}

// The payload is plain bits with no references, so the collector needs no hooks for this type.
void init() {
    datatypes::empty_row()
        .set<ACT_MAKE>(make)
        .set<ACT_TO>(make)
        .set<ACT_FORM>(form)
        .set<ACT_MOLD>(mold)
        .set<ACT_COMPARE>(compare)
        .set<ACT_AND_T>(and_)
        .set<ACT_COMPLEMENT>(complement)
        .set<ACT_OR_T>(or_)
        .set<ACT_XOR_T>(xor_)
        .set<ACT_FIND>(find)
        .register_as(TYPE_TYPESET, 0, "typeset!", datatype::NO_HOOKS);
}

}  // namespace zel::typeset
