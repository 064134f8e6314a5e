// char!: arithmetic within the code-point range, conversions, form, mold
// and compare, and the registration (parent integer!).
#include "runtime/datatypes/char.h"
#include <cmath>
#include "runtime/actions.h"
#include "runtime/datatypes/emit.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/number_common.h"
#include "runtime/datatypes/row.h"
#include "runtime/datatypes/string_actions.h"
#include "runtime/datatypes/vector.h"
#include "runtime/errors.h"
#include "runtime/memory/memory.h"
#include "runtime/stack.h"
#include "runtime/text/unicode.h"

namespace zel::char_ {

// The code point is stored as given, here and in make_in, so the caller must have kept it at or
// below MAX_CODE_POINT.
Cell* push(uint32_t cp) { return cell::set(stack::push_new(), TYPE_CHAR, 0, cp); }

Cell* make_in(const Cell* block, uint32_t cp) { return cell::set(block::alloc_tail(block), TYPE_CHAR, 0, cp); }

// Reduces the right operand to an int32_t, runs the integer! kernel on both values and
// range-checks the result before the left cell is written.
void do_math(int32_t op) {
    Cell* left = stack::arguments;
    Cell* right = left + 1;
    int32_t operand;
    switch (cell::type(right)) {
        case TYPE_CHAR: case TYPE_INTEGER: operand = integer::get(right); break;
        case TYPE_FLOAT: {
            double d = float_::get(right);
            // The range is tested before the cast, since converting a double that does not fit an
            // int32_t is undefined in C++. The cast then drops any fraction: 2.9 adds 2.
            if (!integer::fits(d)) fire(ERR_MATH, "overflow");
            operand = static_cast<int32_t>(d);
            break;
        }
        case TYPE_VECTOR:
            // A vector! operand takes the whole operation over, so the code-point check below is
            // not reached.
            vector::math_scalar_left(op, right, left);
            return;
        default:
            number::fire_invalid_type(right);
    }
    // A divide is always truncated (no result cell); an overflow of add,
    // subtract or multiply turns the scratch cell into a float!.
    Cell scratch;
    // The scratch cell needs a type before the kernel runs: a divide passes null and leaves it
    // untouched, and the test below still reads it.
    set_integer(&scratch, 0);
    int32_t v = integer::do_math_op(integer::get(left), operand, op, op == OP_DIV ? nullptr : &scratch);
    // Adding 1 to 10FFFFh gives 1114112, and subtracting 98 from #"a" (97) gives -1: both raise
    // overflow. The sign is tested first, so the unsigned cast sees no negative value.
    if (cell::type(&scratch) != TYPE_INTEGER || v < 0 || static_cast<uint32_t>(v) > MAX_CODE_POINT)
        fire(ERR_MATH, "overflow");
    // Only word 2 changes, so the left cell keeps its char! header.
    left->w2 = static_cast<uint32_t>(v);
}

namespace {

// The code point at the head of a binary!: one UTF-8 sequence, validated,
// never read past the binary's tail.
uint32_t from_utf8(const Cell* spec) {
    number::TextSpan b = number::bytes_of(spec);
    // A UTF-8 sequence has at most four bytes, so no more are offered to the decoder, and fewer
    // when the binary! is shorter.
    uint32_t n = b.count < 4 ? b.count : 4;
    if (n == 0) number::fire_bad_to_arg(TYPE_CHAR, spec);
    int32_t cp = unicode::load_utf8_char(b.start, &n);
    if (cp < 0) number::fire_bad_to_arg(TYPE_CHAR, spec);  // cut short
    return static_cast<uint32_t>(cp);
}

// Form writes the bare character, without the quotes and escapes mold adds.
int32_t form(Cell* value, Cell* buffer, Cell*, int32_t part) { return emit::character(buffer, value->w2, part); }

// The code point is read first: writing may move the series the value lies in.
int32_t mold(Cell* value, Cell* buffer, bool, bool all, bool, Cell*, int32_t part, int32_t) {
    uint32_t cp = value->w2;
    emit::literal(buffer, "#\"", 0);
    string::append_escaped_char(buffer, cp, string::ESCAPE_MODE, all);
    emit::character(buffer, '"', 0);
    return part - 4;
}

}  // namespace

Cell* make(Cell* proto, Cell* spec, uint32_t) {
    uint32_t ts = cell::type(spec), cp;
    switch (ts) {
        case TYPE_CHAR: case TYPE_INTEGER: {
            int32_t v = integer::get(spec);
            if (v < 0 || static_cast<uint32_t>(v) > MAX_CODE_POINT) fire(ERR_SCRIPT, "out-of-range", spec);
            cp = static_cast<uint32_t>(v);
            break;
        }
        case TYPE_FLOAT: case TYPE_PERCENT: {
            double d = float_::get(spec);  // truncated toward zero, NaN refused
            // Both bounds are exclusive because the cast truncates: -0.5 gives 0 and 1114111.9
            // gives 1114111, while -1.0 and 1114112.0 are refused. Written as a negated test, it
            // also fails for NaN.
            if (!(d > -1.0 && d < MAX_CODE_POINT + 1.0)) fire(ERR_SCRIPT, "out-of-range", spec);
            cp = static_cast<uint32_t>(d);
            break;
        }
        case TYPE_BINARY: cp = from_utf8(spec); break;
        default: {
            if (!number::is_text_type(ts)) number::fire_bad_to_arg(TYPE_CHAR, spec);
            number::TextSpan t = number::text_of(spec);
            // Only the first character of a text is used, so an empty one has nothing to read and
            // is refused.
            if (t.count == 0) number::fire_bad_to_arg(TYPE_CHAR, spec);
            cp = unicode::get_char(t.start, t.unit);
        }
    }
    return cell::set(proto, TYPE_CHAR, 0, cp);
}

int32_t compare(Cell* a, Cell* b, int32_t op) {
    uint32_t tb = cell::type(b);
    // Under these three operators an integer! differs from a char! of the same value: #"a" and 97
    // match only in the looser comparisons.
    if ((op == COMP_STRICT_EQUAL || op == COMP_SAME || op == COMP_FIND) && tb != TYPE_CHAR) return 1;
    if (tb != TYPE_CHAR && tb != TYPE_INTEGER) return NOT_COMPARABLE;
    int32_t x = integer::get(a), y = integer::get(b);
    // Gives -1, 0 or 1 without subtracting, which could overflow for a large negative integer!.
    return (x > y) - (x < y);
}

void init() {
    using number::math_action;
    datatypes::empty_row()
        .set<ACT_MAKE>(make).set<ACT_TO>(make).set<ACT_FORM>(form).set<ACT_MOLD>(mold).set<ACT_COMPARE>(compare)
        .set<ACT_ADD>(math_action<do_math, OP_ADD>).set<ACT_SUBTRACT>(math_action<do_math, OP_SUB>)
        .set<ACT_MULTIPLY>(math_action<do_math, OP_MUL>).set<ACT_DIVIDE>(math_action<do_math, OP_DIV>)
        .set<ACT_REMAINDER>(math_action<do_math, OP_REM>).set<ACT_OR_T>(math_action<do_math, OP_OR>)
        .set<ACT_AND_T>(math_action<do_math, OP_AND>).set<ACT_XOR_T>(math_action<do_math, OP_XOR>)
        .inherit(ACT_RANDOM).inherit(ACT_ABSOLUTE).inherit(ACT_EVEN_Q)
        .inherit(ACT_ODD_Q)
        .register_as(TYPE_CHAR, TYPE_INTEGER, "char!", datatype::NO_HOOKS);
}

}  // namespace zel::char_
