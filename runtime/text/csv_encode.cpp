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
#include "runtime/datatypes/map.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/word.h"
#include "runtime/text/text_builder.h"

namespace zel::csv {

namespace {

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
// A map's key and value cells, removed pairs among them.
Values pairs_of(const Cell* m) {
    SeriesBuffer* b = series::buffer_of(map::pairs(m));
    return {b->head_cell(), b->length()};
}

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

    void separator() {
        for (uint32_t c : delimiter_cps) out.put(c);
    }
    void line(const Cell* values, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            if (i) separator();
            value(values + i);
        }
        out.ascii('\n');
    }

    // Records: the keys in the order first met are the header, and each
    // record is a line of its values under them, none, false or a missing
    // key an empty field.
    void records(Values maps) {
        std::vector<const Cell*> columns;
        for (size_t r = 0; r < maps.count; ++r) {
            if (cell::type(maps.at + r) != TYPE_MAP) throw Declined{};
            Values pairs = pairs_of(maps.at + r);
            for (size_t i = 0; i + 1 < pairs.count; i += 2) {
                if (pairs.at[i + 1].header == 0) continue;
                uint32_t t = cell::type(pairs.at + i);
                if (t != TYPE_SET_WORD && t != TYPE_STRING) throw Declined{};
                if (!find_key(columns, pairs.at + i)) columns.push_back(pairs.at + i);
            }
        }
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i) separator();
            if (cell::type(columns[i]) == TYPE_SET_WORD) text(text::spelling_of(columns[i], wide));
            else text(text::units_of(columns[i]));
        }
        out.ascii('\n');
        for (size_t r = 0; r < maps.count; ++r) {
            Values pairs = pairs_of(maps.at + r);
            for (size_t c = 0; c < columns.size(); ++c) {
                if (c) separator();
                for (size_t i = 0; i + 1 < pairs.count; i += 2) {
                    const Cell* v = pairs.at + i + 1;
                    if (v->header == 0 || !same_key(pairs.at + i, columns[c])) continue;
                    bool empty = cell::type(v) == TYPE_NONE || (cell::type(v) == TYPE_LOGIC && !v->w1);
                    if (!empty) value(v);
                    break;
                }
            }
            out.ascii('\n');
        }
    }
    // Keys the same under select/case: words of one spelling, or strings
    // of the same characters.
    static bool same_key(const Cell* a, const Cell* b) {
        if (cell::type(a) != cell::type(b)) return false;
        if (cell::type(a) == TYPE_SET_WORD) return word::symbol(a) == word::symbol(b);
        text::Units x = text::units_of(a), y = text::units_of(b);
        if (x.count != y.count) return false;
        for (size_t i = 0; i < x.count; ++i)
            if (string::get_char(x.at + i * x.unit, x.unit) != string::get_char(y.at + i * y.unit, y.unit)) return false;
        return true;
    }
    static bool find_key(const std::vector<const Cell*>& keys, const Cell* key) {
        for (const Cell* k : keys)
            if (same_key(k, key)) return true;
        return false;
    }
};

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
    // (Records as objects are left to the Zel body.)
    uint32_t first = lines.count ? cell::type(lines.at) : TYPE_NONE;
    if (first == TYPE_OBJECT) return false;
    bool bare = first != TYPE_BLOCK;
    try {
        if (first == TYPE_MAP) {
            e.records(lines);
        } else if (bare) {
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
