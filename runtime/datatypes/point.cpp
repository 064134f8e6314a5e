// The engine point2D! and point3D! share: arithmetic in double stored as
// float, the tolerant compare, the "(x, y[, z])" text, fields, round,
// absolute, negate, random and make.
#include "runtime/datatypes/point.h"
#include <bit>
#include <cmath>
#include <cstring>
#include "runtime/actions.h"
#include "runtime/datatypes/emit.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/number_common.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/row.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/lexer/lexer.h"
#include "runtime/lib/hash.h"
#include "runtime/random_hook.h"
#include "runtime/stack.h"
#include "runtime/words.h"

namespace zel::point {

// v[2] is read for a point3D! alone, so two doubles are enough for a point2D!, whose third word is
// cleared to 0. Callers compute in double and lose precision once, here.
Cell* make_in(Cell* c, uint32_t type, const double* v) {
    uint32_t z = type == TYPE_POINT3D ? std::bit_cast<uint32_t>(static_cast<float>(v[2])) : 0;
    return cell::set(c, type, std::bit_cast<uint32_t>(static_cast<float>(v[0])),
                     std::bit_cast<uint32_t>(static_cast<float>(v[1])), z);
}

// Gives a 1-based field, with 0 for anything that names none, such as index 0, index 3 of a
// point2D! or another type. It raises no error, so each caller has to test for 0 and choose its
// own.
int field_of(const Cell* element, int dims) {
    switch (cell::type(element)) {
        case TYPE_INTEGER: {
            int32_t i = integer::get(element);
            return i >= 1 && i <= dims ? i : 0;
        }
        case TYPE_WORD: {
            // Both sides are resolved so that spellings differing in case name the same field.
            uint32_t s = symbol::resolve(word::symbol(element));
            if (s == symbol::resolve(words::x)) return 1;
            if (s == symbol::resolve(words::y)) return 2;
            if (s == symbol::resolve(words::z) && dims == 3) return 3;
            return 0;
        }
        default: return 0;
    }
}

namespace {

// The coordinates of a point as doubles.
void read(const Cell* c, double* v) {
    // Fills as many entries as the point has coordinates. For a point2D! v[2] keeps what the
    // caller had there.
    for (int k = 0; k < dims_of(cell::type(c)); ++k) v[k] = coordinate(c, k);
}

// The number an operand stands for, or false when it is not a number.
bool number_of(const Cell* c, double* out) {
    switch (cell::type(c)) {
        case TYPE_INTEGER: *out = integer::get(c); return true;
        // A percent! yields its fraction, 0.5 for 50%. Callers that refuse percents must test the
        // type themselves, as out is already written by then.
        case TYPE_FLOAT: case TYPE_PERCENT: *out = float_::get(c); return true;
        default: return false;
    }
}

}  // namespace

// The left operand picks the result type, and the result overwrites it at the arguments base. Both
// operands are read into doubles before that store.
void do_math(int32_t op) {
    Cell* a = stack::arguments;
    Cell* b = a + 1;
    uint32_t type = cell::type(a);
    int dims = dims_of(type);
    double x[3], y[3] = {0, 0, 0};
    read(a, x);
    uint32_t tb = cell::type(b);
    if (number_of(b, y)) {
        // A single number applies to every coordinate: (6, 9) divided by 2 gives (3, 4.5).
        y[1] = y[2] = y[0];
    } else if (tb == type) {
        read(b, y);
    } else if (tb == TYPE_PAIR && type == TYPE_POINT2D) {
        // A pair! has no third coordinate and is accepted beside a point2D! only; with a point3D!
        // it ends in the type error below.
        y[0] = pair::x(b);
        y[1] = pair::y(b);
    } else {
        number::fire_invalid_type(b);
    }
    // No zero check: a division by zero gives infinities, as for float!.
    for (int k = 0; k < dims; ++k) x[k] = float_::do_math_op(x[k], y[k], op);
    make_in(a, type, x);
}

// Returns 0 for a match. The equality operations give 1 for any difference, while the ordering
// ones give -1 or 1.
int32_t compare(Cell* a, Cell* b, int32_t op) {
    uint32_t type = cell::type(a);
    int dims = dims_of(type);
    bool strict = op == COMP_STRICT_EQUAL || op == COMP_SAME || op == COMP_FIND;
    // For the strict operations another type is simply unequal, not an error. This must precede
    // the pair! conversion, or (1, 2) would strictly equal 1x2.
    if (strict && cell::type(b) != type) return 1;
    // Declared outside the branch because b may point to it until the function returns.
    // Coordinates beyond 24 bits are rounded by the conversion: 16777217 becomes 16777216.
    Cell converted;
    if (type == TYPE_POINT2D && cell::type(b) == TYPE_PAIR) {
        point2D::make_in(&converted, static_cast<float>(pair::x(b)), static_cast<float>(pair::y(b)));
        b = &converted;
    }
    if (cell::type(b) != type) return NOT_COMPARABLE;
    switch (op) {
        case COMP_EQUAL: case COMP_NOT_EQUAL:
            for (int k = 0; k < dims; ++k)
                if (!float_::almost_equal32(coordinate(a, k), coordinate(b, k))) return 1;
            return 0;
        case COMP_STRICT_EQUAL:
            // Plain float equality without tolerance: 0.0 matches -0.0, and a NaN does not match
            // itself.
            for (int k = 0; k < dims; ++k)
                if (!(coordinate(a, k) == coordinate(b, k))) return 1;
            return 0;
        case COMP_SAME:
            // Compares the stored words instead of the float values, so 0.0 and -0.0 differ here.
            return cell::same_words(a, b) ? 0 : 1;
        default:
            // The first coordinate that differs by more than the tolerance decides: (1, 5) sorts
            // before (2, 0) because x gives -1. COMP_FIND also lands here, so it needs the same
            // type but matches coordinates with tolerance.
            for (int k = 0; k < dims; ++k) {
                double d = double(coordinate(a, k)) - double(coordinate(b, k));
                if (!float_::almost_equal32(static_cast<float>(d), 0.0f)) return d < 0 ? -1 : d > 0 ? 1 : 0;
            }
            return 0;
    }
}

namespace {

// Shared by form and mold, which differ just in how a number is turned into text. part is passed
// through each emit call, and the closing bracket's result is returned.
int32_t write(Cell* value, Cell* buffer, int32_t part, bool exact) {
    part = emit::literal(buffer, "(", part);
    for (int k = 0; k < dims_of(cell::type(value)); ++k) {
        if (k) part = emit::literal(buffer, ", ", part);
        float f = coordinate(value, k);
        part = emit::literal(buffer, exact ? float_::form_exact(f, float_::FORM_POINT) : float_::form_buffer(f, float_::FORM_POINT), part);
    }
    return emit::literal(buffer, ")", part);
}

}  // namespace

int32_t form(Cell* value, Cell* buffer, Cell*, int32_t part) { return write(value, buffer, part, false); }

// The molded text reads back to the same point, bit for bit.
int32_t mold(Cell* value, Cell* buffer, bool, bool, bool, Cell*, int32_t part, int32_t) {
    return write(value, buffer, part, true);
}

Cell* random(Cell* value, bool seed, bool secure, bool) {
    int dims = dims_of(cell::type(value));
    if (seed) {
        // Hashes the raw float words from w1 on, 8 bytes for two coordinates and 12 for three, so
        // this relies on w1 to w3 being adjacent. The value then becomes unset.
        random_hook::seed(static_cast<int32_t>(hash::murmur3(reinterpret_cast<const uint8_t*>(&value->w1), 4u * dims)));
        return set_unset(value);
    }
    double v[3];
    read(value, v);
    // Each coordinate is the bound for its own random number, and a zero one stays as it is.
    for (int k = 0; k < dims; ++k)
        if (v[k] != 0.0) v[k] = float_::random_double(v[k], secure);
    return make_in(value, cell::type(value), v);
}

// Works from the index cell, not the plain integer, so that the words x, y and z are accepted as
// well as numbers. An unknown word and a bad number raise different errors.
Cell* pick(Cell* value, int32_t, Cell* index_cell) {
    int field = field_of(index_cell, dims_of(cell::type(value)));
    if (!field) {
        if (cell::type(index_cell) == TYPE_WORD) fire(ERR_SCRIPT, "cannot-use", index_cell, value);
        fire(ERR_SCRIPT, "out-of-range", index_cell);
    }
    return float_::push(coordinate(value, field - 1));
}

// A null value means the path is being read, and the coordinate is pushed as a float!. Otherwise
// the coordinate is set in the parent cell and the assigned value is returned, not the point.
Cell* eval_path(Cell* parent, Cell* element, Cell* value, Cell* path, Cell* gparent, Cell* p_item, int32_t, bool,
                bool, bool, bool evt) {
    uint32_t type = cell::type(parent);
    int field = field_of(element, dims_of(type));
    if (!field) fire(ERR_SCRIPT, "invalid-path", path, element);
    if (!value) return float_::push(coordinate(parent, field - 1));
    double v[3];
    read(parent, v);
    // number_of writes straight into the chosen slot of v, even for a percent! that is then
    // refused. The parent is unharmed, since it is stored to after this check.
    if (!number_of(value, v + field - 1) || cell::type(value) == TYPE_PERCENT) number::fire_invalid_type(value);
    // The old point has to be pushed before make_in overwrites the parent, so that field_written
    // gets both states.
    Cell* old = evt ? stack::push(parent) : nullptr;
    make_in(parent, type, v);
    if (evt) number::field_written(gparent, p_item, old, parent, value, field);
    return value;
}

void absolute() {
    Cell* a = stack::arguments;
    double v[3];
    read(a, v);
    for (double& d : v) d = std::fabs(d);
    make_in(a, cell::type(a), v);
}

Cell* negate(Cell* value) {
    double v[3];
    read(value, v);
    // Subtracting from 0.0 instead of flipping the sign keeps a zero coordinate at 0.0, where -d
    // would give -0.0.
    for (double& d : v) d = 0.0 - d;
    return make_in(value, cell::type(value), v);
}

Cell* round(Cell* value, Cell* scale, bool even, bool down, bool half_down, bool floor, bool ceiling,
            bool half_ceiling) {
    uint32_t type = cell::type(value);
    int dims = dims_of(type);
    // Without a scale, coordinates round to whole numbers. A pair! or point2D! scale sets two
    // entries, so the z of a point3D! still rounds to 1.
    double s[3] = {1, 1, 1};
    if (scale) {
        uint32_t ts = cell::type(scale);
        if (ts == TYPE_MONEY) number::fire_not_related_call(TYPE_MONEY);
        if (ts == TYPE_PAIR) {
            s[0] = pair::x(scale);
            s[1] = pair::y(scale);
        } else if (any_point(ts)) {
            read(scale, s);
        } else {
            Cell f;
            float_::make_in(cell::set(&f, TYPE_FLOAT), 0.0);
            s[0] = s[1] = s[2] = float_::round_scale(&f, scale);
        }
        // The sign of a scale is dropped for each coordinate, whichever form the scale came in.
        for (double& d : s) d = std::fabs(d);
    }
    double v[3];
    read(value, v);
    for (int k = 0; k < dims; ++k)
        v[k] = float_::round_double(v[k], s[k], {even, down, half_down, floor, ceiling, half_ceiling});
    return make_in(value, type, v);
}

// Serves both make and to. A spec already of the type is returned itself, leaving proto unwritten;
// the other accepted specs are written to proto.
Cell* make(Cell* proto, Cell* spec, uint32_t type) {
    uint32_t ts = cell::type(spec);
    int dims = dims_of(type);
    double v[3] = {0, 0, 0};
    if (ts == type) return spec;
    // A percent! passes number_of but fails the second test, matches no later branch and ends in
    // the error. Other numbers fill every coordinate, so 3 gives (3, 3).
    if (number_of(spec, v) && ts != TYPE_PERCENT) {
        v[1] = v[2] = v[0];
    } else if (ts == TYPE_PAIR) {
        // v starts as zeros, so a point3D! made from a pair! gets z = 0.
        v[0] = pair::x(spec);
        v[1] = pair::y(spec);
    } else if (ts == TYPE_POINT2D && type == TYPE_POINT3D) {
        read(spec, v);
        v[2] = 0;
    } else if (number::is_block_type(ts)) {
        uint32_t count;
        const Cell* cells = number::cells_of(spec, &count);
        // Too few elements is an error, but extra ones are ignored: [1 2 3] makes the point2D! (1,
        // 2).
        if (count < static_cast<uint32_t>(dims)) number::fire_malconstruct(type, spec);
        for (int k = 0; k < dims; ++k)
            if (!number_of(cells + k, v + k) || cell::type(cells + k) == TYPE_PERCENT)
                number::fire_malconstruct(type, spec);
    } else if (number::is_text_type(ts)) {
        Cell loaded;
        Cell* value = lexer::load_value(spec, &loaded);
        // The text must load as exactly the wanted type. "1x2" is a pair! and is refused here,
        // although a pair! value is accepted above.
        if (cell::type(value) != type) number::fire_bad_to_arg(type, spec);
        *proto = *value;
        return proto;
    } else {
        number::fire_bad_to_arg(type, spec);
    }
    return make_in(proto, type, v);
}

void register_kind(uint32_t type, const char* name, Cell* (*reverse)(Cell* value, Cell* part, Cell* skip)) {
    using number::math_action;
    // Starts from an empty row with no parent type, so an action not set here is not available on
    // points. reverse is passed in because the two kinds swap different words.
    datatypes::empty_row()
        .set<ACT_MAKE>(make).set<ACT_TO>(make).set<ACT_RANDOM>(random).set<ACT_FORM>(form).set<ACT_MOLD>(mold)
        .set<ACT_EVAL_PATH>(eval_path).set<ACT_COMPARE>(compare).set<ACT_ABSOLUTE>(absolute).set<ACT_NEGATE>(negate)
        .set<ACT_ROUND>(round).set<ACT_PICK>(pick).set<ACT_REVERSE>(reverse)
        .set<ACT_ADD>(math_action<do_math, OP_ADD>).set<ACT_SUBTRACT>(math_action<do_math, OP_SUB>)
        .set<ACT_MULTIPLY>(math_action<do_math, OP_MUL>).set<ACT_DIVIDE>(math_action<do_math, OP_DIV>)
        .set<ACT_REMAINDER>(math_action<do_math, OP_REM>)
        .register_as(type, 0, name, datatype::NO_HOOKS);
}

}  // namespace zel::point
