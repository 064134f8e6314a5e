// Searching blocks: find, select and their small relatives, path access
// (eval-path) and put.
#include "runtime/actions.h"
#include "runtime/cells.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/block_support.h"
#include "runtime/datatypes/none.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/word.h"
#include "runtime/datatype.h"
#include "runtime/errors.h"
#include "runtime/names.h"
#include "runtime/memory/ownership.h"

namespace zel::block {

namespace {

// How cells are matched against the searched value.
struct Matcher {
    // WORD_KEY covers every value of the word family, even under /only; RUN covers a non-empty
    // block searched for cell by cell; SINGLE, the default, compares one cell with the whole
    // value.
    enum Mode { BY_TYPE, BY_TYPESET, RUN, SINGLE, WORD_KEY } mode;
    Cell value;
    // Cells covered by one match, 1 in every mode but RUN. The search uses it for its bounds and
    // the callers use it to step past the match.
    int64_t run = 1;
    int32_t op;
    uint32_t key_type = 0, key_symbol = 0;  // a word key, its symbol resolved for COMP_FIND

    Matcher(const Cell* v, bool only, int32_t op_) : value(*v), op(op_) {
        uint32_t t = cell::type(v);
        mode = SINGLE;
        if (word::any_word_q(t)) {
            mode = WORD_KEY;
            key_type = t;
            // Resolved once here, so that under COMP_FIND each tested cell needs only its own
            // symbol resolved. The other ops keep the raw symbol, which tells spellings apart.
            key_symbol = op == COMP_FIND ? symbol::resolve(v->w2) : v->w2;
            return;
        }
        // With /only a datatype, typeset or block is looked for as a value in its own right, so
        // the mode stays SINGLE.
        if (only) return;
        if (t == TYPE_DATATYPE) mode = BY_TYPE;
        else if (t == TYPE_TYPESET) mode = BY_TYPESET;
        else if (any_block(t) && length_from_head(v) > 0) {
            // An empty block is searched for as one value.
            mode = RUN;
            // Counted from the value's own index: a four-cell block standing at index 1 gives a
            // run of 3, and at() starts reading it at that same index.
            run = length_from_head(v);
        }
    }

    // A word key met by a cell of the word family: the words' own compare,
    // without its dispatch (an issue matches only an issue). A block
    // never equals a word; any other cell takes the general compare.
    bool word_key(const Cell* c) {
        uint32_t t = cell::type(c);
        if (!word::any_word_q(t)) {
            if (t == TYPE_BLOCK || t == TYPE_PAREN) return false;
            Cell copy = *c;
            return actions::compare(&copy, &value, op);
        }
        if ((t == TYPE_ISSUE) != (key_type == TYPE_ISSUE)) return false;
        switch (op) {
            // The kind of word is ignored here, apart from the issue test above; the two stricter
            // ops also want equal types, and the last one an equal w1.
            case COMP_FIND: return symbol::resolve(c->w2) == key_symbol;
            case COMP_STRICT_EQUAL: return t == key_type && c->w2 == key_symbol;
            default: return t == key_type && c->w2 == key_symbol && c->w1 == value.w1;
        }
    }

    bool single(const Cell* blk, int64_t pos) {
        if (mode == WORD_KEY) return word_key(cell_ptr(blk, pos));
        Cell c = *cell_ptr(blk, pos);
        switch (mode) {
            case BY_TYPE: return cell::type(&c) == datatype::type_of(&value);
            case BY_TYPESET: return typeset::contains(&value, cell::type(&c));
            default: return actions::compare(&c, &value, op);
        }
    }

    // A match at pos; a run must fit before the tail.
    bool at(const Cell* blk, int64_t pos) {
        if (mode != RUN) return single(blk, pos);
        // Without this test a run of 3 tried at position 8 of a 10-cell block would read cell 10,
        // past the tail.
        if (pos + run > cell_count(blk)) return false;
        int64_t vh = index_of(&value);
        for (int64_t j = 0; j < run; ++j) {
            Cell c = *cell_ptr(blk, pos + j);
            Cell v = *cell_ptr(&value, vh + j);
            if (!actions::compare(&c, &v, op)) return false;
        }
        return true;
    }
};

inline bool any_word(uint32_t t) { return t >= TYPE_WORD && t <= TYPE_GET_WORD; }

}  // namespace

// The search itself. A series /part stops before the part's position, as an
// integer /part of the same distance would.
Found find_in(const Cell* blk, const Cell* value, const Cell* part, bool only, bool case_, bool same,
              const Cell* skip, bool last, bool reverse, bool match, int64_t* step_out) {
    // A position of -1 means no match, which is what the callers test for.
    Found none_found{-1, 1, false};
    int64_t len = cell_count(blk);
    int64_t idx = index_of(blk);
    // A block standing at its tail has nothing ahead of it, but a reverse search can still look at
    // the cells behind.
    if (len == 0 || (idx >= len && !reverse)) return none_found;
    int64_t step = 1;
    if (skip) {
        if (cell::type(skip) != TYPE_INTEGER) series::bad_refine("skip", skip);
        step = cell::get_int(skip);
        if (step < 1) fire(ERR_SCRIPT, "out-of-range", skip);
    }
    *step_out = step;
    int64_t end = len - 1;  // the last searchable cell
    if (part) {
        if (cell::type(part) == TYPE_INTEGER) {
            int64_t n = cell::get_int(part);
            if (n < 1) return none_found;
            // With the index at 2 and a /part of 3, end is 4 and cells 2, 3 and 4 are searched. A
            // series /part standing at index 5 gives the same end.
            end = idx + n - 1;
        } else {
            // A series /part marks a position, so it has to be of the same type and share the same
            // buffer node.
            if (cell::type(part) != cell::type(blk) || part->w2 != blk->w2) series::bad_refine("part", part);
            end = index_of(part) - 1;
        }
        if (end > len - 1) end = len - 1;
    }
    // /same takes precedence over /case when both are given.
    Matcher m(value, only, same ? COMP_SAME : case_ ? COMP_STRICT_EQUAL : COMP_FIND);
    int64_t k = m.run;
    Found found{-1, k, m.mode == Matcher::RUN};
    if (!last && !reverse) {
        // The whole run must lie within end: with end at 4 and k at 2, the last position tried is
        // 3. A /skip tests only idx, idx + step and so on, the first cells of records.
        for (int64_t pos = idx; pos + k - 1 <= end; pos += step) {
            if (m.at(blk, pos)) {
                found.pos = pos;
                break;
            }
            // /match allows a single test, at the starting position.
            if (match) break;
        }
        return found;
    }
    int64_t start;
    if (part) start = end - k + 1;
    else start = last ? len - k : idx - k;
    for (int64_t pos = start; pos >= 0; pos -= step) {
        if (m.at(blk, pos)) {
            found.pos = pos;
            break;
        }
        if (match) break;
    }
    return found;
}

// The result is written over blk itself: its index moves to the match, or the cell becomes none. A
// caller that still needs the original position must pass a copy.
Cell* find(Cell* blk, Cell* value, Cell* part, bool only, bool case_, bool same, bool, Cell*, Cell* skip, bool last,
           bool reverse, bool tail, bool match) {
    int64_t step = 1;
    Found f = find_in(blk, value, part, only, case_, same, skip, last, reverse, match, &step);
    if (f.pos < 0) return set_none(blk);
    int64_t pos = f.pos;
    if (tail) {
        if (f.run_match) pos += f.run;
        else pos += (!last && !reverse) ? step : 1;
        // After a forward search a plain match moves on by the /skip step, passing the whole
        // record: a match at 4 with a step of 3 gives 7. An incomplete last record would
        // overshoot, hence the clamp to the tail.
        if (pos > cell_count(blk)) pos = cell_count(blk);
    }
    blk->w1 = static_cast<uint32_t>(pos);
    return blk;
}

// Gives the cell right after the match, after the whole run for a block value, and overwrites blk
// with it. The /skip step affects where matches are sought, not which cell is returned. A match at
// the tail gives none, as a miss does.
Cell* select(Cell* blk, Cell* value, Cell* part, bool only, bool case_, bool same, bool, Cell*, Cell* skip,
             bool last, bool reverse) {
    int64_t step = 1;
    Found f = find_in(blk, value, part, only, case_, same, skip, last, reverse, false, &step);
    if (f.pos < 0) return set_none(blk);
    int64_t pos = f.pos + (f.run_match ? f.run : 1);
    if (pos >= cell_count(blk)) return set_none(blk);
    return copy_cell(cell_ptr(blk, pos), blk);
}

// Unlike select, this leaves blk alone and returns a pointer into the block's buffer, so writing
// through it changes the block.
Cell* select_value(Cell* blk, const Cell* value) {
    Cell v = *value;
    int64_t len = cell_count(blk);
    for (int64_t i = index_of(blk); i < len; ++i) {
        Cell c = *cell_ptr(blk, i);
        if (actions::compare(&c, &v, COMP_FIND)) return i + 1 < len ? cell_ptr(blk, i + 1) : none::value();
    }
    return none::value();
}

// A scan that compares symbols directly, with no compare dispatch. Unless strict, both sides go
// through names::alias first, and the kind of word does not matter in either case.
Cell* select_word(Cell* blk, const Cell* word, bool strict) {
    uint32_t sym = strict ? word::symbol(word) : names::alias(word::symbol(word));
    int64_t len = cell_count(blk);
    for (int64_t i = index_of(blk); i < len; ++i) {
        const Cell* c = cell_ptr(blk, i);
        if (!any_word(cell::type(c))) continue;
        uint32_t s = strict ? word::symbol(c) : names::alias(word::symbol(c));
        if (s == sym) return i + 1 < len ? cell_ptr(blk, i + 1) : none::value();
    }
    return none::value();
}

// Removes the first match only. Returns 1 when the removed cell stood at or before the block's
// index, and 0 for a later cell or no match: with the index at 3, removing cell 2 gives 1 and
// removing cell 5 gives 0.
int32_t remove_value(Cell* blk, const Cell* value, bool from_start) {
    Cell v = *value;
    int64_t len = cell_count(blk);
    for (int64_t i = from_start ? 0 : index_of(blk); i < len; ++i) {
        Cell c = *cell_ptr(blk, i);
        if (!actions::compare(&c, &v, COMP_FIND)) continue;
        series::remove_units(blk->w2, i, 1);
        return i <= index_of(blk) ? 1 : 0;
    }
    return 0;
}

Cell* eval_path(Cell* parent, Cell* element, Cell* value, Cell* path, Cell*, Cell*, int32_t, bool case_, bool, bool,
                bool) {
    // An integer element is a position, not a key, so it goes to pick or poke without a search.
    if (cell::type(element) == TYPE_INTEGER) {
        int32_t n = cell::get_int(element);
        return value ? actions::poke(parent, n, value, element) : actions::pick(parent, n, element);
    }
    Cell s = *parent;
    if (!value) {
        // A hash! is left to the select action below rather than scanned cell by cell.
        if (cell::type(element) == TYPE_WORD && cell::type(parent) != TYPE_HASH)
            return select_word(parent, element, case_);
        return actions::select(&s, element, nullptr, true, case_, false, false, nullptr, nullptr, false, false);
    }
    Cell* found = actions::find(&s, element, nullptr, false, case_, false, false, nullptr, nullptr, false, false,
                                false, false);
    // Setting through a path needs an existing key; put, by contrast, appends the missing pair.
    if (cell::type(found) == TYPE_NONE) fire(ERR_SCRIPT, "bad-path-set", path, element);
    Cell at = *found;
    // Seen from the found position, the key is value 1 and the one to set is value 2.
    return actions::poke(&at, 2, value, element);
}

Cell* put(Cell* blk, Cell* key, Cell* value, bool case_) {
    Cell k = *key, v = *value, s = *blk;
    // The search gets the copy s because find overwrites its first argument, while blk is still
    // needed for the writes below.
    Cell* found = actions::find(&s, &k, nullptr, false, case_, false, false, nullptr, nullptr, false, false, false,
                                false);
    if (cell::type(found) == TYPE_NONE) {
        // A missing key adds two cells, key then value, and the owner is told of both as one event
        // at the old tail.
        int32_t at = static_cast<int32_t>(cell_count(blk));
        bool told = ownership::before(blk, ownership::EV_PUT, &v, at, 2);
        append_copy(blk, &k);
        append_copy(blk, &v);
        ownership::after_if(told, blk, ownership::EV_PUT, &v, at, 2);
        return value;
    }
    int64_t pos = index_of(found);
    bool told = ownership::before(blk, ownership::EV_PUT, &v, static_cast<int32_t>(pos), 1);
    // The key is the last cell and has no value after it, so the value is appended instead of
    // written in place.
    if (pos + 1 >= cell_count(blk)) {
        append_copy(blk, &v);
    } else {
        Cell old = *cell_ptr(blk, pos + 1);
        if (!actions::compare(&old, &v, COMP_FIND)) *cell_ptr(blk, pos + 1) = v;
    }
    ownership::after_if(told, blk, ownership::EV_PUT, &v, static_cast<int32_t>(pos), 1);
    return value;
}

}  // namespace zel::block
