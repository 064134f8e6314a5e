// The text is written by a text::Builder, outside the collector's heap, and
// made a string once, at the end: no series is made and no code runs on the
// way, so the values read stay where they are and may be read in place.
//
// Each step is the Zel function's of the same name in boot/zel/08a-json.zel:
// a container is checked for depth (deeper) before an empty one is written
// and entered (enter: cycle, then depth) before one with members; a block is
// written from its index, a map's live pairs in their order.
#include "runtime/text/json_encode.h"
#include <charconv>
#include <cmath>
#include <string>
#include <vector>
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/map.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "runtime/errors.h"
#include "runtime/lib/dtoa.h"
#include "runtime/text/text_builder.h"

namespace zel::json {

namespace {

// Where the C++ body leaves the whole value to the Zel functions.
struct Declined {};

struct Encoder {
    text::Builder out;
    bool ascii = false, pretty = false;
    std::string indent;            // one level's indentation, when ASCII
    std::vector<uint32_t> indent_cps;  // the same otherwise
    bool indent_plain = true;
    uint32_t max_depth = 0, level = 0;
    std::vector<uint64_t> open;    // the containers being written, outermost first (node, kind)
    bool plain[256];               // the characters of a unit-1 text written as they are
    std::vector<uint32_t> name;    // a word's spelling, when outside ASCII

    void set_up(bool ascii_only) {
        ascii = ascii_only;
        for (uint32_t c = 0; c < 256; ++c) plain[c] = c >= 32 && c != '"' && c != '\\' && !(ascii && c > 127);
    }

    // ---- strings ----

    void hex_4(uint32_t code) {
        static const char digits[] = "0123456789ABCDEF";
        char t[6] = {'\\', 'u', digits[(code >> 12) & 15], digits[(code >> 8) & 15], digits[(code >> 4) & 15],
                     digits[code & 15]};
        out.ascii(t, 6);
    }
    void escape(uint32_t c) {
        switch (c) {
            case '"': out.ascii("\\\"", 2); break;
            case '\\': out.ascii("\\\\", 2); break;
            case 0x08: out.ascii("\\b", 2); break;
            case 0x0C: out.ascii("\\f", 2); break;
            case '\n': out.ascii("\\n", 2); break;
            case '\r': out.ascii("\\r", 2); break;
            case '\t': out.ascii("\\t", 2); break;
            default:
                if (c <= 0xFFFF) {
                    hex_4(c);
                } else {
                    uint32_t n = c - 0x10000;
                    hex_4(0xD800 + (n >> 10));
                    hex_4(0xDC00 + (n & 1023));
                }
        }
    }
    bool normal(uint32_t c) const {
        if (c < 256) return plain[c];
        return !ascii && (c < 0xD800 || c > 0xDFFF);
    }
    // The characters between the quotation marks: runs written as they
    // are, the others escaped.
    template <typename T>
    void chars(const T* s, size_t n) {
        size_t i = 0;
        while (i < n) {
            size_t start = i;
            uint32_t widest = 0;
            if constexpr (sizeof(T) == 1) {
                while (i < n && plain[s[i]]) ++i;
            } else {
                for (; i < n && normal(s[i]); ++i) widest = s[i] > widest ? s[i] : widest;
            }
            if (i > start)
                out.units(reinterpret_cast<const uint8_t*>(s + start), sizeof(T), i - start, widest);
            if (i < n) escape(s[i++]);
        }
    }
    void text(text::Units u) {
        out.ascii('"');
        if (u.unit == 1) chars(u.at, u.count);
        else if (u.unit == 2) chars(reinterpret_cast<const uint16_t*>(u.at), u.count);
        else chars(reinterpret_cast<const uint32_t*>(u.at), u.count);
        out.ascii('"');
    }

    // ---- numbers ----

    void integer(int32_t i) {
        char t[16];
        auto r = std::to_chars(t, t + sizeof t, i);
        out.ascii(t, static_cast<size_t>(r.ptr - t));
    }
    // As mold writes it; infinities and NaN raise an error, the Zel body's.
    void number(double d) {
        if (!std::isfinite(d)) throw Declined{};
        char t[dtoa::FORM_MAX];
        size_t n = dtoa::form_into(t, d, 0, true);
        out.ascii(t, n);
    }

    // ---- containers ----

    void line(uint32_t levels) {
        out.ascii('\n');
        for (uint32_t i = 0; i < levels; ++i) {
            if (indent_plain) out.ascii(indent.data(), indent.size());
            else for (uint32_t c : indent_cps) out.put(c);
        }
    }
    // Too deep a nesting is refused here, as the Zel functions refuse it:
    // they may run out of stack first (maps nested about 1000 deep).
    void deeper() const {
        if (max_depth <= open.size()) fire(ERR_INTERNAL, "too-deep");
    }
    void enter(uint64_t key) {
        for (uint64_t k : open)
            if (k == key) throw Declined{};
        deeper();
        open.push_back(key);
    }
    void open_members(uint64_t key, char bracket) {
        enter(key);
        out.ascii(bracket);
        if (pretty) line(++level);
    }
    void next_member() {
        out.ascii(',');
        if (pretty) line(level);
    }
    void close_members(char bracket) {
        if (pretty) line(--level);
        out.ascii(bracket);
        open.pop_back();
    }

    void block(const Cell* blk) {
        SeriesBuffer* b = series::buffer_of(blk);
        const Cell* cells = b->head_cell();
        uint32_t from = series::index(blk), count = b->length();
        if (from >= count) {
            deeper();
            out.ascii("[]", 2);
            return;
        }
        open_members(uint64_t{series::node(blk)} << 2, '[');
        for (uint32_t i = from; i < count; ++i) {
            if (i > from) next_member();
            value(cells + i);
        }
        close_members(']');
    }

    void map_value(const Cell* m) {
        SeriesBuffer* b = series::buffer_of(map::pairs(m));
        const Cell* pairs = b->head_cell();
        uint32_t cells = b->length();
        // Keys other than words (kept as set-words) and strings are molded
        // by the Zel body.
        bool any = false;
        for (uint32_t i = 0; i + 1 < cells; i += 2) {
            if (pairs[i + 1].header == 0) continue;
            uint32_t t = cell::type(&pairs[i]);
            if (t != TYPE_SET_WORD && t != TYPE_STRING) throw Declined{};
            any = true;
        }
        if (!any) {
            deeper();
            out.ascii("{}", 2);
            return;
        }
        open_members((uint64_t{map::pairs(m)} << 2) | 1, '{');
        bool first = true;
        for (uint32_t i = 0; i + 1 < cells; i += 2) {
            if (pairs[i + 1].header == 0) continue;
            if (!first) next_member();
            first = false;
            if (cell::type(&pairs[i]) == TYPE_SET_WORD) text(text::spelling_of(&pairs[i], name));
            else text(text::units_of(&pairs[i]));
            if (pretty) out.ascii(": ", 2);
            else out.ascii(':');
            value(&pairs[i + 1]);
        }
        close_members('}');
    }

    // An object's fields in their order, as words-of gives them and
    // select/case reads them.
    void object_value(const Cell* o) {
        uint32_t n = object::size(o);
        if (n == 0) {
            deeper();
            out.ascii("{}", 2);
            return;
        }
        Node ctx = object::context(o);
        open_members((uint64_t{ctx} << 2) | 2, '{');
        for (uint32_t i = 0; i < n; ++i) {
            if (i) next_member();
            const Cell* field = object::value_at(o, i);
            // (An unset field is left to the Zel body.)
            if (cell::type(field) == TYPE_UNSET) throw Declined{};
            text(text::spelling_of(context::word_entries(ctx) + i, name));
            if (pretty) out.ascii(": ", 2);
            else out.ascii(':');
            value(field);
        }
        close_members('}');
    }

    void value(const Cell* v) {
        switch (cell::type(v)) {
            case TYPE_NONE: out.ascii("null", 4); break;
            case TYPE_LOGIC:
                if (v->w1) out.ascii("true", 4);
                else out.ascii("false", 5);
                break;
            case TYPE_INTEGER: integer(cell::get_int(v)); break;
            case TYPE_FLOAT: case TYPE_PERCENT: number(cell::get_float(v)); break;
            case TYPE_STRING: text(text::units_of(v)); break;
            case TYPE_BLOCK: block(v); break;
            case TYPE_MAP: map_value(v); break;
            case TYPE_OBJECT: object_value(v); break;
            default: throw Declined{};
        }
    }
};

}  // namespace

bool encode(const Cell* value, const Cell* indent, bool ascii, uint32_t max_depth, Cell* out) {
    Encoder e;
    e.set_up(ascii);
    e.max_depth = max_depth;
    if (indent) {
        e.pretty = true;
        const SeriesBuffer* b = series::buffer_of(indent);
        for (uint32_t i = string::head_index(indent); i < b->length(); ++i) {
            uint32_t c = string::get_char(b->data() + b->head + size_t{i} * b->unit(), b->unit());
            e.indent_cps.push_back(c);
            e.indent_plain = e.indent_plain && c < 0x80;
            e.indent.push_back(static_cast<char>(c));
        }
    }
    try {
        e.value(value);
    } catch (const Declined&) {
        return false;
    }
    e.out.finish(out);
    return true;
}

}  // namespace zel::json
