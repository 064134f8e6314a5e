// The symbol table: interning names, the cached name strings, and the
// symbol! datatype (compare only).
#include "runtime/datatypes/symbol.h"
#include "runtime/memory/mark.h"
#include <cstring>
#include <string>
#include "runtime/actions.h"
#include "runtime/datatypes/row.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/word.h"
#include "runtime/lib/hashtable.h"
#include "runtime/text/unicode.h"
#include "runtime/words.h"

namespace zel::symbol {

// Maps names to numeric ids and ids back to names. Each make function ends in
// hashtable::put_symbol on the table that make_table lays over runtime::symbol_block, so that
// block and then the table must exist before the first name is interned. A cell is found purely by
// its position, and it holds the UTF-8 name beside a string version that cache_id builds on first
// use. Functions that hand out the string version fill the cache first and so may allocate, while
// name_bytes and get_alias only read.
Node table = 0;

namespace {
inline Cell* first_cell() { return series::buffer_of(runtime::symbol_block)->head_cell(); }
}  // namespace

void make_table() {
    Cell blk;
    set_series(&blk, TYPE_BLOCK, runtime::symbol_block);
    table = hashtable::make(runtime::SYMBOL_CELLS, &blk, hashtable::KIND_SYMBOL, 0);
}

uint32_t make_from_bytes(const uint8_t* name, uint32_t length) {
    return hashtable::put_symbol(table, name, length, false);
}

uint32_t make(const char* name) {
    return make_from_bytes(reinterpret_cast<const uint8_t*>(name), static_cast<uint32_t>(std::strlen(name)));
}

uint32_t make_flagged(const char* name) {
    return hashtable::put_symbol(table, reinterpret_cast<const uint8_t*>(name),
                                 static_cast<uint32_t>(std::strlen(name)), true);
}

uint32_t make_from_string(const Cell* str) {
    // The UTF-8 text goes through a C++ buffer: interning allocates series.
    SeriesBuffer* buf = series::buffer_of(str);
    uint32_t unit = unicode::text_unit(buf);
    uint32_t head = string::head_index(str);
    const uint8_t* start = buf->head_ptr() + uint64_t{head} * unit;
    // The text is measured first so that the buffer has its full size before the encoder writes
    // into it; interning then uses n, the byte count the encoder returned.
    std::string utf8(unicode::utf8_size_range(start, buf->tail_ptr(), unit), '\0');
    uint32_t n = unicode::encode_string_utf8(str, reinterpret_cast<uint8_t*>(utf8.data()), -1, false);
    return make_from_bytes(reinterpret_cast<const uint8_t*>(utf8.data()), n);
}

uint32_t count() {
    SeriesBuffer* b = series::buffer_of(runtime::symbol_block);
    return (b->tail - b->head) / sizeof(Cell);
}

// Ids start at 1, so id 1 is the first cell and id 0 would point before the block. No range check
// is made here.
Cell* cell_of(uint32_t id) { return first_cell() + (id - 1); }

namespace {

// Fills the string cache of symbol `id` from its UTF-8 name.
void cache_id(uint32_t id) {
    if (cell_of(id)->w2) return;
    SeriesBuffer* name = series::buffer_of(cell_of(id)->w3);
    Node str = unicode::load_utf8_simple(name->head_ptr(), name->tail - name->head);
    // The cell is looked up again, not kept from above, because loading the string allocates and
    // may move the symbol block.
    cell_of(id)->w2 = str;
}

}  // namespace

void cache_string(Cell* sym) { cache_id(static_cast<uint32_t>(sym - first_cell()) + 1); }

Cell* get(uint32_t id) {
    cache_id(id);
    return cell_of(id);
}

Cell* name_string(uint32_t id, Cell* out) {
    cache_id(id);
    return set_series(out, TYPE_STRING, cell_of(id)->w2, 0);
}

const uint8_t* name_bytes(uint32_t id, uint32_t* length) {
    SeriesBuffer* name = series::buffer_of(cell_of(id)->w3);
    *length = name->tail - name->head;
    return name->head_ptr();
}

const uint8_t* get_c_string(uint32_t id) {
    cache_id(id);
    Node str = cell_of(id)->w2;
    SeriesBuffer* b = series::buffer_of(str);
    uint32_t unit = b->unit();
    // The zero unit goes past the tail and the tail stays put, so the terminator never counts as
    // text; a full buffer is grown by one unit first.
    if (b->tail + unit > b->size) b = series::expand_copy(b, uint64_t{b->size} + unit);
    std::memset(b->tail_ptr(), 0, unit);
    return b->head_ptr();
}

int32_t get_alias(uint32_t id) { return static_cast<int32_t>(cell_of(id)->w1); }

bool any_type_q(const Cell* word) { return resolve(word::symbol(word)) == resolve(words::any_type_x); }

int32_t compare_ids(uint32_t a, uint32_t b, int32_t op) {
    Cell sa, sb;
    name_string(a, &sa);
    name_string(b, &sb);
    return string::compare_text(&sa, &sb, op, false);
}

int32_t compare(Cell* a, Cell* b, int32_t op) {
    if (cell::type(b) != TYPE_SYMBOL) return NOT_COMPARABLE;
    // The id comes from the cell's address, so both arguments must point into the symbol block
    // itself; a copy held elsewhere would give a meaningless id.
    uint32_t ia = static_cast<uint32_t>(a - first_cell()) + 1;
    uint32_t ib = static_cast<uint32_t>(b - first_cell()) + 1;
    return compare_ids(ia, ib, op);
}

namespace {
// Word 2 the name as a string! (0 until needed), word 3 the UTF-8 name.
void mark(const Cell* value) {
    // The cached string must be kept too: cache_id trusts any non-zero word 2 and would not
    // rebuild a string that had been collected.
    gc::keep(value->w2);
    gc::keep(value->w3);
}
}  // namespace

void init() {
    datatypes::empty_row().set<ACT_COMPARE>(compare).register_as(TYPE_SYMBOL, 0, "symbol!", {mark, datatype::NOTHING_TO_FREE});
}

}  // namespace zel::symbol
