// Natives that test or compare numbers: negative?, positive?, sign?,
// zero?, NaN?, max, min and shift.
#include <algorithm>
#include <cmath>
#include "runtime/actions.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/money.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/point.h"
#include "runtime/datatypes/tuple.h"
#include "runtime/natives/natives_list.h"
#include "runtime/natives/natives_support.h"

namespace zel::natives {

namespace {

// Digits are numbered from 1. The sign flag is not looked at, so an amount with all digits zero is
// zero whatever its sign.
bool money_zero(const Cell* m) {
    for (int p = 1; p <= money::DIGITS; ++p)
        if (money::digit(m, p) != 0) return false;
    return true;
}

// -1, 0 or 1 for the numbers the sign tests take (a NaN is 0).
int32_t sign_of(const Cell* v) {
    switch (cell::type(v)) {
        case TYPE_INTEGER: return integer::sign(integer::get(v));
        case TYPE_FLOAT: case TYPE_PERCENT: case TYPE_TIME: {
            double d = cell::get_float(v);
            return (d > 0.0) - (d < 0.0);
        }
        case TYPE_MONEY:
            // Zero is tested before the flag, or a zero amount with the sign flag set would answer
            // -1.
            if (money_zero(v)) return 0;
            return (v->header & money::SIGN_FLAG) ? -1 : 1;
        default: expect_arg(1, v);
    }
}

}  // namespace

void negative_q(const int32_t*) { result_logic(sign_of(arg(0)) < 0); }
void positive_q(const int32_t*) { result_logic(sign_of(arg(0)) > 0); }
void sign_q(const int32_t*) {
    Cell r;
    set_integer(&r, sign_of(arg(0)));
    result(&r);
}

// Takes more types than sign_of: chars, pairs, points and tuples too, a compound being zero when
// all its parts are. The default case raises, so zero is set whenever the end is reached.
void zero_q(const int32_t*) {
    const Cell* v = arg(0);
    bool zero;
    switch (cell::type(v)) {
        case TYPE_MONEY: zero = money_zero(v); break;
        case TYPE_CHAR: case TYPE_INTEGER: zero = v->w2 == 0; break;
        // -0.0 equals 0.0 and so is zero. A NaN is not, though sign_of answers 0 for it.
        case TYPE_FLOAT: case TYPE_PERCENT: case TYPE_TIME: zero = cell::get_float(v) == 0.0; break;
        case TYPE_PAIR: zero = pair::x(v) == 0 && pair::y(v) == 0; break;
        case TYPE_POINT2D: zero = point::coordinate(v, 0) == 0.0f && point::coordinate(v, 1) == 0.0f; break;
        case TYPE_POINT3D:
            zero = point::coordinate(v, 0) == 0.0f && point::coordinate(v, 1) == 0.0f &&
                   point::coordinate(v, 2) == 0.0f;
            break;
        case TYPE_TUPLE: {
            zero = true;
            const uint8_t* b = tuple::bytes_of(v);
            for (uint32_t i = 0; i < tuple::length_of(v); ++i) zero = zero && b[i] == 0;
            break;
        }
        default: expect_arg(1, v);
    }
    result_logic(zero);
}

// Other types, time! included, answer false rather than raise an error.
void nan_q(const int32_t*) {
    const Cell* v = arg(0);
    uint32_t t = cell::type(v);
    result_logic((t == TYPE_FLOAT || t == TYPE_PERCENT) && std::isnan(cell::get_float(v)));
}

namespace {

bool plain_number(uint32_t t) { return t == TYPE_INTEGER || t == TYPE_FLOAT || t == TYPE_PERCENT; }
bool nan_number(const Cell* v) {
    uint32_t t = cell::type(v);
    return (t == TYPE_FLOAT || t == TYPE_PERCENT) && std::isnan(cell::get_float(v));
}
bool compound(uint32_t t) { return t == TYPE_PAIR || t == TYPE_POINT2D || t == TYPE_POINT3D || t == TYPE_TUPLE; }

// On a tie, or when either side is a NaN, the comparison is false and a is kept.
float pick_float(float a, float b, bool max) { return max ? (b > a ? b : a) : (b < a ? b : a); }

// The point form of a pair!, a point or a number (every coordinate alike).
void as_point(const Cell* v, float out[3], bool* three) {
    switch (cell::type(v)) {
        case TYPE_PAIR:
            out[0] = static_cast<float>(pair::x(v));
            out[1] = static_cast<float>(pair::y(v));
            // A pair has no third coordinate and counts as 0 there when the other side is a 3D
            // point.
            out[2] = 0.0f;
            return;
        case TYPE_POINT2D: case TYPE_POINT3D:
            for (int k = 0; k < 3; ++k) out[k] = point::coordinate(v, k);
            *three = *three || cell::type(v) == TYPE_POINT3D;
            return;
        default: {
            double d = cell::type(v) == TYPE_INTEGER ? integer::get(v) : cell::get_float(v);
            out[0] = out[1] = out[2] = static_cast<float>(d);
            return;
        }
    }
}

// The compound kernel of max and min: true when it left the result in
// the first argument.
bool min_max_kernel(bool max) {
    // The result must end up in the first argument, since min_max calls keep() right after. A
    // false answer leaves the choice to the general comparison.
    Cell* a = arg(0);
    Cell* b = arg(1);
    uint32_t ta = cell::type(a), tb = cell::type(b);
    // A NaN beats any plain number, whichever side it is on.
    if (nan_number(a) && plain_number(tb)) return true;
    if (nan_number(b) && plain_number(ta)) {
        *a = *b;
        return true;
    }
    // Puts the compound on the left, so the cases below need only one order and the result has its
    // type: max 5 3x9 goes on as max 3x9 5. A percent! is not swapped.
    if (compound(tb) && (ta == TYPE_INTEGER || ta == TYPE_FLOAT)) {
        std::swap(*a, *b);
        std::swap(ta, tb);
    }
    if (ta == TYPE_PAIR && (tb == TYPE_INTEGER || tb == TYPE_FLOAT)) {
        double d = tb == TYPE_INTEGER ? integer::get(b) : cell::get_float(b);
        // The number is set against each coordinate by itself: with 3x9 and 5, max gives 5x9 and
        // min 3x5. A float is truncated first, so it must be finite and fit, or the cast would be
        // undefined.
        if (tb == TYPE_INTEGER || (std::isfinite(d) && integer::fits(d))) {
            int32_t n = tb == TYPE_INTEGER ? integer::get(b) : static_cast<int32_t>(d);
            int32_t x = pair::x(a), y = pair::y(a);
            if (max ? n > x : n < x) x = n;
            if (max ? n > y : n < y) y = n;
            pair::make_in(a, x, y);
            return true;
        }
        // Out of the integer range: compared as points.
        point2D::make_in(b, static_cast<float>(d), static_cast<float>(d));
        // The new type sends the pair on to the point case below, as b is now a point with the
        // number in both coordinates.
        tb = TYPE_POINT2D;
    }
    if (ta == TYPE_PAIR && tb == TYPE_PAIR) {
        int32_t x = max ? std::max(pair::x(a), pair::x(b)) : std::min(pair::x(a), pair::x(b));
        int32_t y = max ? std::max(pair::y(a), pair::y(b)) : std::min(pair::y(a), pair::y(b));
        pair::make_in(a, x, y);
        return true;
    }
    bool a_point = ta == TYPE_POINT2D || ta == TYPE_POINT3D;
    bool b_point = tb == TYPE_POINT2D || tb == TYPE_POINT3D;
    // Two pairs are already done, so at least one side is a point here. The result is a 3D point
    // if either side is one: max of 1x2 and (0, 5, -3) compares (1, 2, 0) with it and gives (1, 5,
    // 0).
    if ((a_point && (b_point || tb == TYPE_PAIR || tb == TYPE_INTEGER || tb == TYPE_FLOAT)) ||
        (ta == TYPE_PAIR && b_point)) {
        float p[3], q[3];
        bool three = false;
        as_point(a, p, &three);
        as_point(b, q, &three);
        for (int k = 0; k < 3; ++k) p[k] = pick_float(p[k], q[k], max);
        if (three) point3D::make_in(a, p[0], p[1], p[2]);
        else point2D::make_in(a, p[0], p[1]);
        return true;
    }
    if (ta == TYPE_TUPLE && (tb == TYPE_INTEGER || tb == TYPE_FLOAT || tb == TYPE_TUPLE)) {
        uint32_t n = std::min(tuple::length_of(a), tuple::MAX_LENGTH);
        // Tuples of different lengths are not merged byte by byte but compared whole by min_max.
        if (tb == TYPE_TUPLE && tuple::length_of(b) != n) return false;
        // The new bytes are gathered apart because a's own are still being read and make_in then
        // rewrites a.
        uint8_t bytes[tuple::MAX_LENGTH];
        const uint8_t* x = tuple::bytes_of(a);
        int32_t k = tb == TYPE_INTEGER ? integer::get(b) : tb == TYPE_FLOAT ? static_cast<int32_t>(cell::get_float(b)) : 0;
        for (uint32_t i = 0; i < n; ++i) {
            int32_t other = tb == TYPE_TUPLE ? tuple::bytes_of(b)[i] : k;
            int32_t v = max ? std::max<int32_t>(x[i], other) : std::min<int32_t>(x[i], other);
            // A number may lie outside a byte: max of 1.2.3 and 300 gives 255.255.255, min of
            // 1.2.3 and -5 gives 0.0.0.
            bytes[i] = static_cast<uint8_t>(std::clamp(v, 0, 255));
        }
        tuple::make_in(a, bytes, n);
        return true;
    }
    return false;
}

void min_max(bool max) {
    if (min_max_kernel(max)) {
        stack::keep();
        return;
    }
    // The second value replaces the first only when it is strictly greater, or lesser for min, so
    // equal values keep the first.
    bool second = actions::compare(arg(1), arg(0), max ? COMP_GREATER : COMP_LESSER);
    if (second) *arg(0) = *arg(1);
    stack::keep();
}

}  // namespace

void max_(const int32_t*) { min_max(true); }
void min_(const int32_t*) { min_max(false); }

// A negative count becomes 0 and leaves the value as it is. Counts above 31 are answered apart in
// each branch, since C++ does not define a shift by the full width or more.
void shift_(const int32_t* refs) {
    int32_t data = integer::get(arg(0));
    int32_t bits = std::max(integer::get(arg(1)), 0);
    int32_t r;
    if (ref(refs, 0)) {
        r = bits > 31 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(data) << bits);
    } else if (ref(refs, 1)) {
        // The unsigned shift brings in zeros at the top: -8 by 1 gives 2147483644, where the plain
        // shift below keeps the sign and gives -4.
        r = bits > 31 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(data) >> bits);
    } else {
        // Past 31 bits only copies of the sign are left: -1 for a negative value, otherwise 0.
        r = bits > 31 ? (data < 0 ? -1 : 0) : data >> bits;
    }
    set_integer(arg(0), r);
    stack::keep();
}

}  // namespace zel::natives
