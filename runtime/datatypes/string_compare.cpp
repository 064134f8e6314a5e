// Comparing and matching texts code point by code point (each side in its
// own unit), with or without case, and the small number-to-text helpers.
#include <algorithm>
#include "runtime/datatypes/char.h"
#include "runtime/actions.h"
#include "runtime/datatypes/bitset.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/string_support.h"
#include "runtime/lib/dtoa.h"
#include "runtime/errors.h"

namespace zel::string {

namespace {

// An internal cell type that views part of a text: word 3, when not
// negative, is its own length.
constexpr uint32_t TYPE_TEXT_VIEW = 56;

// Byte address of the head code point (clamped) of a text value.
const uint8_t* head_address(const Cell* str, uint32_t* unit) {
    SeriesBuffer* buf = series::buffer_of(str);
    *unit = unit_of(buf);
    // The index is widened to 64 bits before it is multiplied by the unit, so a large index cannot
    // wrap. The address points into the buffer itself and is only good while that buffer stays
    // where it is.
    return buf->head_ptr() + uint64_t{head_index(str)} * *unit;
}

}  // namespace

// Gives 0 for equal, otherwise a sign. With `match`, b is a pattern tested against the start of a,
// so what follows it in a is ignored; without it the whole lengths count. Under COMP_SAME and the
// equality ops a nonzero result means only "different", not an order.
int32_t compare_text(const Cell* a, const Cell* b, int32_t op, bool match) {
    // Symbols compare through their names.
    Cell name_a, name_b;
    a = support::as_text(a, &name_a);
    b = support::as_text(b, &name_b);
    bool shared = a->w2 == b->w2 && head_index(a) == head_index(b);
    if (op == COMP_SAME) return shared ? 0 : -1;
    bool equality = op == COMP_EQUAL || op == COMP_NOT_EQUAL || op == COMP_STRICT_EQUAL || op == COMP_FIND;
    if (equality && shared) return 0;
    uint32_t len_a = static_cast<uint32_t>(rs_length_q(a));
    uint32_t len_b = static_cast<uint32_t>(rs_length_q(b));
    // Only b may be a view, so its shorter length caps the pattern alone; a is measured in full.
    if (cell::type(b) == TYPE_TEXT_VIEW && static_cast<int32_t>(b->w3) >= 0) len_b = std::min(len_b, b->w3);
    uint32_t n;
    if (match) {
        // An empty pattern matches at once, except under COMP_FIND, where it counts as not found.
        if (len_b == 0) return op == COMP_FIND ? 1 : 0;
        if (len_b > len_a) return 1;
        n = len_b;
    } else {
        if (len_a != len_b) {
            if (equality || len_b == 0) return 1;
        }
        n = std::min(len_a, len_b);
        if (n == 0) return len_a == len_b ? 0 : (len_a < len_b ? -1 : 1);
    }
    bool fold_case = op != COMP_STRICT_EQUAL && op != COMP_CASE_SORT;
    uint32_t ua, ub;
    const uint8_t* pa = head_address(a, &ua);
    const uint8_t* pb = head_address(b, &ub);
    // Declared outside the loop because the last pair read decides the result after it.
    uint32_t ca = 0, cb = 0;
    for (uint32_t i = 0; i < n; ++i) {
        ca = get_char(pa + uint64_t{i} * ua, ua);
        cb = get_char(pb + uint64_t{i} * ub, ub);
        if (fold_case) {
            ca = fold(ca);
            cb = fold(cb);
        }
        if (ca != cb) break;
    }
    // The first n code points agreed, so the shorter text sorts first: "ab" against "abc" gives
    // -1.
    if (ca == cb && !match) return len_a == len_b ? 0 : (len_a < len_b ? -1 : 1);
    return ca < cb ? -1 : (ca > cb ? 1 : 0);
}

bool head_in_bitset(const Cell* str, const Cell* bitset) {
    if (rs_length_q(str) <= 0) return false;
    return bitset::test_bit(bitset, get_char_at(str, head_index(str)));
}

bool match_tag(const Cell* str, const Cell* tag) {
    uint32_t len = static_cast<uint32_t>(rs_length_q(str));
    uint32_t tag_len = static_cast<uint32_t>(rs_length_q(tag));
    // The tag's own text has no brackets, hence the 2: for tag `b`, "<b>" needs three code points,
    // with '>' at head + 2. This test also keeps both reads below inside the text.
    if (len < tag_len + 2) return false;
    uint32_t head = head_index(str);
    return get_char_at(str, head) == '<' && get_char_at(str, head + tag_len + 1) == '>';
}

bool match_head(const Cell* str, const Cell* pattern, int32_t op) {
    uint32_t type = cell::type(pattern);
    if (type == TYPE_CHAR) {
        if (rs_length_q(str) <= 0) return false;
        uint32_t c = get_char_at(str, head_index(str));
        uint32_t p = char_::code_point(pattern);
        if (op != COMP_STRICT_EQUAL) {
            c = fold(c);
            p = fold(p);
        }
        return c == p;
    }
    if (type == TYPE_TAG) {
        if (!match_tag(str, pattern)) return false;
        // A copy is moved past the '<', so the caller's position stays put.
        Cell inner = *str;
        inner.w1 = head_index(str) + 1;
        return compare_text(&inner, pattern, op, true) == 0;
    }
    if (is_family(type)) return compare_text(str, pattern, op, true) == 0;
    return false;
}

// Digits are written from the right until only sign fill remains: 26 writes A, then 1, giving "1A"
// short and "0000001A" in full. The buffer is static, so a later call can overwrite an earlier
// result.
const char* to_hex(int32_t value, bool short_form) {
    static char hex[9] = "00000000";
    static const char digits[] = "0123456789ABCDEF";
    int32_t fill = value < 0 ? -1 : 0;
    int pos = 8;
    while (value != fill && pos > 0) {
        hex[--pos] = digits[value & 15];
        value >>= 4;  // arithmetic: C++20 defines the shift of a negative value
    }
    if (short_form) {
        if (pos == 8) return fill ? "FF" : "00";
        return hex + pos;
    }
    while (pos > 0) hex[--pos] = fill ? 'F' : '0';
    return hex;
}

// Always two digits, so 10 gives "0A"; the next call overwrites them.
const char* byte_to_hex(uint8_t byte) {
    static char text[3];
    static const char digits[] = "0123456789ABCDEF";
    text[0] = digits[byte >> 4];
    text[1] = digits[byte & 15];
    text[2] = 0;
    return text;
}

double to_float(const uint8_t* p, uint32_t n) {
    const char* s = reinterpret_cast<const char*>(p);
    return dtoa::strtod(s, s + n, 0, nullptr);
}

}  // namespace zel::string
