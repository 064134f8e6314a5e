// money! arithmetic: the kernels on exact amounts, the dispatcher that
// brings integers, floats and percents to money beside a money!, and round
// with its refinements.
#include <cstdlib>
#include "runtime/actions.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/money.h"
#include "runtime/datatypes/number_common.h"
#include "runtime/errors.h"
#include "runtime/stack.h"

namespace zel::money {

namespace {

Amount fit(Amount a) {
    if (a >= LIMIT || a <= -LIMIT) number::fire_type_limit(TYPE_MONEY);
    return a;
}

// A non-zero exact result below the smallest unit does not fit either.
Amount fit_nonzero(Amount a) {
    if (a == 0) number::fire_type_limit(TYPE_MONEY);
    return fit(a);
}

// Truncates toward zero; in 64 bits when the amount fits, where dividing
// by a constant is a multiply.
Amount per_unit(Amount a) {
    if (a >= INT64_MIN && a <= INT64_MAX) return static_cast<int64_t>(a) / static_cast<int64_t>(UNIT);
    return a / UNIT;
}

// The operand as an amount: integer! exactly, float! and percent! through
// their shortest text with the decimals beyond five cut.
Amount operand(const Cell* v) {
    Cell m;
    switch (cell::type(v)) {
        case TYPE_MONEY: return amount(v);
        case TYPE_INTEGER: return Amount{integer::get(v)} * UNIT;
        case TYPE_FLOAT: case TYPE_PERCENT: return amount(from_float(&m, float_::get(v), false));
        default: number::fire_invalid_type(v);
    }
}

}  // namespace

Amount add_amounts(Amount a, Amount b) { return fit(a + b); }

Amount multiply_amounts(Amount a, Amount b) {
    if (a == 0 || b == 0) return 0;
    // On magnitudes: operands below 2^63 cannot overflow 128 bits; larger
    // ones (rare) are checked by a division.
    using Magnitude = unsigned __int128;
    Magnitude x = a < 0 ? -static_cast<Magnitude>(a) : static_cast<Magnitude>(a);
    Magnitude y = b < 0 ? -static_cast<Magnitude>(b) : static_cast<Magnitude>(b);
    if (((x | y) >> 63) != 0 && y > ~Magnitude{0} / x) number::fire_type_limit(TYPE_MONEY);
    Magnitude p = x * y;
    if (p >= static_cast<Magnitude>(LIMIT) * UNIT) number::fire_type_limit(TYPE_MONEY);
    Amount product = static_cast<Amount>(p);
    return fit_nonzero(per_unit((a < 0) != (b < 0) ? -product : product));
}

Amount divide_amounts(Amount a, Amount b) {
    if (b == 0) fire(ERR_MATH, "zero-divide");
    if (a == 0) return 0;
    return fit_nonzero(a * UNIT / b);
}

// Takes the dividend's sign; it is never larger than the dividend, so it
// always fits.
Amount remainder_amounts(Amount a, Amount b) {
    if (b == 0) fire(ERR_MATH, "zero-divide");
    return a % b;
}

void math(int32_t op) {
    Cell* a = stack::arguments;
    Cell* b = a + 1;
    bool a_money = cell::type(a) == TYPE_MONEY, b_money = cell::type(b) == TYPE_MONEY;
    if ((op == OP_MUL && a_money && b_money) || ((op == OP_DIV || op == OP_REM) && b_money && !a_money))
        number::fire_invalid_type(a);
    if (op > OP_REM) number::fire_invalid_type(b);
    Amount x = operand(a), y = operand(b);
    uint32_t ca = a_money ? currency(a) : 0, cb = b_money ? currency(b) : 0;
    if (!compatible(ca, cb)) fire(ERR_SCRIPT, "wrong-denom", a, b);
    Amount r;
    switch (op) {
        case OP_ADD: r = add_amounts(x, y); break;
        case OP_SUB: r = add_amounts(x, -y); break;
        case OP_MUL: r = multiply_amounts(x, y); break;
        case OP_DIV: r = divide_amounts(x, y); break;
        default: r = remainder_amounts(x, y); break;
    }
    if (op == OP_DIV && a_money && b_money) {
        Cell q;
        make_in(&q, r, 0);
        float_::make_in(cell::set(a, TYPE_FLOAT), to_float(&q));
        return;
    }
    make_in(a, r, cb ? cb : ca);
}

// Rounds the magnitude to a multiple of the scale. Ties are found on the
// true remainder (twice it equals the scale), so a scale whose half is not
// .5 still rounds a non-tie to the nearest multiple; /even picks the even
// multiple. An exact multiple is returned as it is, whatever the mode.
Cell* round(Cell* value, Cell* scale, bool even, bool down, bool half_down, bool floor, bool ceiling,
            bool half_ceiling) {
    Amount v = amount(value);
    if (v == 0) return value;
    Amount s = UNIT;
    if (scale) {
        Cell m;
        switch (cell::type(scale)) {
            case TYPE_INTEGER: s = amount(from_integer(&m, integer::get(scale))); break;
            case TYPE_FLOAT: s = amount(from_float(&m, float_::get(scale), true)); break;
            case TYPE_MONEY: s = amount(scale); break;
            default: number::fire_not_related_call(cell::type(scale));
        }
    }
    if (s < 0) s = -s;
    if (s == 0) return value;
    bool negative = v < 0;
    if (negative) v = -v;
    Amount r = v % s;
    if (r == 0) return value;
    Amount t = s - r, lower = v - r, upper = v + t;
    bool tie = 2 * r == s;
    Amount m;
    if (down) m = lower;
    else if (floor) m = negative ? upper : lower;
    else if (ceiling) m = negative ? lower : upper;
    else if (tie && even) m = (v / s) % 2 == 0 ? lower : upper;
    else if (tie && half_down) m = lower;
    else if (tie && half_ceiling) m = negative ? lower : upper;
    else m = r < t ? lower : upper;
    return make_in(value, negative ? -m : m, currency(value));
}

}  // namespace zel::money
