#include "runtime/text/json_unescape.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "runtime/errors.h"

namespace zel::json {

namespace {

// The character at index i from the buffer's start. Units are 1, 2 or 4
// bytes, so unit >> 1 is the shift.
uint32_t char_at(const SeriesBuffer* buf, uint32_t i) {
    uint32_t unit = buf->unit();
    return string::get_char(buf->data() + buf->head + (uint64_t{i} << (unit >> 1)), unit);
}

// The value of the four hex digits at [at, at + 4), or -1.
int32_t decode_4(const SeriesBuffer* buf, uint32_t at, uint32_t end) {
    if (at + 4 > end) return -1;
    int32_t v = 0;
    for (uint32_t i = at; i < at + 4; ++i) {
        uint32_t c = char_at(buf, i);
        int32_t d = c >= '0' && c <= '9'   ? int32_t(c - '0')
                    : c >= 'A' && c <= 'F' ? int32_t(c - 'A' + 10)
                    : c >= 'a' && c <= 'f' ? int32_t(c - 'a' + 10)
                                           : -1;
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

}  // namespace

void unescape(Cell* str) {
    Cell given = *str;
    SeriesBuffer* buf = series::buffer_of(series::node(str));
    uint32_t end = buf->length();
    uint32_t r = string::head_index(str), w = r;
    auto fail = [&]() { fire(ERR_SCRIPT, "invalid-data", &given); };
    auto at = [&](uint32_t i) { return char_at(buf, i); };
    while (r < end) {
        uint32_t c = at(r++);
        if (c == '\\') {
            if (r >= end) fail();
            uint32_t e = at(r++);
            switch (e) {
                case '"': case '\\': case '/': c = e; break;
                case 'b': c = 0x08; break;
                case 'f': c = 0x0C; break;
                case 'n': c = 0x0A; break;
                case 'r': c = 0x0D; break;
                case 't': c = 0x09; break;
                case 'u': {
                    int32_t v = decode_4(buf, r, end);
                    if (v < 0) fail();
                    r += 4;
                    // A lone surrogate is no character: written out it would
                    // be UTF-8 no reader takes back.
                    if (v >= 0xDC00 && v <= 0xDFFF) fail();
                    if (v >= 0xD800 && v <= 0xDBFF) {
                        if (r + 6 > end || at(r) != '\\' || at(r + 1) != 'u') fail();
                        int32_t low = decode_4(buf, r + 2, end);
                        if (low < 0xDC00 || low > 0xDFFF) fail();
                        r += 6;
                        v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
                    }
                    c = static_cast<uint32_t>(v);
                    break;
                }
                default: fail();
            }
        }
        // The write never passes the read: widening keeps indexes, so the
        // read position stays right in the new buffer.
        buf = string::overwrite_char(buf, w++, c);
    }
    string::truncate(buf, w);
}

}  // namespace zel::json
