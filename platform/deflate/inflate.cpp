// The decoder: any valid deflate stream, with stored, fixed and dynamic
// blocks. Codes of up to LOOKUP_BITS bits are decoded by one table lookup;
// the rare longer ones by walking the canonical code. Every read is bounded
// by the input, every write by the capacity (bytes past it are counted, not
// stored), and every table index by its table.
#include <cstring>
#include "platform/deflate/deflate.h"
#include "platform/deflate/tables.h"

namespace zel::deflate {

namespace {

constexpr unsigned LOOKUP_BITS = 10;
constexpr unsigned MAX_CODE_BITS = 15;

// Reads bits least significant first. Past the end of the input it delivers
// zero bits; `used` counts the bits taken, so that a stream which needed
// more bits than the input holds is told from one that ended in time.
struct BitReader {
    const uint8_t* p;
    const uint8_t* end;
    uint64_t bits = 0;
    unsigned count = 0;
    uint64_t used = 0;
    uint64_t available;  // bits in the whole input

    BitReader(const uint8_t* in, size_t length) : p(in), end(in + length), available(uint64_t{length} * 8) {}

    // At least 56 bits are pending afterwards (zero bits past the input).
    void refill() {
        if (end - p >= 8) {
            uint64_t v;
            std::memcpy(&v, p, 8);  // little-endian machine
            bits |= v << count;
            p += (63 - count) >> 3;
            count |= 56;
            return;
        }
        while (count <= 56) {
            if (p < end) bits |= uint64_t{*p++} << count;
            count += 8;
        }
    }
    uint32_t peek(unsigned n) const { return static_cast<uint32_t>(bits & ((uint64_t{1} << n) - 1)); }
    void drop(unsigned n) {
        bits >>= n;
        count -= n;
        used += n;
    }
    uint32_t take(unsigned n) {
        uint32_t v = peek(n);
        drop(n);
        return v;
    }
    bool overrun() const { return used > available; }
};

// A canonical Huffman code: the lookup table of the short codes (symbol << 4
// | length; 0 where a longer code or no code starts) and, for the long codes,
// the count of codes of each length and the symbols in code order.
struct Huffman {
    uint16_t lookup[1u << LOOKUP_BITS];
    uint16_t count[MAX_CODE_BITS + 1];
    uint16_t symbols[288];
};

// Builds the code of `n` symbols from their code lengths. An over-subscribed
// set of lengths is refused; an incomplete one is accepted (a stream that
// uses one distance code sends it with one bit), and its missing codes fail
// when met.
bool build(Huffman& h, const uint8_t* lengths, unsigned n) {
    std::memset(h.count, 0, sizeof h.count);
    for (unsigned s = 0; s < n; ++s) ++h.count[lengths[s]];
    h.count[0] = 0;
    int left = 1;
    for (unsigned len = 1; len <= MAX_CODE_BITS; ++len) {
        left = (left << 1) - h.count[len];
        if (left < 0) return false;
    }
    uint16_t offset[MAX_CODE_BITS + 2];
    uint32_t next_code[MAX_CODE_BITS + 1];
    offset[1] = 0;
    uint32_t code = 0;
    for (unsigned len = 1; len <= MAX_CODE_BITS; ++len) {
        offset[len + 1] = static_cast<uint16_t>(offset[len] + h.count[len]);
        next_code[len] = code;
        code = (code + h.count[len]) << 1;
    }
    std::memset(h.lookup, 0, sizeof h.lookup);
    for (unsigned s = 0; s < n; ++s) {
        unsigned len = lengths[s];
        if (len == 0) continue;
        h.symbols[offset[len]++] = static_cast<uint16_t>(s);
        uint32_t c = next_code[len]++;
        if (len > LOOKUP_BITS) continue;
        unsigned reversed = 0;
        for (unsigned i = 0; i < len; ++i) reversed |= ((c >> i) & 1) << (len - 1 - i);
        uint16_t entry = static_cast<uint16_t>(s << 4 | len);
        for (unsigned i = reversed; i < (1u << LOOKUP_BITS); i += 1u << len) h.lookup[i] = entry;
    }
    return true;
}

// The next symbol, or -1 for a code the table does not have. At least 15
// bits must be pending.
inline int decode(const Huffman& h, BitReader& r) {
    uint16_t e = h.lookup[r.peek(LOOKUP_BITS)];
    if (e) {
        r.drop(e & 15);
        return e >> 4;
    }
    // Walk the canonical code one bit at a time (codes are sent most
    // significant bit first).
    int code = 0, first = 0, index = 0;
    for (unsigned len = 1; len <= MAX_CODE_BITS; ++len) {
        code |= static_cast<int>((r.bits >> (len - 1)) & 1);
        int n = h.count[len];
        if (code - first < n) {
            r.drop(len);
            return h.symbols[index + code - first];
        }
        index += n;
        first = (first + n) << 1;
        code <<= 1;
    }
    return -1;
}

struct Output {
    uint8_t* out;
    size_t capacity;
    size_t pos = 0;

    void literal(unsigned byte) {
        if (pos < capacity) out[pos] = static_cast<uint8_t>(byte);
        ++pos;
    }
    // Copies `length` bytes from `distance` back; overlapping copies repeat
    // the pattern. Bytes past the capacity are only counted: their sources
    // lie before them, so every stored byte has a stored source.
    void copy(size_t length, size_t distance) {
        uint8_t* dst = out + pos;
        if (distance >= 8 && pos + length + 8 <= capacity) {
            const uint8_t* src = dst - distance;
            for (size_t i = 0; i < length; i += 8) std::memcpy(dst + i, src + i, 8);
        } else if (distance == 1 && pos + length <= capacity) {
            std::memset(dst, dst[-1], length);
        } else if (pos + length <= capacity) {
            const uint8_t* src = dst - distance;
            for (size_t i = 0; i < length; ++i) dst[i] = src[i];
        } else if (pos < capacity) {
            for (size_t i = 0; i < capacity - pos; ++i) out[pos + i] = out[pos + i - distance];
        }
        pos += length;
    }
};

const Huffman& fixed_literals() {
    static const Huffman table = [] {
        Huffman h;
        uint8_t lengths[288];
        for (unsigned s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        build(h, lengths, 288);
        return h;
    }();
    return table;
}

const Huffman& fixed_distances() {
    static const Huffman table = [] {
        Huffman h;
        uint8_t lengths[30];
        std::memset(lengths, 5, sizeof lengths);
        build(h, lengths, 30);
        return h;
    }();
    return table;
}

// The data of a fixed or dynamic block, up to its end code.
Status inflate_codes(BitReader& r, Output& o, const Huffman& lit, const Huffman& dist) {
    for (;;) {
        // 48 bits cover a 15-bit length code, 5 extra bits, a 15-bit
        // distance code and 13 extra bits. Past the input the reader gives
        // zero bits, which some codes read as literals for ever: stop there.
        if (r.count < 48) {
            if (r.overrun()) return CUT_SHORT;
            r.refill();
        }
        int sym = decode(lit, r);
        if (sym < 256) {
            if (sym < 0) return BAD_CODE;
            o.literal(static_cast<unsigned>(sym));
            continue;
        }
        if (sym == 256) return r.overrun() ? CUT_SHORT : OK;
        unsigned li = static_cast<unsigned>(sym) - 257;
        if (li >= 29) return BAD_CODE;
        size_t length = LENGTH_BASE[li] + r.take(LENGTH_EXTRA[li]);
        int ds = decode(dist, r);
        if (ds < 0 || ds >= 30) return BAD_CODE;
        size_t distance = DISTANCE_BASE[ds] + r.take(DISTANCE_EXTRA[ds]);
        if (r.overrun()) return CUT_SHORT;
        if (distance > o.pos) return DISTANCE_TOO_FAR;
        o.copy(length, distance);
    }
}

// The code tables of a dynamic block, read from its header.
Status read_dynamic(BitReader& r, Huffman& lit, Huffman& dist) {
    r.refill();
    unsigned hlit = r.take(5) + 257, hdist = r.take(5) + 1, hclen = r.take(4) + 4;
    if (hlit > 286 || hdist > 30) return BAD_CODE;
    uint8_t lengths[320] = {};
    for (unsigned i = 0; i < hclen; ++i) {
        if (r.count < 3) r.refill();
        lengths[CODE_LENGTH_ORDER[i]] = static_cast<uint8_t>(r.take(3));
    }
    Huffman lens;
    if (!build(lens, lengths, 19)) return BAD_CODE;
    std::memset(lengths, 0, 19);
    unsigned n = 0, total = hlit + hdist;
    while (n < total) {
        if (r.count < 24) r.refill();
        int sym = decode(lens, r);
        if (sym < 0) return BAD_CODE;
        if (sym < 16) {
            lengths[n++] = static_cast<uint8_t>(sym);
            continue;
        }
        uint8_t value = 0;
        unsigned repeat;
        if (sym == 16) {
            if (n == 0) return BAD_CODE;
            value = lengths[n - 1];
            repeat = 3 + r.take(2);
        } else if (sym == 17) {
            repeat = 3 + r.take(3);
        } else {
            repeat = 11 + r.take(7);
        }
        if (n + repeat > total) return BAD_CODE;
        std::memset(lengths + n, value, repeat);
        n += repeat;
    }
    if (r.overrun()) return CUT_SHORT;
    // A block without an end code could never end.
    if (lengths[256] == 0) return BAD_CODE;
    if (!build(lit, lengths, hlit) || !build(dist, lengths + hlit, hdist)) return BAD_CODE;
    return OK;
}

// A stored block: LEN, its complement, then LEN bytes as they are.
Status inflate_stored(BitReader& r, Output& o, const uint8_t* in, size_t length) {
    uint64_t at = (r.used + 7) / 8;  // the next whole byte
    if (at + 4 > length) return CUT_SHORT;
    size_t len = in[at] | size_t{in[at + 1]} << 8;
    size_t nlen = in[at + 2] | size_t{in[at + 3]} << 8;
    if ((len ^ 0xFFFF) != nlen) return BAD_CODE;
    at += 4;
    if (at + len > length) return STORED_PAST_END;
    if (o.pos + len <= o.capacity) {
        std::memcpy(o.out + o.pos, in + at, len);
    } else if (o.pos < o.capacity) {
        std::memcpy(o.out + o.pos, in + at, o.capacity - o.pos);
    }
    o.pos += len;
    at += len;
    r = BitReader(in, length);
    r.p = in + at;
    r.used = at * 8;
    return OK;
}

}  // namespace

Status decompress(uint8_t* out, size_t& size, const uint8_t* in, size_t length) {
    if (length >= (size_t{1} << 32)) {
        size = 0;
        return TOO_LARGE;
    }
    BitReader r(in, length);
    Output o{out, size};
    Huffman lit, dist;
    Status status = OK;
    for (bool final = false; !final && status == OK;) {
        // A stream that ends before its final block has lost its tail.
        if (r.used >= r.available) {
            status = CUT_SHORT;
            break;
        }
        if (r.count < 3) r.refill();
        final = r.take(1);
        switch (r.take(2)) {
            case 0: status = inflate_stored(r, o, in, length); break;
            case 1: status = inflate_codes(r, o, fixed_literals(), fixed_distances()); break;
            case 2:
                status = read_dynamic(r, lit, dist);
                if (status == OK) status = inflate_codes(r, o, lit, dist);
                break;
            default: status = RESERVED_BLOCK;
        }
    }
    size = o.pos;
    if (status == OK && o.pos > o.capacity) status = NO_ROOM;
    return status;
}

const char* status_text(Status status) {
    switch (status) {
        case OK: return "no error";
        case NO_ROOM: return "output larger than its buffer";
        case BAD_CONTAINER: return "bad header, trailer or checksum";
        case STORED_PAST_END: return "stored block runs past the input";
        case RESERVED_BLOCK: return "block of the reserved type";
        case DISTANCE_TOO_FAR: return "match reaches before the start";
        case BAD_CODE: return "bad code table or symbol";
        case CUT_SHORT: return "input ends before the final block";
        case TOO_LARGE: return "input of 4 GiB or more";
    }
    return "unknown status";
}

}  // namespace zel::deflate
