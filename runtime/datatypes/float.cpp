// float!: cells, the tolerant equality, the arithmetic kernel, compare,
// power, the small actions and the registration. Forming, rounding and
// make live in float_form.cpp, float_round.cpp and float_make.cpp.
#include "runtime/datatypes/float.h"
#include <cmath>
#include "runtime/actions.h"
#include "runtime/datatypes/handover.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/money.h"
#include "runtime/datatypes/number_common.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/point.h"
#include "runtime/datatypes/row.h"
#include "runtime/datatypes/tuple.h"
#include "runtime/datatypes/vector.h"
#include "runtime/errors.h"
#include "runtime/evaluator/arith.h"
#include "runtime/memory/memory.h"
#include "runtime/random_hook.h"
#include "runtime/stack.h"

namespace zel::float_ {

// Read by form_buffer, which then also forms any magnitude below 2^-52 as zero. The mold action
// takes its digits straight from the shortest former, so the switch does not change it.
bool pretty_print_q = true;
bool full_support_q = false;

namespace {
// An absolute bound, so it matters near zero; for large values the spacing of doubles exceeds it
// and ULPS decides.
constexpr double EPSILON = 2.220446049250313e-16;  // 2^-52
// Units in the last place within which two doubles count as equal.
constexpr uint64_t ULPS = 10;

uint64_t bits_of(double d) { return std::bit_cast<uint64_t>(d); }

// The 64 bits of a double mapped to an unsigned key in numeric order.
uint64_t ordered_key(double d) {
    // Negative numbers have bits that grow with their magnitude, so they are negated to run
    // downwards, and positive ones are lifted above them. Both zeros map to 2^63; the smallest
    // negative double gets 2^63 - 1 and the smallest positive one 2^63 + 1, so key distance counts
    // steps across zero too.
    uint64_t u = bits_of(d);
    return (u >> 63) ? ~u + 1 : u | (uint64_t{1} << 63);
}

bool is_float_family(uint32_t t) { return t == TYPE_FLOAT || t == TYPE_PERCENT || t == TYPE_TIME; }
}  // namespace

Cell* box(double d) { return make_as(cell::set(stack::arguments, TYPE_FLOAT), TYPE_FLOAT, d); }

Cell* make_in(Cell* c, double d) { return make_as(c, TYPE_FLOAT, d); }

Cell* push(double d) { return make_in(cell::set(stack::push_new(), TYPE_FLOAT), d); }

// The two words go into the cell as given, with no floating-point step that could alter a NaN's
// bits.
Cell* push64(uint32_t low, uint32_t high) { return cell::set(stack::push_new(), TYPE_FLOAT, 0, low, high); }

Cell* make_at_tail(const Cell* block, uint32_t low, uint32_t high) {
    return cell::set(block::alloc_tail(block), TYPE_FLOAT, 0, low, high);
}

bool is_nan(double d) { return std::isnan(d); }
bool is_special(double d) { return !std::isfinite(d); }
bool is_nan32(float f) { return f != f; }

bool almost_equal(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return false;
    // The absolute test lets 1e-17 equal 0.0, though their keys lie very far apart. The exact test
    // comes first because equal infinities subtract to NaN, which would fail the second one.
    if (a == b || std::fabs(a - b) < EPSILON) return true;
    uint64_t ka = ordered_key(a), kb = ordered_key(b);
    // Taking the smaller key from the larger keeps the unsigned difference from wrapping. Near
    // 100.0 one step is about 1.4e-14, so values up to about 1.4e-13 apart are equal. The relation
    // is not transitive: two values may each equal a third but not each other.
    return (ka > kb ? ka - kb : kb - ka) <= ULPS;
}

bool almost_equal32(float a, float b) {
    if (a != a || b != b) return false;
    if (a == b) return true;
    uint32_t ua = std::bit_cast<uint32_t>(a), ub = std::bit_cast<uint32_t>(b);
    uint32_t ma = ua & 0x7FFFFFFFu, mb = ub & 0x7FFFFFFFu;
    // From the largest finite float upwards the limit of 10 steps gives way to a wider one between
    // magnitudes of the same sign. The largest float (0x7F7FFFFF) and infinity (0x7F800000) are
    // one step apart and so count as equal.
    if (ma >= 0x7F7FFFFFu || mb >= 0x7F7FFFFFu)
        return (ua >> 31) == (ub >> 31) && (ma > mb ? ma - mb : mb - ma) < 0x100000u;
    if (ma == 0 && mb == 0) return true;
    // Negative floats become minus their magnitude, so steps are counted across zero: the smallest
    // negative and positive floats map to -1 and 1, two apart. 64 bits hold the difference of any
    // two such positions.
    int64_t pa = (ua >> 31) ? int64_t{0x80000000} - ua : ua;
    int64_t pb = (ub >> 31) ? int64_t{0x80000000} - ub : ub;
    return pa - pb >= -10 && pa - pb <= 10;
}

// No value follows the default branch, so this relies on fire not returning.
double do_math_op(double left, double right, int32_t op) {
    switch (op) {
        case OP_ADD: case OP_SUB: case OP_MUL: case OP_DIV: case OP_REM: return arith::float_math(op, left, right);
        default: {
            Cell word, t;
            errors::caller_word(&word);
            fire(ERR_SCRIPT, "cannot-use", &word, set_datatype(&t, TYPE_FLOAT));
        }
    }
}

Cell* do_math(int32_t op) {
    Cell* left = stack::arguments;
    Cell* right = left + 1;
    uint32_t tl = cell::type(left), tr = cell::type(right);
    // The right operand's type picks the kernel, since a compound or money value there decides the
    // rules. Those kernels work on the same two argument cells.
    switch (tr) {
        case TYPE_TUPLE:
            tuple::do_math(op);
            return left;
        case TYPE_MONEY:
            money::math(op);
            return left;
        case TYPE_PAIR: case TYPE_POINT2D: case TYPE_POINT3D:
            // A time! does not combine with these types; leaving the switch takes it to the number
            // test below, which raises the invalid-type error.
            if (tl == TYPE_TIME) break;
            if (op == OP_SUB || op == OP_DIV || op == OP_REM) {
                // The order matters to these: the number cannot stand on the left.
                Cell word, t;
                const char* name = op == OP_SUB ? "subtract" : op == OP_DIV ? "divide" : "remainder";
                fire(ERR_SCRIPT, "not-related", number::word_named(name, &word), set_datatype(&t, tr));
            } else {
                // The compound value goes left; the number keeps its type on
                // the right (a whole number arrives as a float!).
                bool whole = tl == TYPE_INTEGER || tl == TYPE_CHAR;
                // Both cells are about to be overwritten, so the number is saved first. For 2.0 *
                // 3x4 the left cell becomes 3x4 and the right one 2.0 before the pair kernel runs.
                Cell number = *left;
                *left = *right;
                make_as(right, whole ? TYPE_FLOAT : tl, whole ? double(integer::get(&number)) : get(&number));
                if (tr == TYPE_PAIR) pair::do_math(op);
                else point::do_math(op);
            }
            return left;
        case TYPE_VECTOR:
            vector::math_scalar_left(op, right, left);
            return left;
        default:
            break;
    }
    bool number = tr == TYPE_INTEGER || is_float_family(tr) || (tr == TYPE_CHAR && tl != TYPE_TIME && tl != TYPE_PERCENT);
    if (!number) number::fire_invalid_type(right);
    // Integers (and a char! left operand, which no action passes here but a
    // direct caller might) are converted exactly.
    double l = tl == TYPE_INTEGER || tl == TYPE_CHAR ? double(integer::get(left)) : get(left);
    double r = tr == TYPE_INTEGER || tr == TYPE_CHAR ? double(integer::get(right)) : get(right);
    // A time! on either side wins, but a percent! counts only on the left: 10% + 1.0 gives a
    // percent! holding 1.1, while 1.0 + 10% gives a float! of 1.1.
    uint32_t type = (tl == TYPE_TIME || tr == TYPE_TIME) ? TYPE_TIME : tl == TYPE_PERCENT ? TYPE_PERCENT : TYPE_FLOAT;
    return make_as(left, type, do_math_op(l, r, op));
}

int32_t compare(Cell* a, Cell* b, int32_t op) {
    uint32_t ta = cell::type(a), tb = cell::type(b);
    // For these operations a difference in type settles the answer before any value is read, so
    // 1.0 does not match the integer 1.
    if ((op == COMP_STRICT_EQUAL || op == COMP_SAME || op == COMP_FIND) && ta != tb) return 1;
    double x = get(a), y;
    switch (tb) {
        case TYPE_INTEGER: y = integer::get(b); break;
        case TYPE_FLOAT: case TYPE_PERCENT: case TYPE_TIME: y = get(b); break;
        case TYPE_MONEY: {
            // Asked the other way round: the order reverses.
            Cell f;
            int32_t c = money::compare(b, make_in(cell::set(&f, TYPE_FLOAT), x), op);
            // NOT_COMPARABLE is a marker, not an ordering, so it must pass through without the
            // sign change.
            return c == NOT_COMPARABLE ? c : -c;
        }
        default: return NOT_COMPARABLE;
    }
    switch (op) {
        // Three grades of equality: tolerant, numeric, and bit for bit. 0.0 and -0.0 are strictly
        // equal but not the same; a NaN is the same as an identical NaN but not strictly equal to
        // it.
        case COMP_EQUAL: case COMP_NOT_EQUAL: return almost_equal(x, y) ? 0 : 1;
        case COMP_STRICT_EQUAL: return x == y ? 0 : 1;
        case COMP_SAME: return bits_of(x) == bits_of(y) ? 0 : 1;
        default: break;
    }
    // Every ordering test with a NaN answers false.
    if (std::isnan(x) || std::isnan(y)) {
        // The sign is chosen to make the requested test fail: 1 reads as greater, -1 as lesser.
        if (op == COMP_LESSER || op == COMP_LESSER_EQUAL) return 1;
        if (op == COMP_GREATER || op == COMP_GREATER_EQUAL) return -1;
        return 0;
    }
    // Ordering has no tolerance, so two neighbouring doubles near 100.0 are equal under COMP_EQUAL
    // and still ordered here.
    return x < y ? -1 : x > y ? 1 : 0;
}

void power() {
    Cell* base = stack::arguments;
    Cell* exponent = base + 1;
    uint32_t te = cell::type(exponent);
    // A percent! or time! exponent is refused, although its cell also holds a double.
    if (te != TYPE_INTEGER && te != TYPE_FLOAT) {
        Cell word, t, arg;
        errors::caller_word(&word);
        errors::caller_arg_word(2, &arg);
        fire(ERR_SCRIPT, "expect-arg", &word, set_datatype(&t, te), &arg);
    }
    double e = te == TYPE_INTEGER ? double(integer::get(exponent)) : get(exponent);
    // The result overwrites the base and keeps its type, so a percent! base holding 0.5, squared,
    // is a percent! holding 0.25.
    make_as(base, cell::type(base), std::pow(get(base), e));
}

double random_double(double bound, bool secure) {
    if (secure) {
        // With draws from 0 to 2147483647, the first supplies a fraction below the second's unit,
        // giving finer steps than a single draw. The largest pair yields (2147483647 + 1) /
        // 2147483648 = 1, so the bound itself can come out.
        double a = random_hook::next(true), b = random_hook::next(true);
        return bound * (b + a / 2147483647.0) / 2147483648.0;
    }
    return bound * random_hook::next(false) / 2147483647.0;
}

namespace {

// Clears the sign bit of the double in place.
void absolute() { make_as(stack::arguments, cell::type(stack::arguments), std::fabs(get(stack::arguments))); }

// 0.0 minus the value, so both zeros negate to +0.0.
Cell* negate(Cell* value) { return make_as(value, cell::type(value), 0.0 - get(value)); }

// The value truncated to 32 bits; outside that range it counts as MIN.
int32_t truncated(const Cell* value) {
    double d = get(value);
    // The range test must precede the cast, because converting an out-of-range double to an
    // integer is undefined in C++.
    return integer::fits(d) ? static_cast<int32_t>(d) : integer::MIN;
}
bool even_q(Cell* value) { return (truncated(value) & 1) == 0; }
// Testing the low bit also works for negative numbers, where a remainder would be -1. The fraction
// is dropped first, so 3.9 is odd and -0.5 is even.
bool odd_q(Cell* value) { return (truncated(value) & 1) != 0; }

Cell* random(Cell* value, bool seed, bool secure, bool) {
    if (seed) {
        // Both halves of the double are folded into the seed; whole numbers such as 1.0 and 2.0
        // have a zero low word and differ only in the high one.
        random_hook::seed(static_cast<int32_t>(value->w2 ^ value->w3));
        return set_unset(value);
    }
    return make_as(value, cell::type(value), random_double(get(value), secure));
}

}  // namespace

void init() {
    using number::math_action;
    // The five arithmetic actions share do_math and differ only in the bound op, so a change to
    // its type rules reaches them all.
    datatypes::empty_row()
        .set<ACT_MAKE>(make).set<ACT_TO>(make).set<ACT_RANDOM>(random).set<ACT_FORM>(form).set<ACT_MOLD>(mold)
        .set<ACT_COMPARE>(compare).set<ACT_ABSOLUTE>(absolute).set<ACT_NEGATE>(negate).set<ACT_POWER>(power)
        .set<ACT_ROUND>(round).set<ACT_EVEN_Q>(even_q).set<ACT_ODD_Q>(odd_q)
        .set<ACT_ADD>(math_action<do_math, OP_ADD>).set<ACT_SUBTRACT>(math_action<do_math, OP_SUB>)
        .set<ACT_MULTIPLY>(math_action<do_math, OP_MUL>).set<ACT_DIVIDE>(math_action<do_math, OP_DIV>)
        .set<ACT_REMAINDER>(math_action<do_math, OP_REM>)
        .register_as(TYPE_FLOAT, 0, "float!", datatype::NO_HOOKS);
}

}  // namespace zel::float_
