// pair!: cells, make and to, the arithmetic (handing fractions and
// overflows to point2D!), compare, the text form, fields, round and the
// other one-value actions, and the registration.
#include "runtime/datatypes/pair.h"
#include <cmath>
#include <cstdio>
#include <utility>
#include "runtime/actions.h"
#include "runtime/datatypes/emit.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/number_common.h"
#include "runtime/datatypes/point.h"
#include "runtime/datatypes/row.h"
#include "runtime/errors.h"
#include "runtime/lexer/lexer.h"
#include "runtime/random_hook.h"
#include "runtime/stack.h"

namespace zel::pair {

// x is kept in word 2 and y in word 3 as raw 32-bit patterns. negate, random and eval_path touch
// those words directly, so the layout cannot change here alone.
Cell* make_in(Cell* c, int32_t x, int32_t y) {
    return cell::set(c, TYPE_PAIR, 0, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
}

Cell* push(int32_t x, int32_t y) { return make_in(stack::push_new(), x, y); }

// The subtraction is unsigned, so it wraps instead of overflowing: -2147483648 stays -2147483648.
// The value's own cell is overwritten.
Cell* negate(Cell* value) {
    return make_in(value, static_cast<int32_t>(0u - value->w2), static_cast<int32_t>(0u - value->w3));
}

namespace {

// A float coordinate truncated; one outside the 32-bit range (or NaN) is
// refused with the value that holds it.
int32_t coordinate_of(double d, const Cell* holder) {
    if (!integer::fits(d)) fire(ERR_SCRIPT, "invalid-arg", holder);
    return static_cast<int32_t>(d);
}

// The operation done in double from the pair's integer coordinates (so
// that they lose no digits to a float first), the result a point2D!.
void as_point(int32_t op, double bx, double by) {
    Cell* a = stack::arguments;
    // Both results are computed before the first argument, which is also the result cell, is
    // overwritten.
    double v[2] = {float_::do_math_op(x(a), bx, op), float_::do_math_op(y(a), by, op)};
    point::make_in(a, TYPE_POINT2D, v);
}

}  // namespace

// The left operand is the first stack argument, and the result replaces it there, either as a
// pair! or, from as_point, as a point2D!.
void do_math(int32_t op) {
    Cell* a = stack::arguments;
    Cell* b = a + 1;
    int32_t bx, by;
    switch (cell::type(b)) {
        // An integer applies to both coordinates: 3x4 + 2 gives 5x6.
        case TYPE_INTEGER: bx = by = integer::get(b); break;
        case TYPE_PAIR: bx = x(b); by = y(b); break;
        case TYPE_POINT2D: as_point(op, point::coordinate(b, 0), point::coordinate(b, 1)); return;
        case TYPE_FLOAT: case TYPE_PERCENT: {
            double f = float_::get(b);
            // Scaling keeps fractions, so 3x4 * 0.5 gives a point2D! of 1.5 and 2. Division also
            // lets an infinite divisor through; multiplication does not.
            if ((op == OP_MUL && std::isfinite(f)) || (op == OP_DIV && !std::isnan(f))) {
                as_point(op, f, f);
                return;
            }
            if (!std::isfinite(f)) fire(ERR_SCRIPT, "invalid-arg", b);
            // For the remaining operations the float is truncated first: 3x4 + 1.9 adds 1 and
            // gives 4x5.
            bx = by = coordinate_of(std::trunc(f), b);
            break;
        }
        default:
            number::fire_invalid_type(b);
    }
    // Divide and remainder truncate (no result cell); an add, subtract or
    // multiply whose coordinate leaves the 32-bit range redoes the whole
    // operation in point2D!.
    int32_t rx, ry;
    if (op == OP_DIV || op == OP_REM) {
        rx = integer::do_math_op(x(a), bx, op, nullptr);
        ry = integer::do_math_op(y(a), by, op, nullptr);
    } else {
        // The cells start as integer! so that a changed type afterwards signals an overflow. With
        // 2147483647x1 + 1 only x overflows, yet both coordinates are redone, giving a point2D! of
        // 2147483648 and 2. The argument is still untouched at that point, so as_point reads the
        // original pair.
        Cell sx, sy;
        set_integer(&sx, 0);
        set_integer(&sy, 0);
        rx = integer::do_math_op(x(a), bx, op, &sx);
        ry = integer::do_math_op(y(a), by, op, &sy);
        if (cell::type(&sx) != TYPE_INTEGER || cell::type(&sy) != TYPE_INTEGER) {
            as_point(op, bx, by);
            return;
        }
    }
    make_in(a, rx, ry);
}

namespace {

// Serves both make and to. A pair! spec is returned as it is; the other accepted specs write their
// result into proto.
Cell* make(Cell* proto, Cell* spec, uint32_t) {
    switch (cell::type(spec)) {
        case TYPE_PAIR: return spec;
        case TYPE_INTEGER: return make_in(proto, integer::get(spec), integer::get(spec));
        case TYPE_FLOAT: {
            // Truncating before the range check lets 2147483647.9 through as 2147483647.
            int32_t n = coordinate_of(std::trunc(float_::get(spec)), spec);
            return make_in(proto, n, n);
        }
        case TYPE_POINT2D:
            return make_in(proto, coordinate_of(std::trunc(point::coordinate(spec, 0)), spec),
                           coordinate_of(std::trunc(point::coordinate(spec, 1)), spec));
        default: break;
    }
    uint32_t ts = cell::type(spec);
    if (number::is_block_type(ts)) {
        uint32_t count;
        const Cell* cells = number::cells_of(spec, &count);
        int32_t v[2];
        // Fewer than two elements is an error, while extra ones are ignored: [1 2 3] gives 1x2.
        // Both elements are checked before proto is written.
        if (count < 2) number::fire_malconstruct(TYPE_PAIR, spec);
        for (int k = 0; k < 2; ++k) {
            const Cell* e = cells + k;
            if (cell::type(e) == TYPE_INTEGER) v[k] = integer::get(e);
            else if (cell::type(e) == TYPE_FLOAT) v[k] = coordinate_of(std::trunc(float_::get(e)), e);
            else number::fire_malconstruct(TYPE_PAIR, spec);
        }
        return make_in(proto, v[0], v[1]);
    }
    if (number::is_text_type(ts)) {
        Cell loaded;
        // The text must load as a pair!: "3x4" is accepted, but "12" loads as another type and is
        // refused.
        Cell* value = lexer::load_value(spec, &loaded);
        if (cell::type(value) != TYPE_PAIR) number::fire_bad_to_arg(TYPE_PAIR, spec);
        *proto = *value;
        return proto;
    }
    number::fire_bad_to_arg(TYPE_PAIR, spec);
}

// A strict comparison holds only between two pairs.
bool strict(int32_t op) { return op == COMP_STRICT_EQUAL || op == COMP_SAME || op == COMP_FIND; }

int32_t compare(Cell* a, Cell* b, int32_t op) {
    // This test comes before the point2D! promotion, so 1x2 strictly compared with a point of the
    // same coordinates is unequal, though a loose comparison can find them equal.
    if (strict(op) && cell::type(b) != TYPE_PAIR) return 1;
    if (cell::type(b) == TYPE_POINT2D) {
        Cell p;
        point2D::make_in(&p, static_cast<float>(x(a)), static_cast<float>(y(a)));
        return point::compare(&p, b, op);
    }
    if (cell::type(b) != TYPE_PAIR) return NOT_COMPARABLE;
    // x decides first and y only breaks a tie, so 1x9 sorts before 2x0.
    if (x(a) != x(b)) return x(a) < x(b) ? -1 : 1;
    // Subtracting two truth values gives -1, 0 or 1 and cannot overflow, as y(a) - y(b) could.
    return (y(a) > y(b)) - (y(a) < y(b));
}

int32_t form(Cell* value, Cell* buffer, Cell*, int32_t part) {
    // The longest text is two 11-character numbers, the x and the terminator, 24 bytes in all.
    char text[32];
    int n = std::snprintf(text, sizeof text, "%dx%d", x(value), y(value));
    return emit::bytes(buffer, text, static_cast<uint32_t>(n), part);
}

int32_t mold(Cell* value, Cell* buffer, bool, bool, bool, Cell* arg, int32_t part, int32_t) {
    return form(value, buffer, arg, part);
}

Cell* random(Cell* value, bool seed, bool secure, bool) {
    if (seed) {
        // The two coordinates are folded into one seed by exclusive or: 3x5 seeds with 6. The
        // result is then unset.
        random_hook::seed(static_cast<int32_t>(value->w2 ^ value->w3));
        return set_unset(value);
    }
    int32_t rx = x(value), ry = y(value);
    // A zero coordinate stays zero and draws no random number.
    return make_in(value, rx ? random_hook::bounded(secure, rx) : 0, ry ? random_hook::bounded(secure, ry) : 0);
}

// Each coordinate by integer!'s round; a pair! scale gives each its own.
Cell* round(Cell* value, Cell* scale, bool even, bool down, bool half_down, bool floor, bool ceiling,
            bool half_ceiling) {
    if (scale && cell::type(scale) == TYPE_MONEY) number::fire_not_related_call(TYPE_MONEY);
    int32_t v[2] = {x(value), y(value)};
    for (int k = 0; k < 2; ++k) {
        Cell n, s;
        Cell* sk = scale;
        if (scale && cell::type(scale) == TYPE_PAIR) sk = set_integer(&s, k == 0 ? x(scale) : y(scale));
        else if (scale) s = *scale, sk = &s;
        set_integer(&n, v[k]);
        Cell* r = integer::round(&n, sk, even, down, half_down, floor, ceiling, half_ceiling);
        // Rounding may return something other than an integer!, which is read as a float,
        // truncated and range-checked before it can become a coordinate.
        v[k] = cell::type(r) == TYPE_INTEGER ? integer::get(r) : coordinate_of(std::trunc(float_::get(r)), r);
    }
    return make_in(value, v[0], v[1]);
}

void absolute() {
    Cell* a = stack::arguments;
    make_in(a, integer::abs(x(a)), integer::abs(y(a)));
}

// Both coordinates are read as arguments before make_in writes, so the swap in place needs no
// temporary: 3x4 becomes 4x3.
Cell* reverse(Cell* value, Cell*, Cell*) { return make_in(value, y(value), x(value)); }

Cell* pick(Cell* value, int32_t, Cell* index_cell) {
    // A field of 0 means no such coordinate, 1 is x and the other is y. A bad word raises
    // cannot-use, any other bad index out-of-range.
    int field = point::field_of(index_cell, 2);
    if (!field) {
        if (cell::type(index_cell) == TYPE_WORD) fire(ERR_SCRIPT, "cannot-use", index_cell, value);
        fire(ERR_SCRIPT, "out-of-range", index_cell);
    }
    return integer::push(field == 1 ? x(value) : y(value));
}

Cell* eval_path(Cell* parent, Cell* element, Cell* value, Cell* path, Cell* gparent, Cell* p_item, int32_t, bool,
                bool, bool, bool evt) {
    int field = point::field_of(element, 2);
    if (!field) fire(ERR_SCRIPT, "invalid-path", path, element);
    if (!value) return integer::push(field == 1 ? x(parent) : y(parent));
    if (cell::type(value) != TYPE_INTEGER) number::fire_invalid_type(value);
    // The pair is pushed before the write below changes it in place, so that field_written
    // receives both the old and the new pair.
    Cell* old = evt ? stack::push(parent) : nullptr;
    if (field == 1) parent->w2 = value->w2;
    else parent->w3 = value->w2;
    if (evt) number::field_written(gparent, p_item, old, parent, value, field);
    // A set-path yields the assigned integer, not the changed pair.
    return value;
}

}  // namespace

void init() {
    using number::math_action;
    // make and to share one function, and every arithmetic and bitwise action goes through do_math
    // with its operation fixed as a template argument. A new operation therefore has to suit
    // do_math's overflow and float rules.
    datatypes::empty_row()
        .set<ACT_MAKE>(make).set<ACT_TO>(make).set<ACT_RANDOM>(random).set<ACT_FORM>(form).set<ACT_MOLD>(mold)
        .set<ACT_EVAL_PATH>(eval_path).set<ACT_COMPARE>(compare).set<ACT_ABSOLUTE>(absolute)
        .set<ACT_NEGATE>(negate).set<ACT_ROUND>(round).set<ACT_PICK>(pick).set<ACT_REVERSE>(reverse)
        .set<ACT_ADD>(math_action<do_math, OP_ADD>).set<ACT_SUBTRACT>(math_action<do_math, OP_SUB>)
        .set<ACT_MULTIPLY>(math_action<do_math, OP_MUL>).set<ACT_DIVIDE>(math_action<do_math, OP_DIV>)
        .set<ACT_REMAINDER>(math_action<do_math, OP_REM>).set<ACT_AND_T>(math_action<do_math, OP_AND>)
        .set<ACT_OR_T>(math_action<do_math, OP_OR>).set<ACT_XOR_T>(math_action<do_math, OP_XOR>)
        .register_as(TYPE_PAIR, 0, "pair!", datatype::NO_HOOKS);
}

}  // namespace zel::pair
