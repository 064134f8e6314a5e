// The base 2, 16, 58 and 64 codecs (see base_codec.h).
#include "runtime/lib/base_codec.h"
#include <array>
#include <cstring>

namespace zel::base_codec {

namespace {

constexpr char HEX[] = "0123456789ABCDEF";
constexpr char B58[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
constexpr char B64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Decoding tables for code points below 128: the digit's value, INVALID, or
// SKIPPED for the blanks that base 58 and 64 text may carry between digits
// (BS, TAB, LF, FF, CR, space and the apostrophe).
constexpr uint8_t INVALID = 0x80;
constexpr uint8_t SKIPPED = 0x40;

using Table = std::array<uint8_t, 128>;

constexpr Table make_table(const char* alphabet, bool blanks) {
    Table t{};
    for (auto& v : t) v = INVALID;
    for (uint8_t i = 0; alphabet[i]; ++i) t[static_cast<uint8_t>(alphabet[i])] = i;
    if (blanks)
        for (uint8_t c : {0x08, 0x09, 0x0A, 0x0C, 0x0D, 0x20, 0x27}) t[c] = SKIPPED;
    return t;
}

constexpr Table HEX_TABLE = [] {
    Table t = make_table(HEX, false);
    for (uint8_t c = 'a'; c <= 'f'; ++c) t[c] = static_cast<uint8_t>(c - 'a' + 10);
    return t;
}();
constexpr Table B58_TABLE = make_table(B58, true);
constexpr Table B64_TABLE = make_table(B64, true);

// Reads the code points of a text, passing over ";" comments: a comment
// runs to the next line feed, which is then read as an ordinary (skipped)
// character; text that ends inside a comment ends the input.
class Reader {
public:
    Reader(const uint8_t* text, uint64_t count, uint32_t unit) : p_(text), n_(count), unit_(unit) {}
    // The next code point, or false at the end.
    bool next(uint32_t* cp) {
        while (i_ < n_) {
            uint32_t c = at(i_++);
            if (c != ';') {
                *cp = c;
                return true;
            }
            while (i_ < n_ && at(i_) != '\n') ++i_;
        }
        return false;
    }

private:
    uint32_t at(uint64_t i) const {
        const uint8_t* q = p_ + i * unit_;
        if (unit_ == 1) return *q;
        if (unit_ == 2) {
            uint16_t v;
            std::memcpy(&v, q, 2);
            return v;
        }
        uint32_t v;
        std::memcpy(&v, q, 4);
        return v;
    }
    const uint8_t* p_;
    uint64_t n_;
    uint32_t unit_;
    uint64_t i_ = 0;
};

// Base 2 and 16 read whole bytes of 8 bits or 2 digits: code points up to
// space are skipped, anything else must be a digit, and digits that do not
// fill a last byte fail the decode rather than being lost. Code points
// above 127 are invalid (never reduced to their low bits, which would read
// "Á1" as A1).
bool decode_bits(Reader r, uint32_t bits, std::vector<uint8_t>& out) {
    uint32_t acc = 0, filled = 0, cp;
    while (r.next(&cp)) {
        if (cp <= 0x20) continue;
        uint32_t v = cp >= 128 ? 0xFF : bits == 4 ? HEX_TABLE[cp] : cp == '0' || cp == '1' ? cp - '0' : 0xFF;
        if (v >= 16) return false;
        acc = acc << bits | v;
        filled += bits;
        if (filled == 8) {
            out.push_back(static_cast<uint8_t>(acc));
            acc = filled = 0;
        }
    }
    return filled == 0;
}

// Base 64: every 4 digits give 3 bytes. "=" after 2 or 3 digits of a group
// ends the data with its 1 or 2 bytes; digits left over at the end without
// that padding fail the decode rather than being lost. Code points above
// 127 are invalid.
bool decode64(Reader r, std::vector<uint8_t>& out) {
    uint32_t acc = 0, pending = 0, cp;
    bool padded = false;
    while (r.next(&cp)) {
        if (cp == '=') {
            padded = true;
            break;
        }
        if (cp >= 128) return false;
        uint8_t v = B64_TABLE[cp];
        if (v == SKIPPED) continue;
        if (v == INVALID) return false;
        acc = acc << 6 | v;
        if (++pending == 4) {
            out.push_back(static_cast<uint8_t>(acc >> 16));
            out.push_back(static_cast<uint8_t>(acc >> 8));
            out.push_back(static_cast<uint8_t>(acc));
            acc = pending = 0;
        }
    }
    if (pending == 0) return !padded;
    if (pending == 1 || !padded) return false;
    if (pending == 2) {
        out.push_back(static_cast<uint8_t>(acc >> 4));
    } else {
        out.push_back(static_cast<uint8_t>(acc >> 10));
        out.push_back(static_cast<uint8_t>(acc >> 2));
    }
    return true;
}

// Base 58: the digits form one big number, converted to base 256 by
// repeated multiplication; each leading "1" stands for a leading 00h byte.
// A code point above 127 ends the input.
bool decode58(Reader r, std::vector<uint8_t>& out) {
    std::vector<uint8_t> digits;
    uint32_t cp;
    while (r.next(&cp)) {
        if (cp >= 128) break;
        uint8_t v = B58_TABLE[cp];
        if (v == SKIPPED) continue;
        if (v == INVALID) return false;
        digits.push_back(v);
    }
    size_t zeros = 0;
    while (zeros < digits.size() && digits[zeros] == 0) ++zeros;
    // Little-endian base-256 digits of the number.
    std::vector<uint8_t> number;
    for (size_t i = zeros; i < digits.size(); ++i) {
        uint32_t carry = digits[i];
        for (uint8_t& b : number) {
            carry += uint32_t{b} * 58;
            b = static_cast<uint8_t>(carry);
            carry >>= 8;
        }
        for (; carry; carry >>= 8) number.push_back(static_cast<uint8_t>(carry));
    }
    out.assign(zeros, 0);
    out.insert(out.end(), number.rbegin(), number.rend());
    return true;
}

void encode58(const uint8_t* bytes, uint64_t n, std::string& out) {
    uint64_t zeros = 0;
    while (zeros < n && bytes[zeros] == 0) ++zeros;
    // The number's base-58 digits, least significant first, by dividing a
    // copy of it by 58 byte by byte until nothing is left.
    std::vector<uint8_t> number(bytes + zeros, bytes + n);
    std::string digits;
    size_t start = 0;
    while (start < number.size()) {
        uint32_t rem = 0;
        for (size_t i = start; i < number.size(); ++i) {
            uint32_t v = rem * 256 + number[i];
            number[i] = static_cast<uint8_t>(v / 58);
            rem = v % 58;
        }
        digits.push_back(B58[rem]);
        while (start < number.size() && number[start] == 0) ++start;
    }
    out.append(zeros, '1');
    out.append(digits.rbegin(), digits.rend());
}

void encode64(const uint8_t* b, uint64_t n, std::string& out) {
    // The text is sized once and written in place: four digits for every
    // three bytes or part of them.
    size_t at = out.size();
    out.resize(at + (n + 2) / 3 * 4);
    char* o = out.data() + at;
    uint64_t i = 0;
    for (; i + 3 <= n; i += 3, o += 4) {
        uint32_t v = uint32_t{b[i]} << 16 | uint32_t{b[i + 1]} << 8 | b[i + 2];
        o[0] = B64[v >> 18];
        o[1] = B64[(v >> 12) & 63];
        o[2] = B64[(v >> 6) & 63];
        o[3] = B64[v & 63];
    }
    if (n - i == 1) {
        uint32_t v = uint32_t{b[i]} << 16;
        o[0] = B64[v >> 18];
        o[1] = B64[(v >> 12) & 63];
        o[2] = o[3] = '=';
    } else if (n - i == 2) {
        uint32_t v = uint32_t{b[i]} << 16 | uint32_t{b[i + 1]} << 8;
        o[0] = B64[v >> 18];
        o[1] = B64[(v >> 12) & 63];
        o[2] = B64[(v >> 6) & 63];
        o[3] = '=';
    }
}

}  // namespace

bool known_base(int base) { return base == 2 || base == 16 || base == 58 || base == 64; }

void encode(int base, const uint8_t* bytes, uint64_t n, std::string& out) {
    switch (base) {
        case 2:
            for (uint64_t i = 0; i < n; ++i)
                for (int bit = 7; bit >= 0; --bit) out.push_back((bytes[i] >> bit) & 1 ? '1' : '0');
            break;
        case 16:
            for (uint64_t i = 0; i < n; ++i) {
                out.push_back(HEX[bytes[i] >> 4]);
                out.push_back(HEX[bytes[i] & 15]);
            }
            break;
        case 58: encode58(bytes, n, out); break;
        default: encode64(bytes, n, out); break;
    }
}

bool decode(int base, const uint8_t* text, uint64_t count, uint32_t unit, std::vector<uint8_t>& out) {
    out.clear();
    Reader r(text, count, unit);
    switch (base) {
        case 2: return decode_bits(r, 1, out);
        case 16: return decode_bits(r, 4, out);
        case 58: return decode58(r, out);
        case 64: return decode64(r, out);
        default: return false;
    }
}

}  // namespace zel::base_codec
