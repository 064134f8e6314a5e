// A recursive descent over the text's units where they lie (looked up
// again after a key maker ran code, which may move the string). Values
// wait on a rooted block of their own until their container closes, as the
// lexer's do on its token stack; a container is made once, at its end.
//
// Where the grammar's mark moves (see boot/zel/08a-json.zel): after every
// line feed in white space, after each whole value, after a member name's
// colon, and back to the start of a container too deep or of a number the
// float range cannot hold. The grammar's alternatives that fail and are
// tried again pass over the same white space, so reading each thing once
// leaves mark where the grammar leaves it.
#include "runtime/text/json_decode.h"
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/map.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "runtime/errors.h"
#include "runtime/lexer/lexer_internal.h"
#include "runtime/memory/collector.h"
#include "runtime/text/json_unescape.h"
#include "runtime/text/unicode.h"

namespace zel::json {

namespace {

bool is_digit(uint32_t c) { return c >= '0' && c <= '9'; }

// Over a text of units of type T, read in place: its buffer is looked up
// again after a key maker ran.
template <typename T>
struct Decoder {
    collector::RootedCell input;
    const T* s = nullptr;
    uint32_t n = 0, p = 0, mark = 0, max_depth = 0;
    bool too_deep = false;
    collector::RootedCell work;  // values waiting for their container
    collector::RootedCell keys;  // the key made of each distinct name
    std::unordered_map<std::u32string, uint32_t> key_at;
    std::vector<uint32_t> decoded;  // an escaped string's characters
    std::u32string name_text;       // a member name's
    KeyMaker key;
    void* state;

    uint32_t at(uint32_t i) const { return i < n ? s[i] : 0xFFFFFFFFu; }
    void find_text() {
        const SeriesBuffer* b = series::buffer_of(series::node(input.get()));
        s = reinterpret_cast<const T*>(b->data() + b->head) + string::head_index(input.get());
    }

    Cell* push() { return series::alloc_tail_cell(series::node(work.get())); }
    uint32_t waiting() {
        const SeriesBuffer* b = series::buffer_of(series::node(work.get()));
        return (b->tail - b->head) / sizeof(Cell);
    }
    // The cells from `from` on, made into a series of the type, in their place.
    void close(uint32_t from, uint32_t type) {
        uint32_t count = waiting() - from;
        Node node = series::alloc_cells(count ? count : 1);
        SeriesBuffer* nb = series::buffer_of(node);
        SeriesBuffer* b = series::buffer_of(series::node(work.get()));
        if (count) std::memcpy(nb->head_cell(), b->head_cell() + from, size_t{count} * sizeof(Cell));
        nb->tail = nb->head + count * static_cast<uint32_t>(sizeof(Cell));
        Cell made;
        set_series(&made, TYPE_BLOCK, node);
        if (type == TYPE_MAP) map::make_at(&made, &made, count / 2);
        b = series::buffer_of(series::node(work.get()));
        b->tail = b->head + from * static_cast<uint32_t>(sizeof(Cell));
        *push() = made;
    }

    void ws() {
        while (p < n) {
            uint32_t c = s[p];
            if (c == '\n') mark = p + 1;
            else if (c != ' ' && c != '\t' && c != '\r') return;
            ++p;
        }
    }

    bool literal(const char* text, void (*make)(Cell*)) {
        uint32_t len = static_cast<uint32_t>(std::strlen(text));
        if (p + len > n) return false;
        for (uint32_t i = 0; i < len; ++i)
            if (s[p + i] != static_cast<uint8_t>(text[i])) return false;
        make(push());
        p += len;
        return true;
    }

    // The string's characters between p (just past the opening quote) and
    // its closing quote, escapes resolved, pushed; p past the quote.
    bool string_value() {
        uint32_t start = p, max_cp = 0;
        bool escaped = false;
        for (;;) {
            if (p >= n) return false;
            uint32_t c = s[p];
            if (c == '"') break;
            if (c < 32) return false;
            if (c == '\\') {
                uint32_t e = at(p + 1);
                if (e == 'u') {
                    if (hex_4([this](uint32_t i) { return static_cast<uint32_t>(s[i]); }, p + 2, n) < 0) return false;
                    p += 6;
                } else if (e == '"' || e == 't' || e == '\\' || e == '/' || e == 'n' || e == 'r' || e == 'b' ||
                           e == 'f') {
                    p += 2;
                } else {
                    return false;
                }
                escaped = true;
                continue;
            }
            if (c > max_cp) max_cp = c;
            ++p;
        }
        uint32_t end = p++;
        if (escaped) {
            if (!unescape_into(start, end, decoded, max_cp)) refuse(start, end);
            make_string(decoded.data(), static_cast<uint32_t>(decoded.size()), max_cp);
        } else {
            make_string(s + start, end - start, max_cp);
        }
        return true;
    }

    template <typename C>
    void make_string(const C* chars, uint32_t count, uint32_t max_cp) {
        uint32_t unit = string::append_unit(max_cp);
        Cell made;
        string::make_in(&made, count, unit);
        SeriesBuffer* b = series::buffer_of(series::node(&made));
        uint8_t* d = b->head_ptr();
        if (unit == 1) for (uint32_t i = 0; i < count; ++i) d[i] = static_cast<uint8_t>(chars[i]);
        else for (uint32_t i = 0; i < count; ++i) unicode::put_char(d + size_t{i} * unit, unit, chars[i]);
        b->tail = b->head + count * unit;
        *push() = made;
    }

    // The escapes of [from, to) resolved; false on a lone surrogate.
    bool unescape_into(uint32_t from, uint32_t to, std::vector<uint32_t>& out, uint32_t& max_cp) {
        out.clear();
        auto char_at = [this](uint32_t i) { return static_cast<uint32_t>(s[i]); };
        for (uint32_t i = from; i < to;) {
            uint32_t c = s[i++];
            if (c == '\\') {
                int32_t v = escaped_char(char_at, i, to);
                if (v < 0) return false;
                c = static_cast<uint32_t>(v);
            }
            if (c > max_cp) max_cp = c;
            out.push_back(c);
        }
        return true;
    }

    // A string the grammar's unescape refuses: that routine raises its
    // error, with the string as it leaves it.
    [[noreturn]] void refuse(uint32_t from, uint32_t to) {
        Cell text;
        string::make_in(&text, to - from, 4);
        SeriesBuffer* b = series::buffer_of(series::node(&text));
        for (uint32_t i = from; i < to; ++i) unicode::put_char(b->head_ptr() + size_t{i - from} * 4, 4, s[i]);
        b->tail = b->head + (to - from) * 4;
        collector::Root keep(&text);
        unescape(&text);
        fire(ERR_SCRIPT, "invalid-data", &text);  // not reached: unescape refuses it
    }

    // A number as the lexer reads its text: an integer! when it fits in
    // 32 bits, else a float!; a float zero keeps a minus sign.
    bool number() {
        uint32_t start = p, q = p;
        if (at(q) == '-') ++q;
        if (at(q) == '0') ++q;
        else if (at(q) >= '1' && at(q) <= '9') while (is_digit(at(q))) ++q;
        else return false;
        bool whole = true;
        if (at(q) == '.' && is_digit(at(q + 1))) {
            q += 2;
            while (is_digit(at(q))) ++q;
            whole = false;
        }
        if (at(q) == 'e' || at(q) == 'E') {
            uint32_t r = q + 1;
            if (at(r) == '+' || at(r) == '-') ++r;
            if (is_digit(at(r))) {
                while (is_digit(at(r))) ++r;
                q = r;
                whole = false;
            }
        }
        bool negative = s[start] == '-';
        uint32_t digits = q - start - (negative ? 1 : 0);
        if (whole && digits <= 10) {
            int64_t v = 0;
            for (uint32_t i = q - digits; i < q; ++i) v = v * 10 + (s[i] - '0');
            if (negative) v = -v;
            if (v >= INT32_MIN && v <= INT32_MAX) {
                set_integer(push(), static_cast<int32_t>(v));
                p = q;
                return true;
            }
        }
        // (The lexer refuses a float text longer than 312 characters.)
        uint8_t text[400];
        uint32_t len = q - start;
        for (uint32_t i = 0; i < len && i < sizeof text; ++i) text[i] = static_cast<uint8_t>(s[start + i]);
        double d;
        if (len > sizeof text || !lexer::read_float(text, text + len, 0, &d)) {
            mark = start;
            return false;
        }
        if (d == 0 && negative) d = -1 * d;  // as the grammar turns it
        set_float(push(), d);
        p = q;
        return true;
    }

    // Past the opening bracket's check of depth; `level` counts the
    // containers around this one.
    bool deeper(uint32_t level) {
        if (level < max_depth) return true;
        too_deep = true;
        mark = p;
        return false;
    }

    // The member name's key pushed: made by `key` the first time a name
    // is met, the word again (a string name is a new string) afterwards.
    void member_key() {
        Cell* top = series::buffer_of(series::node(work.get()))->tail_cell() - 1;
        std::u32string& name = name_text;
        {
            uint32_t len = static_cast<uint32_t>(string::rs_length_q(top));
            uint32_t head = string::head_index(top);
            name.resize(len);
            for (uint32_t i = 0; i < len; ++i) name[i] = string::get_char_at(top, head + i);
        }
        auto found = key_at.find(name);
        if (found != key_at.end()) {
            Cell known = series::buffer_of(series::node(keys.get()))->head_cell()[found->second];
            if (cell::type(&known) != TYPE_NONE) *top = known;
            return;
        }
        Cell made = *top;
        key(&made, state);  // may run code: the name is on the work stack
        find_text();
        top = series::buffer_of(series::node(work.get()))->tail_cell() - 1;
        *top = made;
        Cell remembered = made;
        if (cell::type(&made) == TYPE_STRING) set_none(&remembered);
        const SeriesBuffer* kb = series::buffer_of(series::node(keys.get()));
        key_at.emplace(name, (kb->tail - kb->head) / sizeof(Cell));
        *series::alloc_tail_cell(series::node(keys.get())) = remembered;
    }

    bool name() {
        if (at(p) != '"') return false;
        ++p;
        if (!string_value()) return false;
        ws();
        if (at(p) != ':') return false;
        mark = ++p;
        ws();
        member_key();
        return true;
    }

    bool container(uint32_t level, uint32_t close_char, uint32_t type) {
        if (!deeper(level)) return false;
        ++p;
        ws();
        uint32_t from = waiting();
        if (at(p) == close_char) {
            ++p;
            close(from, type);
            return true;
        }
        bool members = type == TYPE_MAP;
        for (;;) {
            if (members && !name()) return false;
            if (!value(level + 1)) return false;
            if (at(p) != ',') break;
            ++p;
            ws();
        }
        if (at(p) != close_char) return false;
        ++p;
        close(from, type);
        return true;
    }

    // A value and the white space after it.
    bool value(uint32_t level) {
        bool ok;
        switch (at(p)) {
            case 't': ok = literal("true", [](Cell* c) { set_logic(c, true); }); break;
            case 'f': ok = literal("false", [](Cell* c) { set_logic(c, false); }); break;
            case 'n': ok = literal("null", [](Cell* c) { set_none(c); }); break;
            case '"': ++p; ok = string_value(); break;
            case '{': ok = container(level, '}', TYPE_MAP); break;
            case '[': ok = container(level, ']', TYPE_BLOCK); break;
            default: ok = number();
        }
        if (!ok) return false;
        mark = p;
        ws();
        return true;
    }
};

}  // namespace

namespace {

template <typename T>
Decoded decode_in(const Cell* input, uint32_t max_depth, Cell* out, KeyMaker key, void* state) {
    Decoder<T> d;
    *d.input.get() = *input;
    d.n = static_cast<uint32_t>(string::rs_length_q(input));
    d.find_text();
    d.max_depth = max_depth;
    d.key = key;
    d.state = state;
    block::make_at(d.work.get(), 64);
    block::make_at(d.keys.get(), 16);
    d.ws();
    if (!d.value(0) || d.p != d.n) return {false, d.too_deep, d.mark};
    *block::alloc_tail(out) = series::buffer_of(series::node(d.work.get()))->head_cell()[0];
    return {true, false, 0};
}

}  // namespace

Decoded decode(const Cell* input, uint32_t max_depth, Cell* out, KeyMaker key, void* state) {
    switch (series::buffer_of(series::node(input))->unit()) {
        case 1: return decode_in<uint8_t>(input, max_depth, out, key, state);
        case 2: return decode_in<uint16_t>(input, max_depth, out, key, state);
        default: return decode_in<uint32_t>(input, max_depth, out, key, state);
    }
}

}  // namespace zel::json
