// map!: construction, the key rule and its normal form, lookup, setting
// (with dead pairs revived in place), removal, copy, extend and the foreach
// walk, and registration. Reflection, mold and comparison are in
// map_mold.cpp.
#include "runtime/datatypes/map.h"
#include <cmath>
#include "runtime/actions.h"
#include "runtime/cells.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/map_actions.h"
#include "runtime/datatypes/none.h"
#include "runtime/datatypes/row.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/lib/hashtable.h"
#include "runtime/memory/mark.h"
#include "runtime/names.h"
#include "runtime/stack.h"

namespace zel::map {

namespace {

// Set-word belongs to the list although it is the stored form, so normalizing a key twice does no
// harm.
bool is_word_key(uint32_t t) { return t == TYPE_WORD || t == TYPE_SET_WORD || t == TYPE_LIT_WORD || t == TYPE_GET_WORD; }

// Keys are stored in their normal form: a text or binary is copied (a later
// change to the original does not reach the map), a word of any kind
// becomes a set-word.
void normalize_key(Cell* key) {
    uint32_t t = cell::type(key);
    if (is_word_key(t)) {
        cell::set_type(key, TYPE_SET_WORD);
    } else if (string::is_family(t) || t == TYPE_BINARY) {
        Cell src = *key, copy;
        series::copy(&src, &copy, nullptr, false, nullptr);
        *key = copy;
    }
    // The line-break mark belongs to the place the key was written, not to the key.
    cell::clear_new_line(key);
}

[[noreturn]] void bad_key(const Cell* m, const Cell* key) {
    Cell dt;
    fire(ERR_SCRIPT, "invalid-path", m, set_datatype(&dt, cell::type(key)));
}

// The cell index of a key in the pairs block (live or dead), or -1.
int64_t lookup(const Cell* m, const Cell* key, int32_t op) {
    // A type that cannot be a key is simply not found here, whereas set_key and eval_path raise an
    // error for it.
    if (!key_type_q(cell::type(key))) return -1;
    Cell k = *key;
    Cell* found = hashtable::find(table(m), &k, 0, 1, op, false, false);
    // The difference counts cells, not pairs: the key of the second pair gives 2 and its value
    // lies at 3. A dead pair is reported too, so callers that read must check whether the value's
    // header is 0.
    return found ? found - pair_cells(m) : -1;
}

// `same` wins when both refinements are given.
int32_t lookup_op(bool case_, bool same) { return same ? COMP_SAME : case_ ? COMP_STRICT_EQUAL : COMP_EQUAL; }

// Makes a map over a fresh copy of a block's values from its head.
Cell* from_block(const Cell* spec, Cell* out) {
    Cell src = *spec;
    // Values count from the spec's current position: a block of 6 cells at index 2 gives 4 cells,
    // so two pairs. An index past the tail counts as empty.
    int64_t n = series::length_of_buffer(&src) - series::index(&src);
    if (n < 0) n = 0;
    if (n % 2) fire(ERR_SCRIPT, "invalid-arg", &src);
    Cell blk;
    series::copy(&src, &blk, nullptr, false, nullptr);
    // The copy of a paren! or hash! becomes a plain block!, the form in which a map keeps its
    // pairs.
    cell::set_type(&blk, TYPE_BLOCK);
    SeriesBuffer* buf = series::buffer_of(&blk);
    for (Cell* c = buf->head_cell(); c < buf->tail_cell(); ++c) cell::clear_new_line(c);
    return make_at(out, &blk, static_cast<uint32_t>(n / 2));
}

Cell* make_sized(Cell* out, int64_t pairs_room) {
    Cell blk;
    // Two cells are reserved for a pair. The largest request make_from passes, 1e8 pairs, needs
    // 2e8 cells and stays below the cap of 1 << 28.
    block::make_at(&blk, static_cast<int32_t>(std::min<int64_t>(pairs_room * 2, 1 << 28)));
    return make_at(out, &blk, static_cast<uint32_t>(pairs_room));
}

Cell* make_from(Cell* spec, bool to) {
    Cell s = *spec;
    uint32_t t = cell::type(&s);
    Cell dt;
    set_datatype(&dt, TYPE_MAP);
    if (t == TYPE_BLOCK || t == TYPE_PAREN || t == TYPE_HASH) return from_block(&s, stack::push_new());
    if (t == TYPE_MAP) return copy(&s, nullptr, nullptr, false, nullptr);
    if (t == TYPE_INTEGER || t == TYPE_FLOAT) {
        // A number is only a size hint, not content to convert, so `make` takes it and `to`
        // refuses it.
        if (to) fire(ERR_SCRIPT, "bad-to-arg", &dt, &s);
        // Fractions are cut before the sign test: 2.9 reserves two pairs, and -0.5 becomes zero
        // and is accepted.
        double size = t == TYPE_INTEGER ? cell::get_int(&s) : std::trunc(cell::get_float(&s));
        if (size < 0) fire(ERR_SCRIPT, "out-of-range", &s);
        return make_sized(stack::push_new(), static_cast<int64_t>(std::min(size, 1e8)));
    }
    fire(ERR_SCRIPT, to ? "bad-to-arg" : "bad-make-arg", &dt, &s);
}

Cell* make(Cell* /*proto*/, Cell* spec, uint32_t /*type*/) { return make_from(spec, false); }
Cell* to(Cell* /*proto*/, Cell* spec, uint32_t /*type*/) { return make_from(spec, true); }

}  // namespace

// Callers ask for this address again after steps that may allocate, rather than keep it, since the
// buffer belongs to the node and not to the map cell.
Cell* pair_cells(const Cell* m) { return series::buffer_of(pairs(m))->head_cell(); }

// The ranges depend on the numeric order of the type constants. Renumbering or inserting a type
// can silently change which keys are accepted.
bool key_type_q(uint32_t t) {
    return (t >= TYPE_STRING && t <= TYPE_FLOAT) || (t >= TYPE_WORD && t <= TYPE_ISSUE) ||
           (t >= TYPE_PAIR && t <= TYPE_TUPLE) || t == TYPE_BINARY || (t >= TYPE_TIME && t <= TYPE_EMAIL) ||
           t == TYPE_DATE || (t >= TYPE_MONEY && t <= TYPE_POINT3D);
}

// A map cell refers to two separate nodes, the pairs block in word 2 and the hash table in word 3,
// and both must be marked to survive a collection.
void mark(const Cell* value) {
    gc::mark_block(value->w2);
    gc::mark_table(value->w3);
}

Cell* make_at(Cell* c, const Cell* block, uint32_t count) {
    Cell blk = *block;  // `c` may be the block cell itself
    Node table = hashtable::make(count, &blk, hashtable::KIND_MAP, 0);
    // Header bits outside the type, such as the new-line flag, are carried over from the cell
    // being replaced.
    uint32_t keep = c->header & ~CELL_TYPE_MASK;
    cell::set(c, TYPE_MAP | keep, 0, series::node(&blk), table);
    return c;
}

// This counts live pairs. Half the length of the pairs block may be more, since dead pairs keep
// their cells.
uint32_t count(const Cell* m) { return hashtable::record(table(m))->size; }

void set_key(Cell* m, const Cell* key, const Cell* value, bool case_) {
    if (!key_type_q(cell::type(key))) bad_key(m, key);
    // The value is copied before the pairs block can grow, since the pointer may lead into that
    // very block.
    Cell v = *value;
    int64_t i = lookup(m, key, case_ ? COMP_STRICT_EQUAL : COMP_EQUAL);
    if (i >= 0) {
        Cell* slot = pair_cells(m) + i + 1;
        // A value header of 0 marks a dead pair. Writing to it brings the pair back, so the size
        // rises by one; replacing a live value leaves the size alone. In both cases the stored key
        // stays as it was.
        if (slot->header == 0) ++hashtable::record(table(m))->size;
        *slot = v;
        return;
    }
    // Normalizing works on a copy, so the caller's key keeps its type and its series.
    Cell k = *key;
    normalize_key(&k);
    Node p = pairs(m);
    *series::alloc_tail_cell(p) = k;
    *series::alloc_tail_cell(p) = v;
    // The new key is the second cell from the tail. It is entered only after both cells are in
    // place, and the tail is read afresh because the appends may have moved the buffer.
    hashtable::put(table(m), series::buffer_of(p)->tail_cell() - 2);
}

void extend(Cell* m, const Cell* block, bool case_) {
    Cell b = *block;
    int64_t n = series::length_of_buffer(&b) - series::index(&b);
    if (n < 0) n = 0;
    // The odd length is refused before anything is set. A bad key type, however, is found only
    // when its pair is reached, and the pairs before it stay set.
    if (n % 2) fire(ERR_SCRIPT, "invalid-arg", &b);
    for (int64_t i = 0; i < n; i += 2) {
        // The address is worked out again for each pair because set_key can allocate. When a key
        // occurs twice in the block, the later value wins.
        Cell* at = series::buffer_of(&b)->head_cell() + series::index(&b) + i;
        Cell key = at[0], value = at[1];
        set_key(m, &key, &value, case_);
    }
}

Cell* eval_path(Cell* parent, Cell* element, Cell* value, Cell* path, Cell* /*gparent*/, Cell* /*p_item*/,
                int32_t /*index*/, bool case_, bool /*get*/, bool /*tail*/, bool /*evt*/) {
    // Without this test, reading through a bad key type would quietly give none, as select does.
    if (!key_type_q(cell::type(element))) fire(ERR_SCRIPT, "invalid-path", path, element);
    // A non-null value means the path is being set; null means it is being read.
    if (value) {
        set_key(parent, element, value, case_);
        return value;
    }
    return select(parent, element, nullptr, false, case_, false, false, nullptr, nullptr, false, false);
}

Cell* put(Cell* m, Cell* key, Cell* value, bool case_) {
    set_key(m, key, value, case_);
    return value;
}

Cell* select(Cell* m, Cell* key, Cell*, bool, bool case_, bool same, bool, Cell*, Cell*, bool, bool) {
    int64_t i = lookup(m, key, lookup_op(case_, same));
    if (i < 0 || pair_cells(m)[i + 1].header == 0) return none::value();
    Cell v = pair_cells(m)[i + 1];
    return stack::push(&v);
}

// Answers the stored key, not its value. Its spelling may differ from the one searched for, and a
// key held as a set-word comes back as a plain word.
Cell* find(Cell* m, Cell* key, Cell*, bool, bool case_, bool same, bool, Cell*, Cell*, bool, bool, bool, bool) {
    int64_t i = lookup(m, key, lookup_op(case_, same));
    if (i < 0 || pair_cells(m)[i + 1].header == 0) return none::value();
    Cell k = pair_cells(m)[i];
    if (cell::type(&k) == TYPE_SET_WORD) cell::set_type(&k, TYPE_WORD);
    return stack::push(&k);
}

// remove/key: the key looked up exactly; its pair dies in place.
Cell* remove(Cell* m, Cell* /*part*/, Cell* key) {
    if (!key) {
        Cell w;
        fire(ERR_SCRIPT, "missing-arg", names::word("key", &w));
    }
    int64_t i = lookup(m, key, COMP_STRICT_EQUAL);
    // Testing for a live value keeps a pair from being removed twice. An absent key leaves the map
    // unchanged.
    if (i >= 0 && pair_cells(m)[i + 1].header != 0) hashtable::remove_at(table(m), pair_cells(m) + i);
    return m;
}

Cell* clear(Cell* m) {
    hashtable::clear(table(m));
    return m;
}

// The pairs block and the table copied; /deep (or /types) copies the
// values of the pairs block deeply as a block copy does.
Cell* copy(Cell* m, Cell* /*result*/, Cell* /*part*/, bool deep, Cell* types) {
    // A temporary block! cell over the same pairs node lets the block copy do the work. Dead pairs
    // are copied too, so a pair keeps its cell index in the new block.
    Cell src{TYPE_BLOCK, 0, pairs(m), 0};
    Cell blk;
    block::copy(&src, &blk, nullptr, deep, types);
    Node t = hashtable::copy(table(m), series::node(&blk));
    return cell::set(stack::push_new(), TYPE_MAP, 0, series::node(&blk), t);
}

int32_t length_q(Cell* m) { return static_cast<int32_t>(count(m)); }

// Sets the words from the cells at `position`, a cell index, and answers how many cells were
// passed; 0 means the walk is over. One word takes a single cell, so it meets keys and values in
// turn.
int64_t walk(const Cell* m, int64_t position, const Cell* words) {
    Cell wb = *words;
    int64_t nwords = series::length_of_buffer(&wb) - series::index(&wb);
    int64_t total = static_cast<int64_t>(series::buffer_of(pairs(m))->length());
    int64_t at = position;
    auto word_at = [&](int64_t i) { return series::buffer_of(&wb)->head_cell()[series::index(&wb) + i]; };
    // All words are checked before the first is set, so a bad one leaves the others untouched.
    for (int64_t i = 0; i < nwords; ++i) {
        Cell w = word_at(i);
        if (!is_word_key(cell::type(&w))) fire(ERR_SCRIPT, "invalid-arg", &w);
    }
    // Dead pairs are passed over two cells at a time.
    while (at % 2 == 0 && at + 1 < total && pair_cells(m)[at + 1].header == 0) at += 2;
    if (at >= total) return 0;
    for (int64_t i = 0; i < nwords; ++i) {
        while (at % 2 == 0 && at + 1 < total && pair_cells(m)[at + 1].header == 0) at += 2;
        Cell v;
        if (at < total) {
            // Even indexes hold keys and odd ones values, which is why dead pairs are skipped only
            // at an even index.
            v = pair_cells(m)[at++];
            if (cell::type(&v) == TYPE_SET_WORD) cell::set_type(&v, TYPE_WORD);
        } else {
            // Words left over at the end get none: three words with one pair left receive its key,
            // its value and none, and the answer is 2.
            set_none(&v);
        }
        Cell w = word_at(i);
        cell::set_type(&w, TYPE_WORD);
        word::set(&w, &v);
    }
    // Skipped dead cells count as well: from position 0 with a dead first pair and two words, the
    // second pair is delivered and the answer is 4.
    return at - position;
}

void init() {
    // The hash table gets the same key rule that set_key applies, which from_block relies on, as
    // it does not normalize the keys it copies.
    hashtable::set_map_normalizer(&normalize_key);
    datatypes::empty_row()
        .set<ACT_MAKE>(&make)
        .set<ACT_TO>(&to)
        .set<ACT_REFLECT>(&reflect)
        .set<ACT_FORM>(&form)
        .set<ACT_MOLD>(&mold)
        .set<ACT_EVAL_PATH>(&eval_path)
        .set<ACT_COMPARE>(&compare)
        .set<ACT_CLEAR>(&clear)
        .set<ACT_COPY>(&copy)
        .set<ACT_FIND>(&find)
        .set<ACT_LENGTH_Q>(&length_q)
        .set<ACT_PUT>(&put)
        .set<ACT_REMOVE>(&remove)
        .set<ACT_SELECT>(&select)
        .register_as(TYPE_MAP, 0, "map!", {mark, datatype::NOTHING_TO_FREE});
}

}  // namespace zel::map
