// JSON's backslash escapes resolved in a string, in place.
#pragma once
#include <cstdint>
#include "runtime/cell.h"

namespace zel::json {

// The value of the four hex digits at [at, at + 4) read through char_at(i),
// or -1 when one is missing (past end) or no hex digit.
template <typename CharAt>
int32_t hex_4(CharAt char_at, uint32_t at, uint32_t end) {
    if (at + 4 > end) return -1;
    int32_t v = 0;
    for (uint32_t i = at; i < at + 4; ++i) {
        uint32_t c = char_at(i);
        int32_t d = c >= '0' && c <= '9'   ? int32_t(c - '0')
                    : c >= 'A' && c <= 'F' ? int32_t(c - 'A' + 10)
                    : c >= 'a' && c <= 'f' ? int32_t(c - 'a' + 10)
                                           : -1;
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

// The character an escape stands for, read through char_at(i) from r (just
// past the backslash; r moves past the escape), or -1 where unescape
// refuses it: a \u without four hex digits, a high surrogate without its
// low half, a low surrogate alone (a lone surrogate is no character:
// written out it would be UTF-8 no reader takes back), another character.
template <typename CharAt>
int32_t escaped_char(CharAt char_at, uint32_t& r, uint32_t end) {
    if (r >= end) return -1;
    switch (char_at(r++)) {
        case '"': return '"';
        case '\\': return '\\';
        case '/': return '/';
        case 'b': return 0x08;
        case 'f': return 0x0C;
        case 'n': return 0x0A;
        case 'r': return 0x0D;
        case 't': return 0x09;
        case 'u': {
            int32_t v = hex_4(char_at, r, end);
            if (v < 0) return -1;
            r += 4;
            if (v >= 0xDC00 && v <= 0xDFFF) return -1;
            if (v < 0xD800 || v > 0xDBFF) return v;
            if (r + 6 > end || char_at(r) != '\\' || char_at(r + 1) != 'u') return -1;
            int32_t low = hex_4(char_at, r + 2, end);
            if (low < 0xDC00 || low > 0xDFFF) return -1;
            r += 6;
            return 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
        }
        default: return -1;
    }
}

// Rewrites the string from its index: each escape (\" \\ \/ \b \f \n \r \t
// and \uXXXX, a surrogate pair as one character) becomes the character it
// stands for, and the tail moves back to the last one written. A \u without
// four hex digits, a high surrogate without its low half, a low surrogate
// alone, or any other character after the backslash raises invalid-data
// with the string. The storage unit widens when a character needs it.
void unescape(Cell* str);

}  // namespace zel::json
