// money! actions: make and to, form and mold, compare with currencies,
// random, the code and amount fields, and the registration.
#include <cstring>
#include "runtime/actions.h"
#include "runtime/datatypes/emit.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/money.h"
#include "runtime/datatypes/number_common.h"
#include "runtime/datatypes/row.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/lexer/text_number.h"
#include "runtime/random_hook.h"
#include "runtime/stack.h"
#include "runtime/system_object.h"
#include "runtime/words.h"

namespace zel::money {

namespace {

[[noreturn]] void bad_make(const Cell* spec) {
    Cell t;
    fire(ERR_SCRIPT, "bad-make-arg", set_datatype(&t, TYPE_MONEY), spec);
}

// [currency amount fraction]: an optional currency word, an integer or
// float amount, and after an integer amount an optional fraction in units
// of 0.00001 (0 to 99999) taking the amount's sign.
Cell* make_from_block(Cell* out, const Cell* spec) {
    uint32_t count;
    const Cell* cells = number::cells_of(spec, &count);
    uint32_t i = 0, index = 0;
    if (i < count && cell::type(cells + i) == TYPE_WORD) {
        int32_t c = currency_index_of(cells + i);
        // A currency word must be known and have an amount after it, so a block of the word alone
        // is refused.
        if (c < 0 || i + 1 >= count) bad_make(spec);
        index = static_cast<uint32_t>(c);
        ++i;
    }
    if (i >= count) bad_make(spec);
    Amount a;
    Cell m;
    switch (cell::type(cells + i)) {
        case TYPE_INTEGER: a = amount(from_integer(&m, integer::get(cells + i))); break;
        case TYPE_FLOAT:
            // A float carries its own decimals, so nothing may follow it; strict conversion also
            // refuses more than five of them.
            if (i + 1 < count) bad_make(spec);
            a = amount(from_float(&m, float_::get(cells + i), true));
            break;
        default: bad_make(spec);
    }
    if (++i < count) {
        // The fraction must be the last value in the block.
        if (i + 1 < count || cell::type(cells + i) != TYPE_INTEGER) bad_make(spec);
        int32_t f = integer::get(cells + i);
        if (f < 0 || f > 99999) bad_make(spec);
        // [-3 25000] gives -300000 - 25000 = -325000 units, or -3.25. An amount of 0 takes the
        // fraction as positive.
        a += a < 0 ? -Amount{f} : Amount{f};
    }
    return make_in(out, a, index);
}

// Money is copied whole, currency included, while integers and floats get no currency. Whatever is
// neither a number nor text is refused.
Cell* to(Cell* proto, Cell* spec, uint32_t) {
    uint32_t t = cell::type(spec);
    switch (t) {
        case TYPE_MONEY: *proto = *spec; return proto;
        case TYPE_INTEGER: return from_integer(proto, integer::get(spec));
        case TYPE_FLOAT: return from_float(proto, float_::get(spec), true);
        default: break;
    }
    if (!number::is_text_type(t)) number::fire_bad_to_arg(TYPE_MONEY, spec);
    number::TextSpan text = number::text_of(spec);
    int32_t error = 0;
    Cell m;
    // Parsed into a local cell and copied only when no error was set, so a failed parse leaves
    // proto as it was.
    lexer::string_to_money(text.start, static_cast<int32_t>(text.count), text.unit, &error, &m);
    if (error) number::fire_bad_to_arg(TYPE_MONEY, spec);
    *proto = m;
    return proto;
}

// A currency word gives a zero amount in that currency, and a block goes to make_from_block. Other
// specs convert as in to, with its bad-to-arg error in place of bad-make-arg.
Cell* make(Cell* proto, Cell* spec, uint32_t type) {
    uint32_t t = cell::type(spec);
    if (t == TYPE_WORD) {
        int32_t c = currency_index_of(spec);
        if (c < 0) bad_make(spec);
        return make_in(proto, 0, static_cast<uint32_t>(c));
    }
    if (number::is_block_type(t)) return make_from_block(proto, spec);
    return to(proto, spec, type);
}

int32_t write(Cell* value, Cell* buffer, int decimals, bool group, int32_t part) {
    char out[48];
    int n = text(value, out, decimals, group);
    return emit::bytes(buffer, out, static_cast<uint32_t>(n), part);
}

// The decimals form and mold show: system/options/money-digits, read at
// each use (2 when it holds no integer, or before the system object is
// made); values below 0 show 2, above 5 show 5.
int decimals_shown() {
    int32_t digits = 2;
    Cell setting;
    if (system_object::get({"options", "money-digits"}, &setting) && cell::type(&setting) == TYPE_INTEGER)
        digits = cell::get_int(&setting);
    return digits < 0 ? 2 : digits > SCALE ? SCALE : digits;
}

// Form groups the whole digits and mold does not: with two decimals, 1234.5 forms as $1'234.50 and
// molds as $1234.50.
int32_t form(Cell* value, Cell* buffer, Cell*, int32_t part) { return write(value, buffer, decimals_shown(), true, part); }

int32_t mold(Cell* value, Cell* buffer, bool, bool all, bool, Cell*, int32_t part, int32_t) {
    // With all set, the five stored decimals are written whatever the option says, so no digit is
    // lost.
    return write(value, buffer, all ? SCALE : decimals_shown(), false, part);
}

// Works in place on the first argument; the digits hold the magnitude, so clearing the flag is
// enough.
void absolute() { stack::arguments->header &= ~SIGN_FLAG; }

Cell* negate(Cell* value) {
    // A zero gets the flag too, which does no harm to sign or order: sign_of and amount both still
    // give 0 for it.
    value->header ^= SIGN_FLAG;
    return value;
}

// Looks at the units digit alone, so the fraction plays no part: 3.50 is odd.
bool odd_q(Cell* value) { return digit(value, INTEGER_DIGITS) & 1; }
bool even_q(Cell* value) { return !odd_q(value); }

// A random amount between zero and the value, digit by digit from its
// first significant one: a digit equal to the value's keeps the bound for
// the next, a smaller one frees every later digit.
Cell* random(Cell* value, bool seed, bool secure, bool) {
    if (seed) {
        // Of the header only the sign goes into the seed, so equal amounts that differ in other
        // flags, such as a line break, seed alike.
        random_hook::seed(static_cast<int32_t>(value->w1 ^ value->w2 ^ value->w3 ^ (value->header & SIGN_FLAG)));
        return set_unset(value);
    }
    // For a zero value p ends at 23, beyond the last digit, so no digit is drawn and the result is
    // zero.
    int p = 1;
    while (p <= DIGITS && digit(value, p) == 0) ++p;
    bool bounded = true;
    Amount a = 0;
    for (int q = 1; q <= DIGITS; ++q) {
        uint32_t g = 0;
        if (q >= p) {
            uint32_t f = digit(value, q);
            if (!bounded) {
                g = static_cast<uint32_t>(random_hook::next(secure)) % 10;
            } else {
                for (;;) {
                    // For 5.00 the units digit is drawn from 0 to 5; if it comes out as 3, the
                    // decimals are then free to be 0 to 9.
                    g = static_cast<uint32_t>(random_hook::next(secure)) % (f + 1);
                    if (g != f) break;
                    // A digit equal to the bound is kept only if two more draws agree modulo 1000;
                    // otherwise the digit is drawn again.
                    if (random_hook::next(secure) % 1000 == random_hook::next(secure) % 1000) break;
                }
                bounded = g == f;
            }
        }
        // Builds the count of units digit by digit. It never passes the value's own, so make_in
        // cannot raise type-limit here.
        a = a * 10 + g;
    }
    return make_in(value, sign_of(value) < 0 ? -a : a, currency(value));
}

// Sorting orders by currency first: none before any, then by code.
int32_t compare_currencies(uint32_t a, uint32_t b) {
    if (a == b) return 0;
    if (a == 0 || b == 0) return a == 0 ? -1 : 1;
    // Compares letters rather than indexes, because the list is not in strict alphabetical order
    // (BTC stands before BGN) and added codes come last. Three characters are compared, as
    // built-in codes have no null of their own.
    int c = std::memcmp(currency_code(a), currency_code(b), 3);
    return (c > 0) - (c < 0);
}

// 1 for the field code, 2 for amount, else 0.
int field_of(const Cell* element) {
    switch (cell::type(element)) {
        case TYPE_INTEGER: {
            // Integers select by position, 1 for code and 2 for amount; 0 tells eval_path and pick
            // to raise their own errors.
            int32_t i = integer::get(element);
            return i == 1 || i == 2 ? i : 0;
        }
        case TYPE_WORD: {
            uint32_t s = symbol::resolve(word::symbol(element));
            return s == symbol::resolve(words::code) ? 1 : s == symbol::resolve(words::amount) ? 2 : 0;
        }
        default: return 0;
    }
}

Cell* push_field(const Cell* value, int field) {
    // Works on a pushed copy, so dropping the currency or turning the cell into a word leaves the
    // original money intact.
    Cell* out = stack::push(value);
    if (field == 2) {
        set_currency(out, 0);
        return out;
    }
    uint32_t c = currency(value);
    if (!c) return set_none(out);
    // The zeroed fourth character ends the name for symbol::make, since a built-in code runs on
    // into the next one.
    char code[4] = {};
    std::memcpy(code, currency_code(c), 3);
    return word::make_at(symbol::make(code), out);
}

Cell* eval_path(Cell* parent, Cell* element, Cell* value, Cell* path, Cell*, Cell*, int32_t, bool, bool, bool,
                bool) {
    int field = field_of(element);
    if (!field) fire(ERR_SCRIPT, "invalid-path", path, element);
    // Both fields are read-only through a path. An unknown field is reported first, even when a
    // value is being set.
    if (value) fire(ERR_SCRIPT, "bad-path-set", path, element);
    return push_field(parent, field);
}

Cell* pick(Cell* value, int32_t, Cell* index_cell) {
    // Goes by the index cell instead of the converted integer, so a word picks a field as well as
    // 1 or 2.
    int field = field_of(index_cell);
    if (!field) fire(ERR_SCRIPT, "out-of-range", index_cell);
    return push_field(value, field);
}

}  // namespace

int32_t compare(Cell* a, Cell* b, int32_t op) {
    uint32_t tb = cell::type(b);
    // Keeps $1 and the integer 1 apart for strict equality, same and find; the other operators go
    // on to compare the amounts.
    if ((op == COMP_STRICT_EQUAL || op == COMP_SAME || op == COMP_FIND) && tb != TYPE_MONEY) return 1;
    Cell m;
    switch (tb) {
        case TYPE_MONEY: {
            uint32_t ca = currency(a), cb = currency(b);
            if (op >= COMP_LESSER && op <= COMP_GREATER_EQUAL) {
                // Ordering USD against EUR raises an error, while an amount without a currency can
                // be ordered against either.
                if (!compatible(ca, cb)) fire(ERR_SCRIPT, "wrong-denom", a, b);
            } else if (op == COMP_SORT || op == COMP_CASE_SORT) {
                // Sorting must never raise, so differing currencies settle the order by themselves
                // and amounts count only within one currency.
                if (int32_t c = compare_currencies(ca, cb)) return c;
            } else {
                // Find asks for the same currency only when b has one; a b without a currency
                // matches an equal amount in any currency.
                bool strict = op == COMP_STRICT_EQUAL || op == COMP_SAME || (op == COMP_FIND && cb != 0);
                if (strict ? ca != cb : !compatible(ca, cb)) return 1;
            }
            return compare_amounts(a, b);
        }
        // The integer has no currency and that of a is not looked at, so USD$1 equals 1.
        case TYPE_INTEGER: return compare_amounts(a, from_integer(&m, integer::get(b)));
        case TYPE_FLOAT: {
            // Magnitudes of 1e17 and up, infinity included, lie beyond each money amount, so the
            // float's sign alone decides and from_float is never asked to convert them.
            double f = float_::get(b), magnitude = f < 0 ? -f : f;
            // Beyond what money holds, or below its smallest unit: ordered
            // by value, so by the signs (a zero money meets a tiny float).
            if (magnitude >= 1e17) return f > 0 ? -1 : 1;
            if (magnitude != 0 && magnitude < 1e-05) {
                int s = sign_of(a);
                // A non-zero money is at least 0.00001 away from zero, so its own sign decides; a
                // zero lies below a tiny positive float and above a tiny negative one.
                return s != 0 ? s : (f > 0 ? -1 : 1);
            }
            // Strict, because cutting 1.000001 to five decimals would make it equal to $1; such a
            // float raises bad-make-arg.
            return compare_amounts(a, from_float(&m, f, true));
        }
        default: return NOT_COMPARABLE;
    }
}

void init() {
    using number::math_action;
    // The five arithmetic actions share the one math dispatcher and differ only in the operation
    // given to the wrapper. A new action needs its own set here to be reached through the row.
    datatypes::empty_row()
        .set<ACT_MAKE>(make).set<ACT_RANDOM>(random).set<ACT_TO>(to).set<ACT_FORM>(form).set<ACT_MOLD>(mold)
        .set<ACT_EVAL_PATH>(eval_path).set<ACT_COMPARE>(compare).set<ACT_ABSOLUTE>(absolute)
        .set<ACT_NEGATE>(negate).set<ACT_ROUND>(round).set<ACT_EVEN_Q>(even_q).set<ACT_ODD_Q>(odd_q)
        .set<ACT_PICK>(pick)
        .set<ACT_ADD>(math_action<math, OP_ADD>).set<ACT_SUBTRACT>(math_action<math, OP_SUB>)
        .set<ACT_MULTIPLY>(math_action<math, OP_MUL>).set<ACT_DIVIDE>(math_action<math, OP_DIV>)
        .set<ACT_REMAINDER>(math_action<math, OP_REM>)
        .register_as(TYPE_MONEY, 0, "money!", datatype::NO_HOOKS);
}

}  // namespace zel::money
