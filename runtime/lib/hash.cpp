// MurmurHash3 (x86, 32-bit) and the per-type hash of values.
#include "runtime/lib/hash.h"
#include <cstring>
#include "runtime/text/case_folding.h"
#include "runtime/datatypes/function.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/memory/memory.h"

namespace zel::hash {

// Start value of the hashes that take no seed of their own; it stays 0 until init_seed runs.
uint32_t seed = 0;

// Takes the low 32 bits of this variable's own address, so the value can differ between runs. It
// must run before any hash is stored: one made under the old seed no longer matches a fresh hash
// of the same text.
void init_seed() { seed = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&seed)); }

namespace {

constexpr uint32_t C1 = 0xCC9E2D51u;
constexpr uint32_t C2 = 0x1B873593u;

// r must lie in 1..31, since a shift by 32 is undefined; the callers pass 13 and 15.
inline uint32_t rotl(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

inline uint32_t mix_block(uint32_t h, uint32_t k) {
    k *= C1;
    k = rotl(k, 15);
    k *= C2;
    h ^= k;
    h = rotl(h, 13);
    return h * 5 + 0xE6546B64u;
}

inline uint32_t mix_tail(uint32_t h, uint32_t k) {
    k *= C1;
    k = rotl(k, 15);
    k *= C2;
    return h ^ k;
}

// Mixing in the length separates inputs that differ only in trailing zero bytes: 61h and 61h 00h
// both give the tail k = 61h, and only the lengths 1 and 2 tell them apart.
inline uint32_t finish(uint32_t h, uint32_t len) { return hashtable::hash_int(h ^ len); }

// Changes A to Z only; bytes from 80h up, such as those of multi-byte characters, pass unchanged.
inline uint8_t lower_ascii(uint8_t b) { return (b >= 'A' && b <= 'Z') ? static_cast<uint8_t>(b + 32) : b; }

// The one body of both byte hashes; `Map` transforms each byte.
template <typename Map>
inline uint32_t murmur3_bytes(const uint8_t* p, size_t len, uint32_t h, Map map) {
    size_t blocks = len / 4;
    for (size_t i = 0; i < blocks; ++i, p += 4) {
        uint32_t k = uint32_t{map(p[0])} | uint32_t{map(p[1])} << 8 | uint32_t{map(p[2])} << 16 |
                     uint32_t{map(p[3])} << 24;
        h = mix_block(h, k);
    }
    uint32_t k = 0;
    // The loop has moved p past the whole blocks, so p[0] is the first leftover byte: with len 7,
    // one block is mixed and case 3 reads the last three bytes.
    switch (len & 3) {
        case 3: k ^= uint32_t{map(p[2])} << 16; [[fallthrough]];
        case 2: k ^= uint32_t{map(p[1])} << 8; [[fallthrough]];
        case 1:
            k ^= map(p[0]);
            h = mix_tail(h, k);
            break;
        default: break;
    }
    return finish(h, static_cast<uint32_t>(len));
}

}  // namespace

uint32_t murmur3_seeded(const void* data, size_t len, uint32_t s) {
    return murmur3_bytes(static_cast<const uint8_t*>(data), len, s, [](uint8_t b) { return b; });
}

uint32_t murmur3_ascii_lower(const uint8_t* data, size_t len) { return murmur3_bytes(data, len, seed, lower_ascii); }

// Code points as 32-bit blocks; the length term counts 4 bytes per code point.
template <bool Fold>
static uint32_t murmur3_code_points(const uint8_t* p, uint32_t n, uint32_t unit) {
    // Each code point is widened to a full block, so the same text hashes alike in any unit: "A"
    // is 41h in one byte and 41h 00h in two, and both mix 00000041h.
    uint32_t h = seed;
    for (uint32_t i = 0; i < n; ++i, p += unit) {
        uint32_t cp;
        switch (unit) {
            case 1: cp = p[0]; break;
            case 2: cp = uint32_t{p[0]} | uint32_t{p[1]} << 8; break;
            default: std::memcpy(&cp, p, 4); break;
        }
        if constexpr (Fold) cp = casefold::change_char(cp, true);
        h = mix_block(h, cp);
    }
    return finish(h, n * 4);
}

uint32_t murmur3_text(const uint8_t* p, uint32_t n, uint32_t unit, bool case_sensitive) {
    // Any other unit would reach the 4-byte read while p advances by a different step.
    if (unit != 1 && unit != 2 && unit != 4) sys::runtime_error(101, ZEL_HERE());
    return case_sensitive ? murmur3_code_points<false>(p, n, unit) : murmur3_code_points<true>(p, n, unit);
}

}  // namespace zel::hash

namespace zel::hashtable {

uint32_t hash_string(const Cell* text, bool case_sensitive) {
    SeriesBuffer* buf = series::buffer_of(text);
    uint32_t unit = buf->unit();
    // A unit of 0 counts as empty here and is left to the check in murmur3_text.
    uint32_t length = unit ? buf->length() : 0;
    // An index past the tail is cut to the length, or length - head would wrap to a huge count:
    // index 8 in a text of 5 gives head 5 and hashes nothing.
    uint32_t head = series::index(text) > length ? length : series::index(text);
    const uint8_t* p = buf->head_ptr() + uint64_t{head} * unit;
    return hash::murmur3_text(p, length - head, unit, case_sensitive);
}

uint32_t hash_symbol(const Cell* symbol) {
    SeriesBuffer* name = series::buffer_of(symbol::bytes_node(symbol));
    return hash::murmur3_ascii_lower(name->head_ptr(), name->tail - name->head);
}

namespace {

// `first` counts 32-bit words with the header as word 0, while `bytes` is a byte count: (1, 8)
// covers words 1 and 2.
uint32_t murmur_words(const Cell* c, int first, size_t bytes) {
    const uint32_t* words = &c->header;
    return hash::murmur3(words + first, bytes);
}

}  // namespace

uint32_t hash_value(const Cell* value, bool case_sensitive) {
    uint32_t t = cell::type(value);
    // The range test depends on the order of the type constants. The word's type is not mixed in,
    // so different kinds of word with the same resolved symbol share a hash.
    if (t >= TYPE_WORD && t <= TYPE_ISSUE) return hash_int(symbol::resolve(word::symbol(value)));
    if (any_string(t)) return hash_string(value, case_sensitive);
    // Series of cells hash on head index and node: identity and position.
    if (any_block(t) || t == TYPE_IMAGE) return murmur_words(value, 1, 8);
    switch (t) {
        case TYPE_INTEGER:
        case TYPE_CHAR: return hash_int(static_cast<uint32_t>(cell::get_int(value)));
        case TYPE_SYMBOL: return hash_symbol(value);
        case TYPE_FLOAT:
        case TYPE_PAIR:
        case TYPE_PERCENT:
        case TYPE_TIME: return murmur_words(value, 2, 8);
        case TYPE_POINT2D: return murmur_words(value, 1, 8);
        case TYPE_POINT3D:
        case TYPE_OP:
        case TYPE_FUNCTION:
        case TYPE_TRIPLE:
        case TYPE_TYPESET:
        case TYPE_DATE: return murmur_words(value, 1, 12);
        case TYPE_TUPLE: {
            // The element count sits in header bits 19 to 22 and can read up to 15, so it is
            // capped at the 12 bytes hashed after the header. Bytes past the count stay out of the
            // hash.
            uint32_t n = (value->header >> 19) & 0xF;
            return murmur_words(value, 1, n > 12 ? 12 : n);
        }
        case TYPE_BINARY: {
            SeriesBuffer* buf = series::buffer_of(value);
            uint32_t length = buf->tail - buf->head;
            uint32_t head = series::index(value) > length ? length : series::index(value);
            return hash::murmur3(buf->head_ptr() + head, length - head);
        }
        case TYPE_MONEY: {
            // The flag bits of the header do not take part, the sign does.
            constexpr uint32_t MONEY_SIGN = 1u << 14;
            // Works on a copy so that the header can be masked without changing the caller's
            // value.
            Cell copy = *value;
            copy.header = TYPE_MONEY | (value->header & MONEY_SIGN);
            return hash::murmur3(&copy, sizeof copy);
        }
        case TYPE_OBJECT:
        case TYPE_ERROR:
        case TYPE_PORT:
        case TYPE_LOGIC:
        case TYPE_DATATYPE: return hash_int(cell::payload_bits(value, 1));
        case TYPE_NATIVE:
        case TYPE_ACTION: return hash_int(function::more(value));
        case TYPE_MAP:
        case TYPE_HANDLE:
        case TYPE_EVENT: return hash_int(cell::payload_bits(value, 2));
        case TYPE_NONE: return 0xFFFFFFFFu;
        case TYPE_UNSET: return 0xFFFFFFFEu;
        // Types not handled above all collide on 0, leaving the caller's comparison to tell them
        // apart.
        default: return 0;
    }
}

// Strings and binaries answer false because hash_value reads their contents. TYPE_HANDLE also
// answers false, although it shares its hash case with TYPE_MAP.
bool node_keyed(uint32_t type) {
    if (any_block(type)) return true;
    switch (type) {
        case TYPE_NATIVE:
        case TYPE_ACTION:
        case TYPE_OP:
        case TYPE_FUNCTION:
        case TYPE_OBJECT:
        case TYPE_ERROR:
        case TYPE_MAP:
        case TYPE_PORT:
        case TYPE_IMAGE:
        case TYPE_EVENT: return true;
        default: return false;
    }
}

}  // namespace zel::hashtable
