// map!: reflection (words, values, body), form, mold and comparison, each
// walking the live pairs in insertion order.
#include <vector>
#include "runtime/actions.h"
#include "runtime/cells.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/emit.h"
#include "runtime/datatypes/map.h"
#include "runtime/datatypes/map_actions.h"
#include "runtime/datatypes/series.h"
#include "runtime/errors.h"
#include "runtime/lib/hashtable.h"
#include "runtime/memory/cycles.h"
#include "runtime/names.h"
#include "runtime/stack.h"

namespace zel::map {

namespace {

// Counts keys, values and dead pairs alike, so the walks step by 2 and test i + 1 against it.
int64_t cell_total(const Cell* m) { return static_cast<int64_t>(series::buffer_of(pairs(m))->length()); }
bool live(const Cell* m, int64_t i) { return pair_cells(m)[i + 1].header != 0; }

// The key as reflection and comparison give it: a set-word as a word.
Cell key_at(const Cell* m, int64_t i) {
    // Works on a copy, so the change of type below leaves the map's own key a set-word.
    Cell k = pair_cells(m)[i];
    if (cell::type(&k) == TYPE_SET_WORD) cell::set_type(&k, TYPE_WORD);
    return k;
}

}  // namespace

// Fills a new block on the stack from the live pairs in one pass; a field other than the three
// raises not-done before anything is pushed.
Cell* reflect(Cell* m, uint32_t field) {
    bool words = field == names::symbol("words"), values = field == names::symbol("values");
    bool body = field == names::symbol("body");
    if (!words && !values && !body) fire(ERR_INTERNAL, "not-done");
    Cell* out = stack::push_new();
    // With 3 live pairs, words and values ask for 3 cells, body for 6.
    block::make_at(out, static_cast<int32_t>(count(m) * (body ? 2 : 1)));
    for (int64_t i = 0; i + 1 < cell_total(m); i += 2) {
        if (!live(m, i)) continue;
        if (words || body) {
            Cell k = key_at(m, i);
            if (body) k.header |= FLAG_NEW_LINE;
            block::append_copy(out, &k);
        }
        if (values || body) {
            // Copied out first, since the append may allocate and a pair_cells pointer does not
            // outlive that.
            Cell v = pair_cells(m)[i + 1];
            block::append_copy(out, &v);
        }
    }
    return out;
}

// Key, space, value for each live pair. Mold without /flat puts each pair on
// its own line one level deeper; form separates pairs by line feeds alone.
int32_t mold_pairs(Cell* m, Cell* buffer, bool form, bool all, bool flat, Cell* arg, int32_t part, int32_t indent) {
    // Marks the pairs block as being walked. The placeholder test that mold and form make first
    // relies on it to end the descent when a value leads back to this map.
    cycles::Guard guard(pairs(m));
    bool first = true;
    for (int64_t i = 0; i + 1 < cell_total(m); i += 2) {
        if (!live(m, i)) continue;
        // The room left counts only when arg is given. The test falls between pairs, so a pair
        // once begun goes through all its calls.
        if (arg && part < 1) break;
        if (form) {
            if (!first) part = emit::character(buffer, '\n', part);
        } else if (flat) {
            if (!first) part = emit::character(buffer, ' ', part);
        } else {
            part = emit::character(buffer, '\n', part);
            part = mold::indent(buffer, indent + 1, part);
        }
        first = false;
        Cell k = pair_cells(m)[i];
        Cell v = pair_cells(m)[i + 1];
        // Only the copies lose the flag: the breaks between pairs are placed above, and a kept
        // flag must not add its own.
        cell::clear_new_line(&k);
        cell::clear_new_line(&v);
        if (form) {
            part = actions::form(&k, buffer, arg, part);
            part = emit::character(buffer, ' ', part);
            part = actions::form(&v, buffer, arg, part);
        } else {
            part = actions::mold(&k, buffer, false, all, flat, arg, part, indent + 1);
            part = emit::character(buffer, ' ', part);
            part = actions::mold(&v, buffer, false, all, flat, arg, part, indent + 1);
        }
    }
    // If first is still true no pair was written, so an empty map molds as #[] with no break
    // inside.
    if (!form && !flat && !first) {
        part = emit::character(buffer, '\n', part);
        part = mold::indent(buffer, indent, part);
    }
    return part;
}

int32_t mold(Cell* m, Cell* buffer, bool only, bool all, bool flat, Cell* arg, int32_t part, int32_t indent) {
    if (cycles::mold_placeholder(m, buffer, &part, true)) return part;
    if (!only) part = emit::literal(buffer, "#[", part);
    part = mold_pairs(m, buffer, false, all, flat, arg, part, indent);
    if (!only) part = emit::literal(buffer, "]", part);
    return part;
}

int32_t form(Cell* m, Cell* buffer, Cell* arg, int32_t part) {
    if (cycles::mold_placeholder(m, buffer, &part, false)) return part;
    return mold_pairs(m, buffer, true, false, false, arg, part, 0);
}

// Maps are equal when they hold the same number of live pairs and every
// pair of the first finds its key in the second (exactly, for strict
// equality) with an equal value. Sorting orders them by their pair blocks.
int32_t compare(Cell* a, Cell* b, int32_t op) {
    if (cell::type(b) != TYPE_MAP) return NOT_COMPARABLE;
    // Sorting goes by node, not by content, so two maps with equal pairs in different blocks still
    // get an order.
    if (op == COMP_SORT || op == COMP_CASE_SORT) return pairs(a) == pairs(b) ? 0 : pairs(a) < pairs(b) ? -1 : 1;
    bool strict = op == COMP_STRICT_EQUAL || op == COMP_SAME;
    if (op != COMP_EQUAL && op != COMP_NOT_EQUAL && !strict && op != COMP_FIND) return NOT_COMPARABLE;
    if (pairs(a) == pairs(b)) return 0;
    if (op == COMP_SAME) return 1;
    // A node already under comparison means the recursion has come round: both such count as
    // equal, only one as different, and neither case descends further.
    if (cycles::find(pairs(a)) || cycles::find(pairs(b)))
        return cycles::find(pairs(a)) && cycles::find(pairs(b)) ? 0 : 1;
    if (count(a) != count(b)) return 1;
    // Set after the test above, which would otherwise find this call's own nodes and answer 0
    // without looking at a pair.
    cycles::Guard guard_a(pairs(a));
    cycles::Guard guard_b(pairs(b));
    for (int64_t i = 0; i + 1 < cell_total(a); i += 2) {
        if (!live(a, i)) continue;
        Cell key = pair_cells(a)[i];
        Cell value = pair_cells(a)[i + 1];
        bool matched = false;
        if (strict) {
            Cell* found = hashtable::find(table(b), &key, 0, 1, COMP_STRICT_EQUAL, false, false);
            if (found) {
                Cell other = found[1];
                // The pair found may be a removed one, so the dead header is ruled out before the
                // values meet.
                matched = other.header != 0 && actions::compare(&value, &other, COMP_STRICT_EQUAL);
            }
        } else {
            // A loose lookup may hit more than one key, so the cursor moves on past a dead pair or
            // an unequal value until one fits or none is left.
            hashtable::Cursor cursor;
            while (!matched) {
                Cell* found = hashtable::find_next(table(b), &key, &cursor);
                if (!found) break;
                Cell other = found[1];
                matched = other.header != 0 && actions::compare(&value, &other, COMP_EQUAL);
            }
        }
        if (!matched) return 1;
    }
    return 0;
}

}  // namespace zel::map
