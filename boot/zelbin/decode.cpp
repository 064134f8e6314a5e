// The Zelbin decoders, both layouts. Every record appends its cell to the
// block it stands in; a series' cell is put in place before its contents
// are read, so that a reference path inside it (a cycle) finds it.
//
// The decoders run no safe point (they never evaluate), so the collector
// cannot run while they hold the input and the blocks they fill; a buffer
// moves only when it grows, and every address is taken again after that.
#include <cstring>
#include "boot/zelbin/decoder.h"
#include "runtime/datatypes/object.h"
#include "runtime/lib/lz.h"

namespace zel::zelbin {

// Reads a path as a step count followed by that many indexes. `at` is the offset an error reports,
// here and in the readers below: the start of the record, not of the bad field.
std::vector<uint32_t> Decoder::read_path(size_t at) {
    uint32_t d = compact ? r.varint() : r.u32();
    // Each step takes at least one byte in either layout, so a count above what is left is refused
    // before the vector is sized. The cap keeps a hostile count from allocating more than 65536
    // entries.
    if (d < 1 || d > 65536 || d > r.left()) data_error(at);
    std::vector<uint32_t> path(d);
    for (uint32_t& i : path) i = compact ? r.varint() : r.u32();
    return path;
}

// Finds the series that a record marked as shared points to. The standard layout puts a whole
// reference record here, so its type word comes first; the compact one has only the path. The type
// found must be of the same family, since the caller goes on to use its node as its own.
Cell Decoder::referenced(uint32_t type, size_t at) {
    if (!compact && r.u32() != STD_REFERENCE) data_error(at);
    Cell root;
    set_series(&root, TYPE_BLOCK, target);
    Cell found = resolve_path(&root, base, read_path(at), at);
    if (!same_family(type, cell::type(&found))) data_error(at);
    return found;
}

// Counts nesting on behalf of the recursive readers, so that deeply nested input ends in an error
// instead of using up the machine stack. Each caller lowers `depth` again once its contents are
// read.
void Decoder::enter(size_t at) {
    if (++depth > MAX_DEPTH) data_error(at);
}

uint32_t Decoder::word(Node parent, uint32_t type, bool bound, size_t at) {
    uint32_t entry;
    uint32_t sym = symbol_ref(at, &entry);
    Cell w;
    if (type == TYPE_ISSUE) {
        if (bound) data_error(at);
        // An issue! has no slot in a context, hence the index with all bits set, and it can't be a
        // bound word either.
        return append(parent, *cell::set(&w, TYPE_ISSUE, context::global, sym, 0xFFFFFFFFu));
    }
    if (bound) return bound_word(parent, type, sym, at);
    std::vector<uint32_t>& global = symbols.global;
    if (global.size() <= entry) global.resize(symbols.offsets.size());
    // The cache holds a symbol's slot plus one, so that zero can mean "not looked up yet": slot 41
    // is kept as 42. Only the first word of each symbol goes through word::make_at.
    if (global[entry]) {
        cell::set(&w, type, free, sym, global[entry] - 1);
    } else {
        word::make_at(sym, &w);
        cell::set_type(&w, type);
        word::set_context(&w, free);
        global[entry] = w.w3 + 1;
    }
    return append(parent, w);
}

bool Decoder::known_word(Node parent) {
    const uint8_t* d = r.data;
    size_t p = r.pos;
    // Three bytes cover the longest start read unchecked below: a prefix, the lead and the first
    // entry byte. A two-byte word at the very end of the input takes the ordinary path.
    if (r.end - p < 3) return false;
    uint32_t header = 0;
    uint8_t lead = d[p];
    if (lead == PREFIX_NEW_LINE) {
        header = FLAG_NEW_LINE;
        lead = d[++p];
    }
    // No other prefix, no flag (a bound word), a word type but issue!.
    if (lead < TYPE_WORD || lead > TYPE_REFINEMENT) return false;
    uint32_t entry = d[p + 1];
    p += 2;
    // Accepts an entry number of one or two varint bytes: 0x85 0x02 gives 5 | 2 << 7 = 261. Longer
    // ones are left to the full reader.
    if (entry >= 0x80) {
        if (p >= r.end || d[p] >= 0x80) return false;
        entry = (entry & 0x7F) | uint32_t{d[p]} << 7;
        ++p;
    }
    if (p > r.end || entry >= symbols.global.size() || !symbols.global[entry] || !symbols.interned[entry]) return false;
    SeriesBuffer* b = series::buffer_of(parent);
    // With no room for another cell the buffer would have to grow, which this path doesn't do;
    // append handles that case.
    if (b->tail + sizeof(Cell) > b->size) return false;
    cell::set(b->tail_cell(), lead, free, symbols.interned[entry], symbols.global[entry] - 1)->header |= header;
    b->tail += sizeof(Cell);
    memory::note_changed(b);
    r.pos = p;
    return true;
}

// Reads n records, which may leave fewer than n cells: a definition takes its word and value out
// again. Callers therefore check heads and sizes against cells_of, not against n.
void Decoder::cells_into(Node node, uint32_t n, size_t at) {
    enter(at);
    for (uint32_t i = 0; i < n; ++i)
        if (!compact || !known_word(node)) record(node);
    --depth;
}

uint32_t Decoder::block(Node parent, uint32_t type, uint32_t head, bool shared, size_t at) {
    if (shared) {
        Cell found = referenced(type, at);
        Cell c;
        // A shared block gets its own cell, with its own type and head, over the node of the one
        // found.
        if (type != TYPE_HASH) return append(parent, *set_series(&c, type, series::node(&found), head));
        // A hash! shares its table too: it must be one, and complete.
        if (cell::type(&found) != TYPE_HASH || !hash::table(&found)) data_error(at);
        c = found;
        series::set_index(&c, head);
        return append(parent, c);
    }
    uint32_t n = r.count(compact ? 1 : 4, compact);
    Cell c;
    // At least one cell is allocated even for an empty block. `slot` is kept as an index because
    // reading the contents can move the parent's buffer.
    set_series(&c, type, series::alloc_cells(n ? n : 1), head);
    uint32_t slot = append(parent, c);
    cells_into(series::node(&c), n, at);
    // The head can be checked only now, when the real number of cells is known.
    if (head > cells_of(series::node(&c))) data_error(at);
    if (type == TYPE_HASH) {
        // The table is built once the values are read.
        Cell made = *cell_at(parent, slot);
        hash::make_at(&made, cells_of(series::node(&c)));
        *cell_at(parent, slot) = made;
    }
    return slot;
}

uint32_t Decoder::map(Node parent, bool shared, size_t at) {
    if (shared) return append(parent, referenced(TYPE_MAP, at));
    uint32_t n = r.count(compact ? 1 : 4, compact);
    Node pairs = series::alloc_cells(n ? n : 1);
    Cell c;
    cell::set(&c, TYPE_MAP, 0, pairs, 0);
    uint32_t slot = append(parent, c);
    cells_into(pairs, n, at);
    // Counted after reading, since definitions leave no cells: three records, one of them a
    // definition, give one pair. Keys stand at the even positions, and all are checked before the
    // table is built.
    uint32_t count = cells_of(pairs);
    if (count % 2) data_error(at);
    for (uint32_t i = 0; i < count; i += 2)
        if (!map::key_type_q(cell::type(cell_at(pairs, i)))) data_error(at);
    Cell blk;
    set_series(&blk, TYPE_BLOCK, pairs);
    Cell made = *cell_at(parent, slot);
    map::make_at(&made, &blk, count / 2);
    *cell_at(parent, slot) = made;
    return slot;
}

uint32_t Decoder::text(Node parent, uint32_t type, uint32_t head, bool shared, size_t at) {
    if (shared) {
        Cell found = referenced(type, at);
        Cell c;
        return append(parent, *set_series(&c, type, series::node(&found), head));
    }
    uint32_t unit, n;
    if (compact) {
        // One varint packs both numbers: the low two bits are the unit's power of two, the rest
        // the length. 22 is binary 10110, so the unit is 1 << 2 = 4 and the length 5. A power of 3
        // would mean 8-byte units, which don't exist.
        uint32_t e = r.varint();
        if ((e & 3) == 3) data_error(at);
        unit = 1u << (e & 3);
        n = e >> 2;
    } else {
        unit = r.u32();
        n = r.u32();
        if (unit != 1 && unit != 2 && unit != 4) data_error(at);
    }
    // Worked out in 64 bits, as a 32-bit length times 4 could wrap to a small number and pass the
    // check in take.
    uint64_t bytes = uint64_t{n} * unit;
    const uint8_t* units = r.take(bytes);
    // The standard layout pads to a multiple of four: 6 bytes are followed by 2, and 8 by none,
    // which is what the outer % 4 is for.
    if (!compact) r.take((4 - bytes % 4) % 4);
    // Only four-byte units can hold a number above the last Unicode code point. They are copied
    // out one by one because the input need not be aligned.
    if (unit == 4)
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t cp;
            std::memcpy(&cp, units + 4 * i, 4);
            if (cp > 0x10FFFF) data_error(at);
        }
    if (head > n) data_error(at);
    Node node = series::alloc_text(n, unit);
    if (bytes) std::memcpy(series::grow_tail(node, bytes), units, bytes);
    Cell c;
    return append(parent, *set_series(&c, type, node, head));
}

uint32_t Decoder::binary(Node parent, uint32_t head, bool shared, size_t at) {
    if (shared) {
        Cell found = referenced(TYPE_BINARY, at);
        Cell c;
        return append(parent, *set_series(&c, TYPE_BINARY, series::node(&found), head));
    }
    uint32_t n = compact ? r.varint() : r.u32();
    const uint8_t* bytes = r.take(n);
    if (!compact) r.take((4 - n % 4) % 4);
    if (head > n) data_error(at);
    Node node = series::alloc_bytes(n);
    if (n) std::memcpy(series::grow_tail(node, n), bytes, n);
    Cell c;
    return append(parent, *set_series(&c, TYPE_BINARY, node, head));
}

uint32_t Decoder::bits(Node parent, bool flag, uint32_t header) {
    uint32_t n = compact ? r.varint() : r.u32();
    const uint8_t* bytes = r.take(n);
    if (!compact) r.take((4 - n % 4) % 4);
    bool complement = compact ? flag : (header & STD_COMPLEMENT) != 0;
    Cell c;
    bitset::make_in(&c, n, 0);
    SeriesBuffer* b = series::buffer_of(bitset::bits(&c));
    if (n) std::memcpy(b->data() + b->head, bytes, n);
    if (complement) series::set_flag(bitset::bits(&c), bitset::COMPLEMENTED);
    return append(parent, c);
}

// Reads one record using the end of the parent as scratch space, then takes its cell off again, so
// a native, op or function can be built from its parts and appended in their place. A definition
// leaves no cell and is refused.
Cell Decoder::inner(Node parent, size_t at) {
    uint32_t before = cells_of(parent);
    enter(at);
    record(parent);
    --depth;
    if (cells_of(parent) != before + 1) data_error(at);
    Cell c = *cell_at(parent, before);
    truncate(parent, before);
    return c;
}

uint32_t Decoder::native(Node parent, uint32_t type, size_t at) {
    uint32_t slot = compact ? r.varint() : r.u32();
    uint32_t limit = type == TYPE_ACTION ? ACTION_SLOTS : natives::NATIVE_COUNT;
    if (slot < 1 || slot > limit) data_error(at);
    Cell spec = inner(parent, at);
    if (cell::type(&spec) != TYPE_BLOCK) data_error(at);
    Cell made;
    native::make_value(&made, &spec, static_cast<int32_t>(slot), type);
    return append(parent, made);
}

uint32_t Decoder::function(Node parent, size_t at) {
    uint32_t sizes[2];
    // The two sizes are checked for zero and otherwise unused: the context is made again from the
    // spec and body below.
    for (uint32_t& n : sizes) {
        n = compact ? r.varint() : r.u32();
        if (n < 1) data_error(at);
    }
    if (compact) {
        uint8_t lead = r.u8();
        if ((lead & 0x3F) != TYPE_CONTEXT) data_error(at);
        uint8_t options = r.u8();
        if ((options & 3) != context::KIND_FUNCTION || !(options & 4)) data_error(at);
    }
    uint32_t n = r.count(compact ? 1 : 4, compact);
    for (uint32_t i = 0; i < n; ++i) symbol_ref(at);  // checked; the spec names them again
    Cell spec = inner(parent, at);
    Cell body = inner(parent, at);
    if (cell::type(&spec) != TYPE_BLOCK || cell::type(&body) != TYPE_BLOCK) data_error(at);
    // function::make_context leaves its result on the stack; the cell is copied out and the top
    // put back, so decoding leaves the stack as it found it.
    Cell* saved = stack::top;
    uint32_t flags = function::check_spec(&spec);
    function::make_context(&spec, &body, 0, flags);
    Cell made = *stack::top_cell();
    stack::top = saved;
    return append(parent, made);
}

uint32_t Decoder::op(Node parent, size_t at) {
    Cell source = inner(parent, at);
    uint32_t t = cell::type(&source);
    if (t != TYPE_NATIVE && t != TYPE_ACTION) data_error(at);
    Cell saved = *stack::arguments;  // op::make leaves its result there
    op::make(nullptr, &source, TYPE_OP);
    Cell made = *stack::arguments;
    *stack::arguments = saved;
    return append(parent, made);
}

uint32_t Decoder::typed(Node parent, uint32_t type, bool flag, uint32_t header, bool shared, size_t at) {
    // A lambda, so that the head is read only for types that have one, and at the right point in
    // the input. In the compact layout it is present only if the flag is set, and is otherwise 0.
    auto head = [&] { return compact ? (flag ? r.varint() : 0) : r.u32(); };
    if (any_block(type)) return block(parent, type, head(), shared, at);
    if (type == TYPE_VECTOR) return vector(parent, head(), shared, at);
    if (type == TYPE_IMAGE) return image(parent, head(), shared, at);
    if (type == TYPE_OBJECT || type == TYPE_ERROR) return object(parent, type, flag, shared, at);
    if (any_string(type)) return text(parent, type, head(), shared, at);
    if (type == TYPE_BINARY) return binary(parent, head(), shared, at);
    if (type == TYPE_MAP) return map(parent, shared, at);
    // The types that can share a series were all handled above, so the mark is an error on any
    // other.
    if (shared) data_error(at);
    if (type == TYPE_BITSET) return bits(parent, flag, header);
    if (type >= TYPE_WORD && type <= TYPE_ISSUE) return word(parent, type, compact ? flag : (header & STD_BOUND) != 0, at);
    if (type == TYPE_CONTEXT) return context_record(parent, object::new_class_id(), nullptr, at);
    if (type == TYPE_NATIVE || type == TYPE_ACTION) return native(parent, type, at);
    if (type == TYPE_OP) return op(parent, at);
    if (type == TYPE_FUNCTION) return function(parent, at);
    const Records* rec = records_of(type);
    if (rec && type != TYPE_LOGIC) {
        Cell c;
        compact ? rec->read_compact(r, flag, type, &c) : rec->read_standard(r, header, &c);
        return append(parent, c);
    }
    if (type == TYPE_LOGIC) return data_error(at), 0;
    // A type the runtime can name but has no reader for gets its own error; a number that is no
    // type at all is bad data.
    if (type < TYPE_TABLE_ROWS && datatype::name_of(type)) cannot_decode(type);
    data_error(at);
}

void Decoder::compact_record(Node parent) {
    size_t at = r.pos;
    bool new_line = false, shared = false, define = false;
    // Prefixes may come in any order. `at` stays on the first of them, so errors point to the
    // start of the whole record.
    for (;;) {
        uint8_t p = r.peek();
        if (p == PREFIX_NEW_LINE) new_line = true;
        else if (p == PREFIX_REFERENCE) shared = true;
        else if (p == PREFIX_DEFINE) define = true;
        else break;
        ++r.pos;
    }
    uint8_t lead = r.u8();
    uint32_t slot;
    // Lead bytes from 0x80 up are complete in themselves or introduce a reference: 0x85 is the
    // integer 5, and 0xBF the largest, 63. Below that, bit 6 is the flag and the low six bits the
    // type, with LONG_TYPE as the escape to a varint.
    if (lead >= 0x80) {
        if (shared || define) data_error(at);
        Cell c;
        if (lead < 0xC0) slot = append(parent, *set_integer(&c, lead & 0x3F));
        else if (lead == LEAD_TRUE || lead == LEAD_FALSE) slot = append(parent, *set_logic(&c, lead == LEAD_TRUE));
        else if (lead == LEAD_REFERENCE) {
            Cell root;
            set_series(&root, TYPE_BLOCK, target);
            slot = append(parent, resolve_path(&root, base, read_path(at), at));
        } else data_error(at);
    } else {
        bool flag = lead & 0x40;
        uint32_t type = lead & 0x3F;
        if (type == LONG_TYPE) type = r.varint();
        if (type == 0) data_error(at);
        bool a_word = type >= TYPE_WORD && type <= TYPE_ISSUE;
        if (define && !a_word) data_error(at);
        // Words, a third of the records, go straight to their reader.
        slot = a_word && !shared ? word(parent, type, flag, at) : typed(parent, type, flag, 0, shared, at);
    }
    if (new_line) cell_at(parent, slot)->header |= FLAG_NEW_LINE;
    if (define) definition(parent, slot, at);
}

// Reads the value that follows a defined word, sets the word to it and removes both cells. The
// word is made afresh from its symbol, because the cell just read may be bound to the `free`
// context instead.
void Decoder::definition(Node parent, uint32_t slot, size_t at) {
    enter(at);
    record(parent);
    --depth;
    if (cells_of(parent) != slot + 2) data_error(at);
    Cell w;
    word::make_at(word::symbol(cell_at(parent, slot)), &w);
    Cell value = *cell_at(parent, slot + 1);
    word::set(&w, &value);
    truncate(parent, slot);
}

void Decoder::standard_record(Node parent) {
    size_t at = r.pos;
    uint32_t header = r.u32();
    while (header == 0) {  // padding before a double's record
        // Moved along with the padding, so that errors report the offset of the real header.
        at = r.pos;
        header = r.u32();
    }
    uint32_t type = header & CELL_TYPE_MASK;
    uint32_t slot;
    if (type == STD_REFERENCE) {
        Cell root;
        set_series(&root, TYPE_BLOCK, target);
        slot = append(parent, resolve_path(&root, base, read_path(at), at));
    } else {
        slot = typed(parent, type, false, header, header & STD_SHARED, at);
    }
    if (header & STD_NEW_LINE) cell_at(parent, slot)->header |= FLAG_NEW_LINE;
}

uint32_t decode(const uint8_t* data, size_t size, const Cell* target, Node free_words) {
    if (size < 8 || std::memcmp(data, MAGIC, sizeof MAGIC) != 0) data_error(0);
    uint8_t flags = data[7];
    std::vector<uint8_t> expanded;
    if (flags & FLAG_COMPRESSED) {
        uint32_t n = 0;
        uint8_t* out = compress::decompress(data + 8, size - 8, &n);
        // The eight header bytes are kept in front of the expanded data, so the reader starts at 8
        // either way. Offsets in errors then count in the expanded form. `expanded` must outlive
        // the decoder, which reads straight from it.
        expanded.assign(data, data + 8);
        expanded.insert(expanded.end(), out, out + n);
        compress::free_buffer(out);
        data = expanded.data();
        size = expanded.size();
    }
    Node node = series::node(target);
    // `base` is the number of cells already in the target: reference paths are resolved with it,
    // and the result counts only what was added.
    Decoder d{{data, 8, size}, (flags & FLAG_COMPACT) != 0, {}, node, cells_of(node), 0, {}, {}};
    d.free = free_words ? free_words : context::global;
    Reader& r = d.r;
    if (!d.compact && r.left() < 8) data_error(r.pos);
    if (d.compact) r.varint(); else r.u32();  // the root count: records run to their end
    uint32_t records = d.compact ? r.varint() : r.u32();
    if (flags & FLAG_SYMBOLS) {
        size_t at = r.pos;
        uint32_t n = d.compact ? r.varint() : r.u32();
        uint32_t s = d.compact ? r.varint() : r.u32();
        // Each offset takes four bytes in both layouts, so this bounds the table before it is
        // allocated; the sum is in 64 bits and can't wrap.
        if (uint64_t{n} * 4 + s > r.left()) data_error(at);
        d.symbols.offsets.resize(n);
        for (uint32_t& off : d.symbols.offsets) off = r.u32();
        d.symbols.interned.assign(n, 0);
        d.symbols.size = s;
        d.symbols.strings = r.take(s);
        d.symbols.check(at);
    }
    if (records > r.left()) data_error(r.pos);
    // Narrowing the end makes every later read stop at the last record; bytes after it are
    // ignored.
    r.end = r.pos + records;
    while (r.pos < r.end) d.record(node);
    // Has to wait until all records are read and the target has its final cells.
    d.bind_later();
    return cells_of(node) - d.base;
}

}  // namespace zel::zelbin
