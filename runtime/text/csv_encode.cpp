// The text is written by a text::Builder, outside the collector's heap, and
// made a string once, at the end: nothing on the way makes a series or runs
// code, so the lines are read in place.
//
// The steps are to-csv's in boot/zel/08b-csv.zel: data whose first value is
// not a block is one bare line; every line must have the first line's
// length (else the Zel body returns its error); a value is its text (a
// string from its index, anything else formed) and is quoted, its quote
// characters doubled, when it holds a space, a line feed, a carriage
// return, the quote character or a character of the delimiter.
#include "runtime/text/csv_encode.h"
#include <charconv>
#include <cstring>
#include <vector>
#include "runtime/datatypes/char.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "runtime/text/text_builder.h"

namespace zel::csv {

namespace {

// Where the C++ body leaves the data to the Zel functions.
struct Declined {};

struct Encoder {
    text::Builder out;
    uint32_t quote = '"';
    text::Units delimiter{};
    std::vector<uint32_t> delimiter_cps;
    bool quotable[256] = {};
    std::vector<uint32_t> wide_quotable;  // those from 100h up
    std::vector<uint32_t> wide;           // a word's spelling outside ASCII

    void quotable_char(uint32_t c) {
        if (c < 256) quotable[c] = true;
        else wide_quotable.push_back(c);
    }
    bool is_quotable(uint32_t c) const {
        if (c < 256) return quotable[c];
        for (uint32_t q : wide_quotable)
            if (q == c) return true;
        return false;
    }

    template <typename T>
    void chars(const T* s, size_t n) {
        bool quoted = false;
        uint32_t widest = 0;
        for (size_t i = 0; i < n; ++i) {
            if (is_quotable(s[i])) quoted = true;
            if constexpr (sizeof(T) > 1) widest = s[i] > widest ? s[i] : widest;
        }
        if (!quoted) {
            out.units(reinterpret_cast<const uint8_t*>(s), sizeof(T), n, widest);
            return;
        }
        out.put(quote);
        size_t start = 0;
        for (size_t i = 0; i < n; ++i) {
            if (s[i] != quote) continue;
            out.units(reinterpret_cast<const uint8_t*>(s + start), sizeof(T), i + 1 - start, widest);
            out.put(quote);
            start = i + 1;
        }
        out.units(reinterpret_cast<const uint8_t*>(s + start), sizeof(T), n - start, widest);
        out.put(quote);
    }
    void text(text::Units u) {
        if (u.unit == 1) chars(u.at, u.count);
        else if (u.unit == 2) chars(reinterpret_cast<const uint16_t*>(u.at), u.count);
        else chars(reinterpret_cast<const uint32_t*>(u.at), u.count);
    }
    void ascii_text(const char* s, size_t n) { chars(reinterpret_cast<const uint8_t*>(s), n); }

    // The value's text as form makes it.
    void value(const Cell* v) {
        char t[32];
        switch (cell::type(v)) {
            case TYPE_STRING: text(text::units_of(v)); break;
            case TYPE_INTEGER: {
                auto r = std::to_chars(t, t + sizeof t, cell::get_int(v));
                ascii_text(t, static_cast<size_t>(r.ptr - t));
                break;
            }
            case TYPE_FLOAT: {
                const char* f = float_::form_buffer(cell::get_float(v), float_::FORM_FLOAT);
                ascii_text(f, std::strlen(f));
                break;
            }
            case TYPE_CHAR: {
                uint32_t c = char_::code_point(v);
                chars(&c, 1);
                break;
            }
            case TYPE_WORD: text(text::spelling_of(v, wide)); break;
            case TYPE_NONE: ascii_text("none", 4); break;
            case TYPE_LOGIC:
                if (v->w1) ascii_text("true", 4);
                else ascii_text("false", 5);
                break;
            default: throw Declined{};
        }
    }

    void line(const Cell* values, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            if (i) {
                for (uint32_t c : delimiter_cps) out.put(c);
            }
            value(values + i);
        }
        out.ascii('\n');
    }
};

// The values of a block from its index.
struct Values {
    const Cell* at;
    size_t count;
};
Values values_of(const Cell* blk) {
    SeriesBuffer* b = series::buffer_of(blk);
    uint32_t from = series::index(blk), count = b->length();
    return {b->head_cell() + from, from < count ? count - from : 0};
}

}  // namespace

bool encode(const Cell* data, const Cell* delimiter, const Cell* quote, Cell* out) {
    Encoder e;
    e.quote = char_::code_point(quote);
    if (cell::type(delimiter) == TYPE_CHAR) {
        e.delimiter_cps.push_back(char_::code_point(delimiter));
    } else {
        text::Units d = text::units_of(delimiter);
        for (size_t i = 0; i < d.count; ++i) e.delimiter_cps.push_back(string::get_char(d.at + i * d.unit, d.unit));
    }
    if (e.delimiter_cps.empty()) return false;
    for (uint32_t c : {uint32_t{' '}, uint32_t{'\n'}, uint32_t{'\r'}, e.quote}) e.quotable_char(c);
    for (uint32_t c : e.delimiter_cps) e.quotable_char(c);

    Values lines = values_of(data);
    // (A first map or object is a block of records, which the Zel body writes.)
    uint32_t first = lines.count ? cell::type(lines.at) : TYPE_NONE;
    if (first == TYPE_MAP || first == TYPE_OBJECT) return false;
    bool bare = first != TYPE_BLOCK;
    try {
        if (bare) {
            e.line(lines.at, lines.count);
        } else {
            size_t length = values_of(lines.at).count;
            for (size_t i = 0; i < lines.count; ++i) {
                if (cell::type(lines.at + i) != TYPE_BLOCK) throw Declined{};
                Values v = values_of(lines.at + i);
                if (v.count != length) throw Declined{};
                e.line(v.at, v.count);
            }
        }
    } catch (const Declined&) {
        return false;
    }
    e.out.finish(out);
    return true;
}

}  // namespace zel::csv
