// The Zelbin encoders: one walk over a value for both layouts. Series are
// written from their buffer's start, with the value's head index beside
// them, so that a series met again (or a cycle) is written once and
// referenced by the path of its first record.
//
// The walk allocates nothing in the runtime's memory (its output is a C++
// vector until the end), so the buffers it reads stay where they are.
#include <cstring>
#include "boot/zelbin/encoder.h"
#include "runtime/datatypes/series.h"
#include "runtime/lib/lz.h"
#include "runtime/memory/memory.h"

namespace zel::zelbin {

void Encoder::value(const Cell* v, bool addressable) {
    uint32_t type = cell::type(v);
    if (compact && cell::new_line(v)) out.u8(PREFIX_NEW_LINE);
    if (any_series(type) || type == TYPE_MAP) {
        if (type == TYPE_IMAGE) return image(v, addressable);
        return series(v, addressable, type != TYPE_MAP);
    }
    if (type >= TYPE_WORD && type <= TYPE_ISSUE) return word(v);
    if (type == TYPE_OBJECT || type == TYPE_ERROR) return object(v, addressable);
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

namespace {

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

// The header, the symbol table and the records, compressed when asked and
// smaller.
std::vector<uint8_t> finish(const Encoder& e, bool compress) {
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

}  // namespace

std::vector<uint8_t> encode(const Cell* value, bool compact, bool compress) {
    Encoder e{compact, {}, {}, {}};
    e.shared.path.push_back(0);
    e.value(value, true);
    if (e.forward) {
        // Some word is bound to an object met only after it: walk again,
        // knowing where every object stands.
        Encoder again{compact, {}, {}, {}};
        again.later = &e.shared;
        again.shared.path.push_back(0);
        again.value(value, true);
        return finish(again, compress);
    }
    return finish(e, compress);
}

Cell* encode_binary(const Cell* value, bool compact, bool compress, Cell* out) {
    std::vector<uint8_t> bytes = encode(value, compact, compress);
    binary::load_in(out, static_cast<uint32_t>(bytes.size()));
    uint8_t* at = series::grow_tail(series::node(out), bytes.size());
    std::memcpy(at, bytes.data(), bytes.size());
    return out;
}

}  // namespace zel::zelbin
