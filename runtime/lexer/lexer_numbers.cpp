// Number tokens: integers (float! when too large), floats, percents,
// 1.#NaN and 1.#INF, tuples, pairs, points, times, hex integers and money.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include "runtime/datatypes/money.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/point.h"
#include "runtime/datatypes/time.h"
#include "runtime/datatypes/tuple.h"
#include "runtime/lib/dtoa.h"
#include "runtime/lexer/lexer_internal.h"

namespace zel::lexer {

namespace {

// Turns the bytes of a number token into a cell on the token stack. The loaders share one order:
// read the text, call fail on bad input, and push a cell just when load is set, so a scan without
// loading makes the same checks and a failed token leaves no cell behind. Because fail does not
// return, the code after a check can rely on the values read. read_float serves floats, percents,
// points and times, read_signed serves pairs and hours, and load_integer hands what it cannot hold
// to load_float.
constexpr uint32_t FLOAT_TEXT_LIMIT = 312;

bool is_digit(uint8_t b) { return b >= '0' && b <= '9'; }

// The float syntax machine: classes 0 other, 1 sign, 2 digit, 3 e or E,
// 4 point, 5 ', 6 the end; -1 rejects, 99 accepts.
constexpr int8_t FLOAT_SYNTAX[9][7] = {
    /* 0 start           */ {-1, 0, 1, -1, 4, -1, -1},
    /* 1 integer digits  */ {-1, -1, 1, 6, 5, 2, 99},
    /* 2 after '         */ {-1, -1, 1, -1, -1, -1, 99},
    /* 3 fraction digits */ {-1, -1, 3, 6, -1, 4, 99},
    /* 4 point or '      */ {-1, -1, 3, -1, -1, -1, 99},
    /* 5 digits, point   */ {-1, -1, 3, -1, -1, -1, 99},
    /* 6 after e         */ {-1, 7, 8, -1, -1, -1, -1},
    /* 7 exponent sign   */ {-1, -1, 8, -1, -1, -1, -1},
    /* 8 exponent digits */ {-1, -1, 8, -1, -1, -1, 99},
};

// Gives the column of FLOAT_SYNTAX for a character. Column 6, the end, comes from no character;
// float_syntax_q looks it up itself after the last one.
int float_class(char c) {
    switch (c) {
        case '+': case '-': return 1;
        case 'e': case 'E': return 3;
        case '.': return 4;
        case '\'': return 5;
        default: return c >= '0' && c <= '9' ? 2 : 0;
    }
}

// A float into 32 bits without undefined behaviour: beyond the range it
// becomes an infinity of its sign.
float to_float32(double d) {
    // 1e39 becomes an infinity here. NaN and the infinities are not finite, so they go to the
    // plain cast, which keeps them.
    if (std::isfinite(d) && std::fabs(d) > FLT_MAX) return d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

// 1.#NaN or 1.#INF with an optional sign; false for anything else.
bool read_special(const uint8_t* p, const uint8_t* end, double* out) {
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    // After the sign exactly six bytes must remain, which also keeps the reads of p[3] to p[5]
    // inside the token.
    if (end - p != 6 || std::memcmp(p, "1.#", 3) != 0) return false;
    auto is = [&](const char* word) {
        // Setting bit 20h folds capitals to small letters, so NaN, NAN and nan all match.
        for (int i = 0; i < 3; ++i)
            if ((p[3 + i] | 0x20) != word[i]) return false;
        return true;
    };
    // A sign before NaN is accepted and has no effect.
    if (is("nan")) *out = std::numeric_limits<double>::quiet_NaN();
    else if (is("inf")) *out = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    else return false;
    return true;
}

// An integer with an optional sign and ' separators; false on an empty or
// doubled separator, another byte, or an overflow (-2147483648 fits).
bool read_signed(const uint8_t* p, const uint8_t* end, int32_t* out) {
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    int64_t value = 0;
    bool digits = false, quote = false;
    // The magnitude is built without its sign, so a negative number may reach 2147483648, one more
    // than a positive one.
    const int64_t limit = negative ? int64_t{1} << 31 : INT32_MAX;
    for (; p < end; ++p) {
        if (*p == '\'') {
            // A separator needs a digit right before it, which rules out a leading or doubled one;
            // 1'000 reads as 1000.
            if (quote || !digits) return false;
            quote = true;
            continue;
        }
        if (!is_digit(*p)) return false;
        value = value * 10 + (*p - '0');
        // Tested after each digit, so the 64-bit value stops growing long before it could
        // overflow.
        if (value > limit) return false;
        digits = true;
        quote = false;
    }
    if (!digits) return false;
    *out = static_cast<int32_t>(negative ? -value : value);
    return true;
}

// The type is set after the float value, so a percent has the same contents as a float under
// another type.
void push_float(State& s, uint32_t type, double d) {
    Cell* c = push_cell(s);
    set_float(c, d);
    cell::set_type(c, type);
}

}  // namespace

bool float_syntax_q(const char* text, uint32_t n) {
    if (n > FLOAT_TEXT_LIMIT) return false;
    int state = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // 1.5e3 goes through states 1, 5, 3, 6 and 8, and 8 accepts the end. 1.e5 stops in state
        // 5, where an e is rejected.
        state = FLOAT_SYNTAX[state][float_class(text[i])];
        if (state < 0) return false;
    }
    return FLOAT_SYNTAX[state][6] == 99;
}

bool read_float(const uint8_t* start, const uint8_t* end, int extra_exponent, double* out) {
    uint32_t n = static_cast<uint32_t>(end - start);
    const char* text = reinterpret_cast<const char*>(start);
    if (!float_syntax_q(text, n)) return false;
    // Large enough without another check: float_syntax_q has refused texts longer than the limit,
    // and dropping separators can just shorten them.
    char digits[FLOAT_TEXT_LIMIT];
    uint32_t k = 0;
    for (uint32_t i = 0; i < n; ++i)
        if (text[i] != '\'') digits[k++] = text[i];
    size_t left = 0;
    double d = dtoa::strtod(digits, digits + k, extra_exponent, &left);
    // Bytes left unconverted also fail. *out is not written on failure, so callers must test the
    // result before using it.
    if (left != 0 || std::isinf(d)) return false;  // an overflow is no number
    *out = d;
    return true;
}

bool read_digits(const uint8_t* p, const uint8_t* end, int64_t limit, int64_t* out) {
    // An empty run is no number; load_time relies on this to refuse missing minutes.
    if (p >= end) return false;
    int64_t value = 0;
    for (; p < end; ++p) {
        if (!is_digit(*p)) return false;
        value = value * 10 + (*p - '0');
        // Checked before the next multiplication, so limit must leave room for one more digit in
        // 64 bits.
        if (value > limit) return false;
    }
    *out = value;
    return true;
}

// Relies on the token holding just an optional sign, digits and separators: the loops subtract '0'
// without testing the byte.
void load_integer(State& s, const uint8_t* start, const uint8_t* end, uint32_t flags, bool load) {
    const uint8_t* p = start;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t value = 0;
    uint32_t digits = 0;
    if (end - p == 1) {
        value = *p - '0';
        digits = 1;
    } else if (flags & F_QUOTE) {
        for (const uint8_t* q = p; q < end; ++q) {
            if (*q == '\'') {
                if (q + 1 < end && q[1] == '\'') fail(s, start, end, TYPE_INTEGER);
                continue;
            }
            // Digits past the tenth are counted but not added, which keeps value within 64 bits;
            // the count alone then sends the token to load_float.
            if (++digits <= 10) value = value * 10 + (*q - '0');
        }
    } else {
        digits = static_cast<uint32_t>(end - p);
        // The lowest integer is handled apart, since its magnitude is above INT32_MAX and would
        // otherwise be taken for a float.
        if (digits == 10 && negative && std::memcmp(p, "2147483648", 10) == 0) {
            if (load) set_integer(push_cell(s), INT32_MIN);
            return;
        }
        if (digits <= 10)
            for (const uint8_t* q = p; q < end; ++q) value = value * 10 + (*q - '0');
    }
    // Ten digits can still be too many: 2147483648 passes the count but not the value test.
    if (digits > 10 || value > INT32_MAX) {
        load_float(s, start, end, flags, load);  // too large for 32 bits
        return;
    }
    if (load) set_integer(push_cell(s), static_cast<int32_t>(negative ? -value : value));
}

void load_float(State& s, const uint8_t* start, const uint8_t* end, uint32_t, bool load) {
    double d;
    if (!read_float(start, end, 0, &d)) fail(s, start, end, TYPE_FLOAT);
    if (load) push_float(s, TYPE_FLOAT, d);
}

void load_percent(State& s, const uint8_t* start, const uint8_t* end, uint32_t, bool load) {
    double d;
    // end stands at the % sign, which is not part of the number; end + 1 takes it into the
    // reported range.
    if (!read_float(start, end, -2, &d)) fail(s, start, end + 1, TYPE_PERCENT);
    if (load) push_float(s, TYPE_PERCENT, d);
}

void load_special_float(State& s, const uint8_t* start, const uint8_t* end, uint32_t, bool load) {
    double d;
    if (!read_special(start, end, &d)) fail(s, start, end, TYPE_FLOAT);
    if (load) push_float(s, TYPE_FLOAT, d);
}

void load_tuple(State& s, const uint8_t* start, const uint8_t* end, uint32_t, bool load) {
    uint8_t bytes[tuple::MAX_LENGTH];
    uint32_t count = 0;
    int32_t number = -1;  // -1: no digit since the last point
    // The loop makes one extra turn at end to store the last number; the p < end test keeps that
    // turn from reading the byte there.
    for (const uint8_t* p = start; p <= end; ++p) {
        if (p < end && is_digit(*p)) {
            number = (number < 0 ? 0 : number * 10) + (*p - '0');
            // Tested at each digit, so a long run of digits fails before number can overflow.
            if (number > 255) fail(s, start, end, TYPE_TUPLE);
            continue;
        }
        // a point, or the end: a number must stand before it
        if (number < 0 || count == tuple::MAX_LENGTH) fail(s, start, end, TYPE_TUPLE);
        // 1.20.3 stores 1, 20 and 3. Resetting number to -1 is what makes a doubled or trailing
        // point fail on the next turn.
        bytes[count++] = static_cast<uint8_t>(number);
        number = -1;
    }
    if (load) tuple::make_in(push_cell(s), bytes, count);
}

void load_pair(State& s, const uint8_t* start, const uint8_t* end, uint32_t, bool load) {
    const uint8_t* x = start;
    while (x < end && *x != 'x' && *x != 'X') ++x;
    int32_t a, b;
    // Testing x against end before the second read ensures that x + 1 is still within the token.
    // Both halves take their own sign, so -3x4 gives -3 and 4.
    if (std::memchr(start, '.', static_cast<size_t>(end - start)) || x == end || !read_signed(start, x, &a) ||
        !read_signed(x + 1, end, &b))
        fail(s, start, end, TYPE_PAIR);
    if (load) pair::make_in(push_cell(s), a, b);
}

// start and end enclose the text between the parentheses, so errors are reported from start - 1 to
// end + 1 to take them in.
void load_point(State& s, const uint8_t* start, const uint8_t* end, uint32_t, bool load) {
    auto blank = [](uint8_t b) { return b == ' ' || b == '\t'; };
    float coords[3];
    uint32_t n = 0;
    const uint8_t* p = start;
    for (;;) {
        while (p < end && blank(*p)) ++p;
        const uint8_t* q = p;
        while (q < end && *q != ',' && !blank(*q)) ++q;
        // Reached with nothing between two commas, after a trailing comma, or in an empty literal.
        if (q == p) fail(s, start - 1, end + 1, TYPE_POINT2D);  // an empty coordinate
        double d;
        // A # can occur just in 1.#NaN and 1.#INF, so it decides which reader gets the coordinate.
        bool ok = std::memchr(p, '#', static_cast<size_t>(q - p)) ? read_special(p, q, &d) : read_float(p, q, 0, &d);
        if (!ok) fail(s, start - 1, end + 1, TYPE_FLOAT);
        // Must come before the store below, as coords has room for three.
        if (n == 3) fail(s, start - 1, end + 1, TYPE_POINT3D);
        coords[n++] = to_float32(d);
        p = q;
        while (p < end && blank(*p)) ++p;
        if (p == end) break;
        // Two coordinates separated by blanks alone end here: a comma is required between them.
        if (*p != ',') fail(s, start - 1, end + 1, n < 3 ? TYPE_POINT2D : TYPE_POINT3D);
        ++p;
    }
    if (n < 2) fail(s, start - 1, end + 1, TYPE_POINT2D);
    if (!load) return;
    // Puts back the line feeds counted before the (, so that those inside or around the
    // coordinates do not stand for the token's own.
    s.nlines = s.point_lines;
    Cell* c = push_cell(s);
    if (n == 2) point2D::make_in(c, coords[0], coords[1]);
    else point3D::make_in(c, coords[0], coords[1], coords[2]);
}

void load_time(State& s, const uint8_t* start, const uint8_t* end, uint32_t, bool load) {
    const uint8_t* colon = static_cast<const uint8_t*>(std::memchr(start, ':', static_cast<size_t>(end - start)));
    int32_t hours;
    if (!colon || !read_signed(start, colon, &hours)) fail(s, start, end, TYPE_TIME);
    // The sign is taken from the text because -0:30 has hours of 0, which cannot carry it; the
    // result is -1800 seconds.
    bool negative = *start == '-' || hours < 0;
    double h = std::fabs(static_cast<double>(hours));
    const uint8_t* m = colon + 1;
    const uint8_t* q = m;
    while (q < end && is_digit(*q)) ++q;
    int64_t minutes = 0;
    double seconds = 0;
    // The digits after the first colon are read as minutes for now; a fraction right after them
    // shows they were seconds.
    if (!read_digits(m, q, INT32_MAX, &minutes)) fail(s, start, end, TYPE_TIME);
    if (q < end) {
        if (*q == ':') {
            // h:m:s.fraction; nothing may follow but the seconds
            if (q + 1 == end || !read_float(q + 1, end, 0, &seconds)) fail(s, start, end, TYPE_TIME);
        } else if (*q == '.' || *q == ',') {
            // m:s.fraction
            if (!read_float(m, end, 0, &seconds)) fail(s, start, end, TYPE_TIME);
            // With a fraction and no second colon, the first number was minutes, not hours: 1:30.5
            // becomes 0 hours, 1 minute and 30.5 seconds, or 90.5.
            minutes = static_cast<int64_t>(h);
            h = 0;
        } else {
            fail(s, start, end, TYPE_TIME);
        }
        // read_float accepts a sign, so a text such as 1:02:-3 has to be refused here.
        if (seconds < 0) fail(s, start, end, TYPE_TIME);
    }
    // 1:02:03.5 gives 3600 + 120 + 3.5 = 3723.5 seconds. The sign is applied to the whole sum, not
    // to the hours alone.
    double value = h * 3600.0 + static_cast<double>(minutes) * 60.0 + seconds;
    if (load) time::make_in(negative ? -value : value, push_cell(s));
}

void load_hex(State& s, const uint8_t* start, const uint8_t* end, uint32_t, bool load) {
    const uint8_t* last = end - 1;  // the h
    ptrdiff_t n = last - start;
    // A single character that is no digit, as in Ah, is reported as a bad word rather than a bad
    // integer.
    if (n == 1 && !is_digit(*start)) fail(s, start, end, TYPE_WORD);
    if (n < 2 || n > 8) fail(s, start, end, TYPE_INTEGER);
    uint32_t value = 0;
    for (const uint8_t* p = start; p < last; ++p) {
        uint8_t v = HEX_VALUES[*p];
        // Small letters are refused although the table may know them: hex digits must be capitals.
        if (v == 0xFF || (*p >= 'a' && *p <= 'f')) fail(s, start, end, TYPE_INTEGER);
        value = value << 4 | v;
    }
    // Eight digits fill all 32 bits, so the top bit becomes the sign: 1Fh is 31 and FFFFFFFFh is
    // -1.
    if (load) set_integer(push_cell(s), static_cast<int32_t>(value));
}

void load_money(State& s, const uint8_t* start, const uint8_t* end, uint32_t, bool load) {
    const uint8_t* p = start;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    const uint8_t* dollar = static_cast<const uint8_t*>(std::memchr(p, '$', static_cast<size_t>(end - p)));
    // Before the $ stands either nothing or a code of three bytes, as in -USD$1'234.50.
    if (!dollar || (dollar - p != 0 && dollar - p != 3)) fail(s, start, end, TYPE_MONEY);
    const uint8_t* digits = dollar + 1;
    // The first byte must not be a separator, so the looks back at q[-1] below stay within the
    // amount.
    if (digits == end || *digits == '.' || *digits == ',' || *digits == '\'') fail(s, start, end, TYPE_MONEY);
    const uint8_t* point = nullptr;
    uint32_t int_digits = 0, frac_digits = 0;
    bool leading = true;
    for (const uint8_t* q = digits; q < end; ++q) {
        uint8_t b = *q;
        if (b == '.' || b == ',') {
            // One point at most, not right after a separator and not last.
            if (point || q[-1] == '\'' || q + 1 == end) fail(s, start, end, TYPE_MONEY);
            point = q;
        } else if (b == '\'') {
            // Separators belong to the integer part alone, so one after the point fails.
            if (point || q[-1] == '\'' || q + 1 == end) fail(s, start, end, TYPE_MONEY);
        } else if (is_digit(b)) {
            if (point) {
                ++frac_digits;
            } else if (!(leading && b == '0')) {
                leading = false;
                ++int_digits;
            }
        } else {
            fail(s, start, end, TYPE_MONEY);
        }
    }
    if (int_digits > 17 || frac_digits > 5) fail(s, start, end, TYPE_MONEY);
    Cell value;
    const char* code = dollar - p == 3 ? reinterpret_cast<const char*>(p) : nullptr;
    // Built in a local cell even when load is off, so that an amount or code make_at refuses is
    // also an error in a scan that makes no values. point is null when there is no fraction.
    if (!money::make_at(&value, negative, code, reinterpret_cast<const char*>(digits),
                        reinterpret_cast<const char*>(point), reinterpret_cast<const char*>(end)))
        fail(s, start, end, TYPE_MONEY);
    if (load) *push_cell(s) = value;
}

}  // namespace zel::lexer
