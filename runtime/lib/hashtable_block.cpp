// Tables over the cells of a block: hash! (kind 0, equal keys share a
// bucket through a chain of block indexes) and map! (kind 1, key/value
// pairs). A bucket holds a key's index from the first cell of the block's
// buffer; for hash! a negative reference -n names chain n, and an index
// series maps each cell of the block to its bucket + 1.
#include <cstring>
#include "runtime/actions.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/word.h"
#include "runtime/lib/array.h"
#include "runtime/errors.h"
#include "runtime/lib/hash.h"
#include "runtime/lib/hashtable.h"
#include "runtime/lib/hashtable_internal.h"

namespace zel::hashtable {

using namespace detail;

namespace {

// Inserts, finds and removes keys that are cells of a block, by storing their indexes in buckets.
// Insertion hashes a cell, probes for an equal key and either takes a free bucket or, for hash!,
// extends the chain of the bucket it hit. The index series leads the other way, from a cell to its
// bucket, so removal from a hash! needs no probing. A full hash! table is rebuilt from its block,
// while other kinds move their references. Comparisons and insertions may allocate, so cells are
// copied to locals and parts are looked up again through the table's node.
MapKeyNormalizer map_normalizer = nullptr;

inline Cell* block_cell(const Record* r, uint32_t index) { return series::buffer_of(r->data)->head_cell() + index; }
// Plain indexes must stay below 2^31, since the top bit marks a chain.
inline bool is_chain(uint32_t ref) { return static_cast<int32_t>(ref) < 0; }
inline uint32_t chain_number(uint32_t ref) { return 0u - ref; }
// Unsigned subtraction wraps, so chain 3 becomes 0xFFFFFFFD and chain_number turns it back into 3.
// Chains count from 1, because a reference of 0 is the block's first cell.
inline uint32_t chain_ref(uint32_t n) { return 0u - n; }

// Chain n's node (0 once emptied).
inline Node chain_node(const Record* r, uint32_t n) { return array::pick_ptr(r->chains, n); }
// The indexes of a chain, and their count (valid until the next allocation).
inline const uint32_t* chain_items(Node chain, uint32_t* count) {
    *count = array::length(chain);
    return reinterpret_cast<const uint32_t*>(array::data(chain));
}
// The first index of a bucket's plain reference or chain.
uint32_t representative(const Record* r, uint32_t ref) {
    if (!is_chain(ref)) return ref;
    uint32_t n;
    return chain_items(chain_node(r, chain_number(ref)), &n)[0];
}

// The index series entry of a cell: its bucket + 1, or CHAIN_MARK_NONE.
uint32_t* index_entries(const Record* r, uint32_t* count) {
    SeriesBuffer* b = series::buffer_of(r->indexes);
    *count = b->size / 4;
    return reinterpret_cast<uint32_t*>(b->data());
}

// Room is made first, as growing may move the series; the entry's address is taken only
// afterwards.
void set_index_entry(Node table, uint32_t index, uint32_t value) {
    reserve_indexes(table, uint64_t{index} + 1);
    uint32_t count;
    index_entries(record(table), &count)[index] = value;
}

// A cell beyond the end of the series counts as not indexed, so the series may be shorter than the
// block.
uint32_t index_entry(const Record* r, uint32_t index) {
    uint32_t count;
    const uint32_t* e = index_entries(r, &count);
    return index < count ? e[index] : CHAIN_MARK_NONE;
}

// Equality of two block cells as hash! keys: same type byte and equal (op 0).
bool equal_keys(Node table, uint32_t a, uint32_t b) {
    Cell ca = *block_cell(record(table), a);
    Cell cb = *block_cell(record(table), b);
    if (cell::type(&ca) != cell::type(&cb)) return false;
    return actions::compare(&ca, &cb, COMP_EQUAL);
}

// Turns a bucket's plain reference into a chain and adds `index` to it.
void add_to_chain(Node table, uint32_t bucket, uint32_t index) {
    uint32_t ref = key_words(record(table))[bucket];
    Node chain;
    if (is_chain(ref)) {
        chain = chain_node(record(table), chain_number(ref));
    } else {
        chain = array::make(4, 4);
        array::append_int(chain, ref);
        array::append_ptr(record(table)->chains, chain);
        uint32_t n = array::length(record(table)->chains);
        key_words(record(table))[bucket] = chain_ref(n);
    }
    array::append_int(chain, index);
}

// Inserts block cell `index` into a hash! table that has room.
void insert_hash_cell(Node table, uint32_t index) {
    uint32_t hash = hash_value(block_cell(record(table), index), false);
    Probe p = probe(table, hash, [&](uint32_t b) {
        uint32_t ref = key_words(record(table))[b];
        return equal_keys(table, representative(record(table), ref), index);
    });
    if (p.hit) {
        add_to_chain(table, p.bucket, index);
    } else {
        occupy(table, p.bucket, index);
    }
    set_index_entry(table, index, p.bucket + 1);
    Record* r = record(table);
    // Only an unstamped table is stamped. Renewing the stamp for a later key would pass off older
    // keys as freshly hashed and hide that they need a rehash.
    if (r->stamp == 0 && node_keyed(cell::type(block_cell(r, index)))) renew_stamp(r);
}

// Equality of a stored key and a key for re-insertion into a map! or
// symbol-kind table: the same cell content.
bool same_key(Node table, uint32_t stored, const Cell* key) {
    Cell a = *block_cell(record(table), stored);
    Cell b = *key;
    if (cell::type(&a) != cell::type(&b)) return false;
    switch (cell::type(&a)) {
        case TYPE_SYMBOL: {
            SeriesBuffer* na = series::buffer_of(symbol::bytes_node(&a));
            SeriesBuffer* nb = series::buffer_of(symbol::bytes_node(&b));
            uint32_t la = na->tail - na->head;
            return la == nb->tail - nb->head && std::memcmp(na->head_ptr(), nb->head_ptr(), la) == 0;
        }
        case TYPE_WORD: return word::symbol(&a) == word::symbol(&b);
        default: return actions::compare(&a, &b, COMP_STRICT_EQUAL);
    }
}

// Whether a candidate index lies at a multiple of skip from the head.
bool at_skip(int64_t index, int64_t head, int64_t skip, bool reverse) {
    int64_t dist = reverse ? head - 1 - index : index - head;
    if (dist < 0) return false;
    return dist % skip == 0;
}

}  // namespace

// rehash_block hashes a key before it normalises it, while find and later rehashes use the normal
// form, so the function must not change a key's hash.
void set_map_normalizer(MapKeyNormalizer fn) { map_normalizer = fn; }

// Rebuilds from all cells of the block, whatever was indexed before. capacity must cover the
// distinct keys, because insert_hash_cell does not grow the table. 100 keys ask for 150 buckets
// and get 256.
void resize(Node table, int64_t capacity) {
    if (capacity < 0) capacity = 0;
    uint32_t buckets = round_buckets(static_cast<uint64_t>(static_cast<double>(capacity) * 1.5));
    // Read before any allocation. If nodes move during the rebuild, the stamp set at the end is
    // already out of date and check_moved rebuilds again.
    uint32_t stamp_base = nodes_cycles;
    Node flags = new_flags(buckets);
    Node keys = new_keys(buckets);
    Record* r = record(table);
    // Both series exist before either is installed, so the record never pairs new flags with old
    // keys across an allocation.
    r->flags = flags;
    r->keys = keys;
    r->buckets = buckets;
    r->upper = upper_of(buckets);
    r->size = r->occupied = r->stamp = 0;
    array::clear(r->chains);
    uint32_t n = block_length(r);
    reserve_indexes(table, n);
    SeriesBuffer* idx = series::buffer_of(record(table)->indexes);
    // Old entries name buckets of the former layout and would mislead a removal.
    std::memset(idx->data(), 0xFF, idx->size);
    for (uint32_t i = 0; i < n; ++i) insert_hash_cell(table, i);
    r = record(table);
    if (r->stamp) r->stamp = stamp_base + 1;
}

// `key` must point into the table's own block. It is turned into an index at once, since its
// address may not outlive an allocation.
Cell* put_key(Node table, Cell* key, int* status) {
    Record* r = record(table);
    uint32_t index = static_cast<uint32_t>(key - series::buffer_of(r->data)->head_cell());
    Cell k = *key;
    if (r->occupied >= r->upper) {
        if (r->kind == KIND_HASH) {
            {
                CollectorOff off;
                // The new cell is already in the block, so the rebuild indexes it too; inserting
                // it again would put its index in a chain twice.
                resize(table, block_length(r));
            }
            *status = 2;
            return block_cell(record(table), index);
        }
        // One more than the bucket count doubles it: 8 asks for 9 and gets 16. One less keeps it,
        // 16 asking for 15 and getting 16, which only clears out deleted marks. That is enough
        // when under half the buckets are live. map! always doubles, because its size leaves out
        // removed keys that still hold buckets.
        uint64_t request = r->kind == KIND_MAP || r->buckets <= 2 * r->size ? uint64_t{r->buckets} + 1 : r->buckets - 1;
        resize_block_keys(table, request);
    }
    if (record(table)->kind == KIND_HASH) {
        insert_hash_cell(table, index);
        return block_cell(record(table), index);
    }
    uint32_t hash = hash_value(&k, false);
    Probe p = probe(table, hash, [&](uint32_t b) { return same_key(table, key_words(record(table))[b], &k); });
    // When the key is already present, its bucket keeps the earlier index, yet the cell returned
    // is the one passed in.
    if (!p.hit) occupy(table, p.bucket, index);
    return block_cell(record(table), index);
}

void rehash_block(Node table, uint32_t index, uint32_t skip) {
    // A skip of 0 would never advance the loop.
    if (skip == 0) skip = 1;
    if (record(table)->kind != KIND_MAP || skip != 2) {
        for (uint32_t i = index; i < block_length(record(table)); i += skip) {
            int status = 0;
            put_key(table, block_cell(record(table), i), &status);
            // The rebuild has indexed the whole block, so going on would enter the remaining cells
            // twice.
            if (status == 2) return;
        }
        return;
    }
    // map!: a key met again takes the later value; the duplicate pair leaves
    // the block, so a map! block never holds the same key twice.
    uint32_t i = index;
    while (i < block_length(record(table))) {
        Cell key = *block_cell(record(table), i);
        // Only keys before i are in the table yet, so a hit lies before i, and closing the gap
        // below moves no indexed cell.
        Cell* found = find(table, &key, 0, 1, COMP_STRICT_EQUAL, false, false);
        if (found) {
            uint32_t at = static_cast<uint32_t>(found - series::buffer_of(record(table)->data)->head_cell());
            SeriesBuffer* b = series::buffer_of(record(table)->data);
            Cell* cells = b->head_cell();
            uint32_t len = (b->tail - b->head) / sizeof(Cell);
            // In [a 1 b 2 a 3] the second a is met at i = 4: its value 3 replaces 1, the pair is
            // dropped and [a 3 b 2] remains. i stays put, since the next pair has moved into its
            // place.
            if (i + 1 < len) cells[at + 1] = cells[i + 1];
            // A last key without a value is dropped alone: [a 1 a] becomes [a 1].
            uint32_t drop = i + 2 <= len ? 2 : 1;
            std::memmove(cells + i, cells + i + drop, (len - i - drop) * sizeof(Cell));
            b->tail -= drop * sizeof(Cell);
            continue;
        }
        put(table, block_cell(record(table), i));
        if (map_normalizer) map_normalizer(block_cell(record(table), i));
        i += 2;
    }
}

// The moved-node check comes first, because stale hashes would send the probe to the wrong
// buckets. A removed map! key is still returned; the zeroed header of the cell after it tells that
// it is absent.
Cell* find(Node table, Cell* key, int32_t head, int32_t skip, int32_t op, bool last, bool reverse) {
    check_moved(table);
    Cell k = *key;
    uint32_t kind = record(table)->kind;
    if (kind == KIND_MAP) {
        uint32_t t = cell::type(&k);
        // Stored word keys are set-words after normalising, and the type test below would reject
        // other forms.
        if (t == TYPE_WORD || t == TYPE_LIT_WORD || t == TYPE_GET_WORD) cell::set_type(&k, TYPE_SET_WORD);
        uint32_t hash = hash_value(&k, false);
        Probe p = probe(table, hash, [&](uint32_t b) {
            Cell stored = *block_cell(record(table), key_words(record(table))[b]);
            return cell::type(&stored) == cell::type(&k) && actions::compare(&stored, &k, op);
        });
        return p.hit ? block_cell(record(table), key_words(record(table))[p.bucket]) : nullptr;
    }
    if (kind != KIND_HASH) return nullptr;
    // The nearest match before head is the one with the highest index, so reverse also selects the
    // last.
    if (reverse) last = true;
    // Keeps at_skip from dividing by zero.
    int64_t step = skip < 1 ? 1 : skip;
    int64_t found = -1;
    uint32_t hash = hash_value(&k, false);
    // The result is gathered in `found`; returning true only ends the probing.
    probe(table, hash, [&](uint32_t b) {
        uint32_t ref = key_words(record(table))[b];
        Cell rep = *block_cell(record(table), representative(record(table), ref));
        if (!actions::compare(&rep, &k, COMP_EQUAL)) return false;
        // Candidates: the plain index, or every index of the chain in order.
        // The chain is read again after each comparison, which may allocate.
        uint32_t count = 1;
        if (is_chain(ref)) chain_items(chain_node(record(table), chain_number(ref)), &count);
        for (uint32_t j = 0; j < count; ++j) {
            uint32_t c = ref;
            if (is_chain(ref)) {
                uint32_t n;
                const uint32_t* items = chain_items(chain_node(record(table), chain_number(ref)), &n);
                if (j >= n) break;
                c = items[j];
            }
            int64_t i = c;
            bool in_range = reverse ? i < head : i >= head;
            if (!in_range || !at_skip(i, head, step, reverse)) continue;
            // Chain order need not be block order, so every candidate is weighed. For chain [2 7
            // 4] and skip 1, head 3 gives 4, or 7 with `last`, and reverse from head 6 gives 4.
            if (found >= 0 && (last ? i < found : i > found)) continue;
            // The representative already passed the equality test.
            bool same_test = op == COMP_EQUAL && c == representative(record(table), ref);
            Cell cand = *block_cell(record(table), c);
            if (same_test || actions::compare(&cand, &k, op)) found = i;
        }
        // Without a usable candidate probing goes on, as an equal key of another type has a bucket
        // of its own.
        return found >= 0;
    });
    return found >= 0 ? block_cell(record(table), static_cast<uint32_t>(found)) : nullptr;
}

// Walks the buckets by growing steps: from bucket 3 of 8 it visits 3, 4, 6, 1. The table must not
// be rebuilt between calls, since the cursor stores bucket numbers. After null, a new search needs
// `bucket` set back to -1.
Cell* find_next(Node table, Cell* key, Cursor* cursor) {
    Cell k = *key;
    Record* r = record(table);
    uint32_t mask = r->buckets - 1;
    uint32_t i;
    if (cursor->bucket < 0) {
        i = hash_value(&k, false) & mask;
        cursor->first = i;
        cursor->step = 0;
    } else {
        i = (static_cast<uint32_t>(cursor->bucket) + ++cursor->step) & mask;
        if (i == cursor->first) return nullptr;
    }
    for (;;) {
        // Fetched in each round because the comparison may allocate.
        const uint8_t* f = flag_bytes(record(table));
        if (is_empty(f, i)) break;
        // A deleted bucket is stepped over and does not end the search, as keys placed past it
        // must stay reachable.
        if (is_live(f, i)) {
            uint32_t ref = key_words(record(table))[i];
            if (!is_chain(ref)) {
                Cell stored = *block_cell(record(table), ref);
                if (cell::type(&stored) == cell::type(&k) && actions::compare(&stored, &k, COMP_EQUAL)) {
                    cursor->bucket = static_cast<int32_t>(i);
                    return block_cell(record(table), ref);
                }
            }
        }
        i = (i + ++cursor->step) & mask;
        if (i == cursor->first) break;
    }
    cursor->bucket = static_cast<int32_t>(cursor->first);
    return nullptr;
}

namespace detail {

void remove_hash_cell(Node table, uint32_t index) {
    Record* r = record(table);
    uint32_t entry = index_entry(r, index);
    // Covers cells never indexed or already removed, so removing twice does nothing.
    if (entry == CHAIN_MARK_NONE || entry == 0 || entry > r->buckets) return;
    uint32_t bucket = entry - 1;
    uint8_t* f = flag_bytes(r);
    if (!is_live(f, bucket)) return;
    uint32_t ref = key_words(r)[bucket];
    if (is_chain(ref)) {
        Node chain = chain_node(r, chain_number(ref));
        int64_t at = array::find_int(chain, index);
        if (at < 0) return;
        array::remove_at(chain, at, 4);
        set_index_entry(table, index, CHAIN_MARK_NONE);
        // While other equal cells remain the bucket stays live, and a chain of one is not turned
        // back into a plain reference.
        if (array::length(chain) > 0) return;
        // Chain numbers are never reused: the emptied slot stays null.
        array::poke_ptr(record(table)->chains, chain_number(ref), 0);
    } else {
        if (ref != index) return;
        set_index_entry(table, index, CHAIN_MARK_NONE);
    }
    r = record(table);
    // The bucket is marked deleted, not empty, so that probes continue past it. It therefore stays
    // in the fill count and only size drops.
    set_deleted(flag_bytes(r), bucket);
    --r->size;
}

}  // namespace detail

void remove_at(Node table, Cell* key) {
    Record* r = record(table);
    Cell* first = series::buffer_of(r->data)->head_cell();
    uint32_t index = static_cast<uint32_t>(key - first);
    if (r->kind == KIND_MAP) {
        // The key keeps its live bucket, so block indexes and probe paths stay as they are.
        if (index + 1 < block_length(r)) first[index + 1].header = 0;
        if (r->size) --r->size;
        return;
    }
    if (r->kind == KIND_HASH) remove_hash_cell(table, index);
}

// The range is measured against the block's current length, so call this while the cells are still
// in the block.
void remove_range(Node table, uint32_t index, uint32_t count) {
    Record* r = record(table);
    uint32_t len = block_length(r);
    if (index >= len) return;
    // Compared by subtraction, because index + count could wrap around.
    if (count > len - index) count = len - index;
    // Emptying everything resets the buckets in one go instead of removing cell by cell.
    if (index == 0 && count == len) {
        r->size = r->occupied = 0;
        std::memset(flag_bytes(r), FLAGS_EMPTY_BYTE, r->buckets / 4);
        SeriesBuffer* idx = series::buffer_of(r->indexes);
        std::memset(idx->data(), 0xFF, idx->size);
        array::clear(r->chains);
        return;
    }
    for (uint32_t i = index; i < index + count; ++i) remove_hash_cell(table, i);
}

namespace detail {

void check_moved(Node table) {
    Record* r = record(table);
    // A stamp of 4 is current while nodes_cycles is 3; after the next cycle that moved nodes it no
    // longer matches and the keys are hashed anew. A stamp of 0 means that no key depends on a
    // node id.
    if (r->stamp == 0 || r->stamp == nodes_cycles + 1 || collecting) return;
    if (r->kind == KIND_HASH) {
        CollectorOff off;
        resize(table, block_length(r));
        return;
    }
    if (r->kind == KIND_INTEGER || r->kind == KIND_OWNER) rehash_entries(table);
}

}  // namespace detail

}  // namespace zel::hashtable
