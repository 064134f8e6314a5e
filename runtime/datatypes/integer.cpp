// integer!: cells, the arithmetic kernel and its hand-over by the right
// operand's type, compare, the small actions and the registration. Power
// and round are in integer_math.cpp, make and to in integer_to.cpp.
#include "runtime/datatypes/integer.h"
#include <charconv>
#include <utility>
#include "runtime/actions.h"
#include "runtime/datatypes/date.h"
#include "runtime/datatypes/emit.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/handover.h"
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

namespace zel::integer {

// Overwrites the first argument slot, the place do_math also leaves its result in; push takes a
// new slot instead.
Cell* box(int32_t value) { return set_integer(stack::arguments, value); }
Cell* push(int32_t value) { return set_integer(stack::push_new(), value); }

Cell* make_at_tail(const Cell* block, int32_t value) { return set_integer(block::alloc_tail(block), value); }

// A slot of another type reads as 0, so a caller cannot tell that case from a real 0.
int32_t get_result() { return cell::type(stack::arguments) == TYPE_INTEGER ? get(stack::arguments) : 0; }

int32_t abs(int32_t v) {
    // -2147483648 has no positive counterpart in 32 bits, and negating it would be undefined in
    // C++.
    if (v == MIN) fire(ERR_MATH, "overflow");
    return v < 0 ? -v : v;
}

// Written as a negated range test so that NaN, which fails both comparisons, counts as overflow.
// 2147483647.5 overflows too, while -2147483648.0 still fits.
bool overflow_q(double d) { return !(d <= 2147483647.0 && d >= -2147483648.0); }

const char* form_buffer(int32_t value, int* length) {
    // 12 bytes hold the longest text, the 11 characters of -2147483648, and the closing zero. The
    // buffer is shared by all calls, so a returned text lasts until the next call.
    static char text[12];
    uint32_t n = form_to(value, text);
    text[n] = '\0';
    *length = static_cast<int>(n);
    return text;
}

namespace {

// The word of an op code, for error reports.
const char* op_word(int32_t op) {
    // Indexed by the op code, so the order must follow the OP_ constants.
    static const char* const words[] = {"add", "subtract", "multiply", "divide", "remainder", "or~", "and~", "xor~"};
    return op >= 0 && op <= OP_XOR ? words[op] : "add";
}

}  // namespace

// Computes left op right, returns it, and stores it when a result cell is given. Add to remainder
// with a cell go through the shared kernel; the switch serves calls without a cell and the bitwise
// ops.
int32_t do_math_op(int32_t left, int32_t right, int32_t op, Cell* result) {
    // With a result cell, add to remainder are the integer kernel's, which
    // declines only where this raises.
    if (result && op <= OP_REM) {
        // A refusal with 0 on the right can only come from divide or remainder, as adding,
        // subtracting or multiplying by 0 never overflows.
        if (!arith::integer_math<true>(op, result, left, right)) fire(ERR_MATH, right == 0 ? "zero-divide" : "overflow");
        // The kernel may leave a value that is not an integer! in the cell; 0 is returned then,
        // and the cell holds the real result.
        return cell::type(result) == TYPE_INTEGER ? get(result) : 0;
    }
    int32_t r;
    switch (op) {
        case OP_ADD:
            if (__builtin_add_overflow(left, right, &r)) fire(ERR_MATH, "overflow");
            break;
        case OP_SUB:
            if (__builtin_sub_overflow(left, right, &r)) fire(ERR_MATH, "overflow");
            break;
        case OP_MUL:
            if (__builtin_mul_overflow(left, right, &r)) fire(ERR_MATH, "overflow");
            break;
        case OP_DIV:
        case OP_REM:
            // Truncated, with no result cell to hold a float!.
            if (right == 0) fire(ERR_MATH, "zero-divide");
            // -2147483648 / -1 would be 2147483648, one past the range. C++ leaves the remainder
            // of this pair undefined as well, so both ops raise.
            if (left == MIN && right == -1) fire(ERR_MATH, "overflow");
            // Both round toward zero: -7 and 2 give the quotient -3 and the remainder -1.
            r = op == OP_REM ? left % right : left / right;
            break;
        case OP_OR: r = left | right; break;
        case OP_AND: r = left & right; break;
        case OP_XOR: r = left ^ right; break;
        default: sys::runtime_error(101, ZEL_HERE());
    }
    // Reached with a cell for the bitwise ops; just the value word is written, so the cell keeps
    // the type it already had.
    if (result) result->w2 = static_cast<uint32_t>(r);
    return r;
}

// Takes its operands from the first two argument slots and leaves the result in the first. The
// right operand's type picks the kernel, which is why some cases rearrange the two slots before
// handing over.
void do_math(int32_t op) {
    Cell* left = stack::arguments;
    Cell* right = left + 1;
    uint32_t tr = cell::type(right);
    switch (tr) {
        case TYPE_CHAR: case TYPE_INTEGER:
            do_math_op(get(left), get(right), op, left);
            return;
        case TYPE_FLOAT: case TYPE_PERCENT: case TYPE_TIME:
            float_::do_math(op);
            return;
        case TYPE_MONEY:
            money::math(op);
            return;
        case TYPE_TUPLE:
            tuple::do_math(op);
            return;
        case TYPE_PAIR: case TYPE_POINT2D: case TYPE_POINT3D: {
            // Divide and remainder would need the number's own coordinates
            // on the left: they are refused. A subtract is made in order,
            // from the number spread over every coordinate.
            if (op == OP_DIV || op == OP_REM) {
                Cell word, t;
                fire(ERR_SCRIPT, "not-related", number::word_named(op_word(op), &word), set_datatype(&t, TYPE_INTEGER));
            }
            if (op == OP_SUB) {
                // Read before make_in overwrites the left slot. 10 - 3x4 becomes 10x10 - 3x4,
                // which is 7x6.
                int32_t n = get(left);
                double spread[3] = {double(n), double(n), double(n)};
                if (tr == TYPE_PAIR) pair::make_in(left, n, n);
                else point::make_in(left, tr, spread);
            } else {
                // The ops left here give the same result in either order, so the pair or point can
                // move to the left, where its own kernel takes over.
                std::swap(*left, *right);
            }
            if (tr == TYPE_PAIR) pair::do_math(op);
            else point::do_math(op);
            return;
        }
        case TYPE_VECTOR:
            // The vector goes first and the integer second, the reverse of the order they were
            // written in.
            vector::math_scalar_left(op, right, left);
            return;
        case TYPE_DATE:
            if (op != OP_ADD) {
                Cell word, t;
                fire(ERR_SCRIPT, "not-related", number::word_named(op_word(op), &word), set_datatype(&t, TYPE_INTEGER));
            }
            // An addition may swap its sides, which puts the date on the left for its kernel.
            std::swap(*left, *right);
            date::add_kernel(OP_ADD);
            return;
        default:
            number::fire_invalid_type(right);
    }
}

int32_t compare(Cell* a, Cell* b, int32_t op) {
    uint32_t tb = cell::type(b);
    // These comparisons demand the same type. Returning 1 rather than NOT_COMPARABLE makes a
    // mismatch simply unequal: 65 and a char! of code 65 differ here but match in the case below.
    if ((op == COMP_STRICT_EQUAL || op == COMP_SAME || op == COMP_FIND) && tb != TYPE_INTEGER) return 1;
    switch (tb) {
        case TYPE_CHAR: case TYPE_INTEGER: {
            int32_t x = get(a), y = get(b);
            // Gives -1, 0 or 1 without subtracting the operands, which could overflow; 3 against 5
            // is 0 - 1 = -1.
            return (x > y) - (x < y);
        }
        case TYPE_FLOAT: case TYPE_PERCENT: case TYPE_TIME: {
            Cell f;
            // Every 32-bit integer is exact as a double, so the widening loses nothing.
            float_::make_in(cell::set(&f, TYPE_FLOAT), get(a));
            return float_::compare(&f, b, op);
        }
        case TYPE_MONEY: {
            Cell money;
            return money::compare(money::from_integer(&money, get(a)), b, op);
        }
        default:
            return NOT_COMPARABLE;
    }
}

namespace {

void absolute() { stack::arguments->w2 = static_cast<uint32_t>(abs(get(stack::arguments))); }

Cell* negate(Cell* value) {
    if (get(value) == MIN) fire(ERR_MATH, "overflow");
    value->w2 = static_cast<uint32_t>(-get(value));
    return value;
}

Cell* complement(Cell* value) {
    // In two's complement ~n is -n - 1, so 5 becomes -6 and no input overflows.
    value->w2 = ~value->w2;
    return value;
}

bool even_q(Cell* value) { return (value->w2 & 1) == 0; }
// The lowest bit also serves negatives: -3 ends in a 1 bit, whereas -3 % 2 would give -1, not 1.
bool odd_q(Cell* value) { return (value->w2 & 1) != 0; }

Cell* random(Cell* value, bool seed, bool secure, bool) {
    if (seed) {
        random_hook::seed(get(value));
        // The seed has been read by now, so its cell can be reused for the unset result.
        return set_unset(value);
    }
    // 0 stays 0 and draws no random number; any other value is passed on as the bound, sign
    // included.
    if (get(value) != 0) value->w2 = static_cast<uint32_t>(random_hook::bounded(secure, get(value)));
    return value;
}

int32_t form(Cell* value, Cell* buffer, Cell*, int32_t part) {
    int length;
    // The shared buffer is emitted straight away, before another call can overwrite it.
    const char* text = form_buffer(get(value), &length);
    return emit::bytes(buffer, text, static_cast<uint32_t>(length), part);
}

int32_t mold(Cell* value, Cell* buffer, bool, bool, bool, Cell* arg, int32_t part, int32_t) {
    return form(value, buffer, arg, part);
}

}  // namespace

void init() {
    using number::math_action;
    // Each operator entry is do_math wrapped with its op code as a template argument, so they all
    // share the hand-over by type above.
    datatypes::empty_row()
        .set<ACT_MAKE>(make).set<ACT_RANDOM>(random).set<ACT_TO>(to).set<ACT_FORM>(form).set<ACT_MOLD>(mold)
        .set<ACT_COMPARE>(compare).set<ACT_ABSOLUTE>(absolute).set<ACT_NEGATE>(negate).set<ACT_POWER>(power)
        .set<ACT_ROUND>(round).set<ACT_EVEN_Q>(even_q).set<ACT_ODD_Q>(odd_q).set<ACT_COMPLEMENT>(complement)
        .set<ACT_ADD>(math_action<do_math, OP_ADD>).set<ACT_SUBTRACT>(math_action<do_math, OP_SUB>)
        .set<ACT_MULTIPLY>(math_action<do_math, OP_MUL>).set<ACT_DIVIDE>(math_action<do_math, OP_DIV>)
        .set<ACT_REMAINDER>(math_action<do_math, OP_REM>).set<ACT_OR_T>(math_action<do_math, OP_OR>)
        .set<ACT_AND_T>(math_action<do_math, OP_AND>).set<ACT_XOR_T>(math_action<do_math, OP_XOR>)
        .register_as(TYPE_INTEGER, 0, "integer!", datatype::NO_HOOKS);
}

}  // namespace zel::integer
