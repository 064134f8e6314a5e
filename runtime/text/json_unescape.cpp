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
            int32_t v = escaped_char(at, r, end);
            if (v < 0) fail();
            c = static_cast<uint32_t>(v);
        }
        // The write never passes the read: widening keeps indexes, so the
        // read position stays right in the new buffer.
        buf = string::overwrite_char(buf, w++, c);
    }
    string::truncate(buf, w);
}

}  // namespace zel::json
