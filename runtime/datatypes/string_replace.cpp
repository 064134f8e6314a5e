// Every match of a text in a text replaced in one pass: the matches are
// found first, then the text between them slides once to its new place
// (forward when the text shrinks, from the tail back when it grows), with
// the new value written between; a text that grows past its room is
// written once, piece by piece, into its new buffer instead. Replacing the
// matches one by one moves the rest of the text once for each match.
#include <algorithm>
#include <cstring>
#include <vector>
#include "runtime/datatypes/char.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/string_actions.h"
#include "runtime/memory/ownership.h"
#include "runtime/text/unicode.h"

namespace zel::string {

namespace {

// The code points that replace each match, or false when the value is not
// a text copied as it is (a tag! changes in with its brackets) or a char.
bool value_points(Cell* value, std::vector<uint32_t>& out) {
    uint32_t type = cell::type(value);
    if (type == TYPE_CHAR) {
        out.push_back(char_::code_point(value));
        return true;
    }
    if (!is_family(type) || type == TYPE_TAG) return false;
    uint32_t n = static_cast<uint32_t>(rs_length_q(value));
    uint32_t head = head_index(value);
    out.resize(n);
    for (uint32_t i = 0; i < n; ++i) out[i] = get_char_at(value, head + i);
    return true;
}

// Copies n bytes to a place in another buffer, or before the source in
// the same one; a short copy moves 16 bytes at once where both places
// have them: up to `to_end`, the end of the other buffer or, in place,
// where the text still to be read starts (the bytes past n are written
// over later, or lie past the text's tail).
inline void copy_short(uint8_t* to, const uint8_t* from, uint64_t n, const uint8_t* to_end,
                       const uint8_t* from_end) {
    if (n <= 16 && to + 16 <= to_end && from + 16 <= from_end) std::memcpy(to, from, 16);
    else std::memmove(to, from, n);
}

// The matches' positions, in order, a batch at a time: scanned again in
// the text's units at `text` (which the caller may rewrite up to the end
// of the last match handed), or read from a list. The callers' loops keep
// their state in locals, a few instructions a match.
struct Positions {
    MatchScan* scan;
    const uint8_t* text;
    uint64_t len;
    const std::vector<uint32_t>* list;
    size_t listed = 0;

    // Up to `room` positions into `out`; 0 once all are handed.
    size_t next(uint32_t* out, size_t room) {
        if (!list) return scan->next(text, len, out, room);
        size_t n = std::min(room, list->size() - listed);
        if (n) std::memcpy(out, list->data() + listed, n * sizeof(uint32_t));
        listed += n;
        return n;
    }
};

// A shrinking or equal replacement in place: each piece moves toward the
// head, in order, the value written after it; the text's new length.
uint64_t replace_forward(uint8_t* base, uint32_t unit, Positions& at, uint64_t plen,
                         const std::vector<uint8_t>& value, uint64_t vlen, uint64_t len) {
    const uint8_t* v = value.data();
    uint64_t read = 0, write = 0;
    uint32_t batch[1024];
    for (size_t n; (n = at.next(batch, 1024)) > 0;)
        for (size_t i = 0; i < n; ++i) {
            uint64_t pos = batch[i];
            uint64_t piece = pos - read;
            if (piece && write != read) std::memmove(base + write * unit, base + read * unit, piece * unit);
            write += piece;
            if (vlen) std::memcpy(base + write * unit, v, vlen * unit);
            write += vlen;
            read = pos + plen;
        }
    if (len > read && write != read) std::memmove(base + write * unit, base + read * unit, (len - read) * unit);
    return write + (len - read);
}

// A growing replacement written forward at `to`: the pieces of the text
// at `from` (len units, the matches found in it) copied with the value
// between them. `from` is another buffer (writes go up to `to_end`) or,
// in place, lies further on in the same one, the room the text gains
// before it, so that each write lands before what is still to be read.
template <bool InPlace>
void write_replaced(uint8_t* to, const uint8_t* to_end, const uint8_t* from, const uint8_t* from_end, uint32_t unit,
                    Positions& at, uint64_t plen, const std::vector<uint8_t>& value, uint64_t vbytes, uint64_t len) {
    const uint8_t* v = value.data();
    const uint8_t* v_end = v + value.size();
    uint64_t read = 0;
    uint32_t batch[1024];
    for (size_t n; (n = at.next(batch, 1024)) > 0;)
        for (size_t i = 0; i < n; ++i) {
            uint64_t pos = batch[i];
            const uint8_t* piece_at = from + read * unit;
            uint64_t piece = (pos - read) * unit;
            copy_short(to, piece_at, piece, InPlace ? piece_at : to_end, from_end);
            to += piece;
            read = pos + plen;
            copy_short(to, v, vbytes, InPlace ? from + read * unit : to_end, v_end);
            to += vbytes;
        }
    std::memmove(to, from + read * unit, (len - read) * unit);
}

// The growing replacement written into a new buffer for the series, the
// pieces of the old text (still readable: nothing here lets the collector
// run) copied forward with the value between them. The old buffer goes,
// as a buffer outgrown by an append does.
SeriesBuffer* build_grown(SeriesBuffer* buf, Positions& at, uint64_t plen, const std::vector<uint8_t>& value,
                          uint64_t vbytes, uint64_t len, uint64_t new_len) {
    uint32_t unit = unit_of(buf);
    SeriesBuffer* old = buf;
    SeriesBuffer* nb = series::expand(old, room_for(new_len * unit + 16, unit));
    write_replaced<false>(nb->head_ptr(), nb->end_ptr(), old->head_ptr(), old->end_ptr(), unit, at, plen, value,
                          vbytes, len);
    return nb;
}

// The same for a big text, in its own buffer grown where it lies
// (series::extend): the text moved to the end of its new length first,
// then written forward from there. Only the room added is fresh memory,
// where a new buffer would fault in every page of the whole text's copy.
SeriesBuffer* grow_in_place(SeriesBuffer* buf, Positions& at, uint64_t plen, const std::vector<uint8_t>& value,
                            uint64_t vbytes, uint64_t len, uint64_t new_len) {
    uint32_t unit = unit_of(buf);
    buf = series::extend(buf, uint64_t{buf->head} + new_len * unit);
    uint8_t* base = buf->head_ptr();
    uint8_t* moved = base + (new_len - len) * unit;
    std::memmove(moved, base, len * unit);
    at.text = moved;
    write_replaced<true>(base, moved, moved, buf->end_ptr(), unit, at, plen, value, vbytes, len);
    return buf;
}

}  // namespace

bool replace_all(Cell* series, Cell* pattern, Cell* value, bool case_) {
    uint32_t ptype = cell::type(pattern);
    if ((ptype != TYPE_CHAR && (!is_family(ptype) || ptype == TYPE_TAG)) || ownership::owned(series)) return false;
    std::vector<uint32_t> points;
    if (!value_points(value, points)) return false;
    MatchScan scan(series, pattern, case_);
    uint64_t plen = scan.key_length();
    SeriesBuffer* buf = series::buffer_of(series);
    uint64_t len = static_cast<uint64_t>(rs_abs_length_q(series));
    // The unit the text needs once the value is in (as appending it would widen it).
    uint32_t unit = unit_of(buf);
    for (uint32_t cp : points) unit = std::max(unit, append_unit(cp));
    uint64_t vlen = points.size();

    // The value in the text's unit, written between the pieces (16 bytes
    // more, which the short copies may read).
    std::vector<uint8_t> bytes(vlen * unit + 16);
    for (uint64_t i = 0; i < vlen; ++i) unicode::put_char(bytes.data() + i * unit, unit, points[i]);
    if (unit == unit_of(buf) && vlen <= plen) {
        // A text that keeps its unit and does not grow is rewritten in the
        // one scan that finds the matches.
        Positions at{&scan, buf->head_ptr(), len, nullptr};
        uint64_t new_len = replace_forward(buf->head_ptr(), unit, at, plen, bytes, vlen, len);
        buf->tail = static_cast<uint32_t>(buf->head + new_len * unit);
        return true;
    }
    // Else the matches are counted first, so that the text is rewritten
    // once and no list of them is kept where it need not be.
    uint64_t count = scan.count(buf->head_ptr(), len);
    if (count == 0) return true;
    uint64_t new_len = len - count * plen + count * vlen;
    if (unit == unit_of(buf) && !(buf->flags & SERIES_FIXED) && uint64_t{buf->head} + new_len * unit > buf->size) {
        // Growing past its room, the unit kept: the matches found again as
        // the text is written into its new buffer.
        MatchScan again(series, pattern, case_);
        Positions at{&again, buf->head_ptr(), len, nullptr};
        if ((buf->flags & SERIES_BIG) && !buf->pins) buf = grow_in_place(buf, at, plen, bytes, vlen * unit, len, new_len);
        else buf = build_grown(buf, at, plen, bytes, vlen * unit, len, new_len);
        buf->tail = static_cast<uint32_t>(buf->head + new_len * unit);
        return true;
    }
    // A text widened, or growing within its room: the positions listed
    // before the text changes.
    uint32_t key = 0;
    std::vector<uint32_t> list;
    find_every(series, pattern, case_, &key, &list);
    Positions listed{nullptr, nullptr, 0, &list};
    buf = reserve(buf, unit, std::max(len, new_len) * unit);
    uint8_t* base = buf->head_ptr();
    if (vlen <= plen) {
        replace_forward(base, unit, listed, plen, bytes, vlen, len);
    } else {
        // Growing: from the tail back, each piece to its final place.
        uint64_t read = len, write = new_len;
        for (uint64_t i = list.size(); i-- > 0;) {
            uint64_t rest = read - (list[i] + plen);
            write -= rest;
            if (rest && write != list[i] + plen) std::memmove(base + write * unit, base + (list[i] + plen) * unit, rest * unit);
            write -= vlen;
            std::memcpy(base + write * unit, bytes.data(), vlen * unit);
            read = list[i];
        }
    }
    buf->tail = static_cast<uint32_t>(buf->head + new_len * unit);
    return true;
}

}  // namespace zel::string
