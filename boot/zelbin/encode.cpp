// The Zelbin encoders: one walk over a value for both layouts. Series are
// written from their buffer's start, with the value's head index beside
// them, so that a series met again (or a cycle) is written once and
// referenced by the path of its first record.
//
// The walk allocates nothing in the runtime's memory (its output is a C++
// vector until the end), so the buffers it reads stay where they are.
#include <bit>
#include <cstring>
#include "boot/zelbin/records.h"
#include "boot/zelbin/tables.h"
#include "boot/zelbin/zelbin.h"
#include "runtime/datatypes/binary.h"
#include "runtime/datatypes/bitset.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/function.h"
#include "runtime/datatypes/native.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/lib/lz.h"
#include "runtime/memory/memory.h"

namespace zel::zelbin {

namespace {

// Compact prefix and lead bytes.
constexpr uint8_t PREFIX_NEW_LINE = 0xC0, PREFIX_REFERENCE = 0xC1;
constexpr uint8_t LEAD_SMALL_INTEGER = 0x80, LEAD_TRUE = 0xC2, LEAD_FALSE = 0xC3;
constexpr uint8_t LEAD_FLAG = 0x40;
// Standard header bits.
constexpr uint32_t STD_SHARED = 1u << 19, STD_NEW_LINE = 1u << 31;
constexpr uint32_t STD_REFERENCE = 255;
constexpr uint32_t STD_COMPLEMENT = 1u << 22;  // a complemented bitset!
// A function's context record: the function kind, its values on the
// argument stack (so none follow).
constexpr uint8_t CONTEXT_FUNCTION_OPTIONS = 1 | 4;

[[noreturn]] void cannot_encode(const Cell* value) { fire(ERR_SCRIPT, "invalid-arg", value); }

struct Encoder {
    bool compact;
    Writer out;
    SymbolsOut symbols;
    SharedOut shared;
    uint32_t depth = 0;

    void value(const Cell* v, bool addressable);

    void lead(uint32_t type, bool flag) { out.u8(static_cast<uint8_t>(type | (flag ? LEAD_FLAG : 0))); }
    void std_header(const Cell* v, uint32_t bits) {
        out.u32(cell::type(v) | bits | (cell::new_line(v) ? STD_NEW_LINE : 0));
    }
    void reference(const std::vector<uint32_t>& path) {
        if (compact) {
            out.varint(static_cast<uint32_t>(path.size()));
            for (uint32_t i : path) out.varint(i);
            return;
        }
        out.u32(STD_REFERENCE);
        out.u32(static_cast<uint32_t>(path.size()));
        for (uint32_t i : path) out.u32(i);
    }
    void pad4() {
        while (out.size() % 4) out.u8(0);
    }

    // A series record: the head of the record, then either the reference
    // to its earlier record or its contents.
    void series(const Cell* v, bool addressable, bool with_head) {
        uint32_t type = cell::type(v);
        const std::vector<uint32_t>* earlier = addressable ? shared.seen(series::node(v)) : nullptr;
        uint32_t head = with_head ? series::index(v) : 0;
        if (compact) {
            if (earlier) out.u8(PREFIX_REFERENCE);
            lead(type, head != 0);
            if (head) out.varint(head);
        } else {
            std_header(v, earlier ? STD_SHARED : 0);
            if (with_head) out.u32(head);
        }
        if (earlier) return reference(*earlier);
        if (any_block(type) || type == TYPE_MAP) return cells(v, addressable);
        if (type == TYPE_BINARY) return bytes(v);
        text(v);
    }

    void cells(const Cell* v, bool addressable) {
        if (++depth > MAX_DEPTH) fire(ERR_INTERNAL, "stack-overflow");
        const SeriesBuffer* buf = series::buffer_of(series::node(v));
        uint32_t n = (buf->tail - buf->head) / sizeof(Cell);
        compact ? out.varint(n) : out.u32(n);
        shared.path.push_back(0);
        for (uint32_t i = 0; i < n; ++i) {
            shared.path.back() = i;
            const Cell* item = reinterpret_cast<const Cell*>(buf->data() + buf->head) + i;
            value(item, addressable);
        }
        shared.path.pop_back();
        --depth;
    }

    void bytes(const Cell* v) {
        const SeriesBuffer* buf = series::buffer_of(series::node(v));
        uint32_t n = buf->tail - buf->head;
        compact ? out.varint(n) : out.u32(n);
        out.raw(buf->data() + buf->head, n);
        if (!compact) pad4();
    }

    void text(const Cell* v) {
        const SeriesBuffer* buf = series::buffer_of(series::node(v));
        uint32_t unit = buf->unit();
        uint32_t n = buf->length();
        if (compact) {
            if (n >= (1u << 30)) cannot_encode(v);
            out.varint(n << 2 | static_cast<uint32_t>(std::countr_zero(unit)));
        } else {
            out.u32(unit);
            out.u32(n);
        }
        out.raw(buf->data() + buf->head, uint64_t{n} * unit);
        if (!compact) pad4();
    }

    // function!: the spec's and body's sizes, the context's words, then the
    // spec and the body as block records. The decoder makes the function
    // again from them, which binds the body to its new context.
    void function(const Cell* v) {
        if (++depth > MAX_DEPTH) fire(ERR_INTERNAL, "stack-overflow");
        Cell spec, body;
        set_series(&spec, TYPE_BLOCK, function::spec(v));
        body = series::buffer_of(function::more(v))->head_cell()[0];
        if (cell::type(&body) != TYPE_BLOCK) cannot_encode(v);
        Node ctx = function::context(v);
        uint32_t n = context::word_count(ctx);
        uint32_t sizes[2] = {static_cast<uint32_t>(block::rs_length_q(&spec)),
                             static_cast<uint32_t>(block::rs_length_q(&body))};
        if (compact) {
            lead(TYPE_FUNCTION, false);
            out.varint(sizes[0] ? sizes[0] : 1);
            out.varint(sizes[1] ? sizes[1] : 1);
            lead(TYPE_CONTEXT, false);
            out.u8(CONTEXT_FUNCTION_OPTIONS);
            out.varint(n);
        } else {
            std_header(v, 0);
            out.u32(sizes[0] ? sizes[0] : 1);
            out.u32(sizes[1] ? sizes[1] : 1);
            out.u32(n);
        }
        for (uint32_t i = 0; i < n; ++i) symbol(word::symbol(context::word_entries(ctx) + i));
        value(&spec, false);
        value(&body, false);
        --depth;
    }

    // bitset!: the bytes, the complement flag as the type's flag (standard:
    // header bit 22). Written in full wherever it stands.
    void bits(const Cell* v) {
        bool complement = bitset::complemented(v);
        const SeriesBuffer* buf = series::buffer_of(bitset::bits(v));
        uint32_t n = buf->tail - buf->head;
        if (compact) {
            lead(TYPE_BITSET, complement);
            out.varint(n);
        } else {
            std_header(v, complement ? STD_COMPLEMENT : 0);
            out.u32(n);
        }
        out.raw(buf->data() + buf->head, n);
        if (!compact) pad4();
    }

    void symbol(uint32_t id) {
        uint32_t i = symbols.ref(id);
        compact ? out.varint(i) : out.u32(i);
    }
};

void Encoder::value(const Cell* v, bool addressable) {
    uint32_t type = cell::type(v);
    if (compact && cell::new_line(v)) out.u8(PREFIX_NEW_LINE);
    if (any_series(type) || type == TYPE_MAP) {
        if (type == TYPE_VECTOR || type == TYPE_IMAGE) cannot_encode(v);
        return series(v, addressable, type != TYPE_MAP);
    }
    if (type >= TYPE_WORD && type <= TYPE_ISSUE) {
        compact ? lead(type, false) : std_header(v, 0);
        return symbol(word::symbol(v));
    }
    if (type == TYPE_NATIVE || type == TYPE_ACTION) {
        compact ? lead(type, false) : std_header(v, 0);
        compact ? out.varint(native::position(v)) : out.u32(native::position(v));
        Cell spec;
        set_series(&spec, TYPE_BLOCK, function::spec(v));
        return value(&spec, false);
    }
    if (type == TYPE_FUNCTION) return function(v);
    if (type == TYPE_BITSET) return bits(v);
    if (type == TYPE_OP) {
        uint32_t source_type = (v->header >> 16) & 0xFF;
        if (source_type != TYPE_NATIVE && source_type != TYPE_ACTION) cannot_encode(v);
        compact ? lead(type, false) : std_header(v, 0);
        Cell source = *v;
        source.header = source_type;
        return value(&source, false);
    }
    if (compact) {
        if (type == TYPE_LOGIC) return out.u8(v->w1 ? LEAD_TRUE : LEAD_FALSE);
        if (type == TYPE_INTEGER && cell::get_int(v) >= 0 && cell::get_int(v) < 64)
            return out.u8(static_cast<uint8_t>(LEAD_SMALL_INTEGER | cell::get_int(v)));
    }
    const Records* r = records_of(type);
    if (!r) cannot_encode(v);
    if (compact) {
        lead(type, r->compact_flag(v));
        return r->write_compact(out, v);
    }
    // A double's record starts at a multiple of 8, the bytes before it zero.
    if (type == TYPE_FLOAT || type == TYPE_PERCENT || type == TYPE_TIME)
        while (out.size() % 8) out.u8(0);
    std_header(v, r->header_bits(v));
    r->write_standard(out, v);
}

std::vector<uint8_t> header_and_tables(const Encoder& e) {
    Writer h;
    h.raw(MAGIC, sizeof MAGIC);
    h.u8(VERSION);
    uint8_t flags = (e.compact ? FLAG_COMPACT : 0) | (e.symbols.empty() ? 0 : FLAG_SYMBOLS);
    h.u8(flags);
    uint32_t records = static_cast<uint32_t>(e.out.size());
    if (e.compact) {
        h.varint(1);
        h.varint(records);
        if (!e.symbols.empty()) {
            h.varint(static_cast<uint32_t>(e.symbols.offsets.size()));
            h.varint(static_cast<uint32_t>(e.symbols.strings.size()));
        }
    } else {
        h.u32(1);
        h.u32(records);
        if (!e.symbols.empty()) {
            h.u32(static_cast<uint32_t>(e.symbols.offsets.size()));
            h.u32(static_cast<uint32_t>(e.symbols.strings.size()));
        }
    }
    for (uint32_t off : e.symbols.offsets) h.u32(off);
    h.raw(e.symbols.strings.data(), e.symbols.strings.size());
    return std::move(h.bytes);
}

}  // namespace

std::vector<uint8_t> encode(const Cell* value, bool compact, bool compress) {
    Encoder e{compact, {}, {}, {}};
    e.shared.path.push_back(0);
    e.value(value, true);
    if (e.out.size() > UINT32_MAX) fire(ERR_INTERNAL, "no-memory");
    std::vector<uint8_t> bytes = header_and_tables(e);
    bytes.insert(bytes.end(), e.out.bytes.begin(), e.out.bytes.end());
    if (!compress) return bytes;
    // The bytes after the flags become an LZ image when that is smaller.
    const size_t keep = sizeof MAGIC + 2;
    std::vector<uint8_t> image(bytes.size() - keep);
    int64_t n = compress::compress(bytes.data() + keep, bytes.size() - keep, image.data());
    if (n < 0) return bytes;
    bytes[keep - 1] |= FLAG_COMPRESSED;
    bytes.resize(keep);
    bytes.insert(bytes.end(), image.begin(), image.begin() + n);
    return bytes;
}

Cell* encode_binary(const Cell* value, bool compact, bool compress, Cell* out) {
    std::vector<uint8_t> bytes = encode(value, compact, compress);
    binary::load_in(out, static_cast<uint32_t>(bytes.size()));
    uint8_t* at = series::grow_tail(series::node(out), bytes.size());
    std::memcpy(at, bytes.data(), bytes.size());
    return out;
}

}  // namespace zel::zelbin
