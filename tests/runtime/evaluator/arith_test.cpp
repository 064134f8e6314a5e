// The arithmetic kernels held against the operators' own functions: over a
// table of edge operands, every kernel that answers leaves what the
// function leaves, and one that declines writes nothing; the integer
// kernel declines exactly where the action raises. The kernels that write
// the interpreter's cells keep, as the function does, the left operand's
// new-line marker on the result.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include "runtime/evaluator/arith.h"
#include "runtime/evaluator/interpreter.h"
#include "tests/runtime/datatypes/number_test_support.h"

namespace zel {
namespace {

using namespace test;
constexpr int32_t MIN = integer::MIN, MAX = integer::MAX;
constexpr double INF = std::numeric_limits<double>::infinity();

class ArithTest : public RuntimeTest {};

// The operators, each by its word and its function's.
struct Operator {
    const char* op;
    const char* fn;
};
constexpr Operator OPERATORS[] = {
    {"+", "add"},      {"-", "subtract"}, {"*", "multiply"}, {"/", "divide"},      {"//", "remainder"},
    {"=", "equal?"},   {"<>", "not-equal?"}, {"==", "strict-equal?"}, {"<", "lesser?"}, {">", "greater?"},
    {"<=", "lesser-or-equal?"}, {">=", "greater-or-equal?"},
};

// The operands: the integer limits, 0, -1, quotients whole and not, NaN,
// the infinities, a percent, a time and a comparison's logic!.
Cell operand(int i) {
    switch (i) {
        case 0: return I(MIN);
        case 1: return I(MAX);
        case 2: return I(0);
        case 3: return I(-1);
        case 4: return I(1);
        case 5: return I(7);
        case 6: return I(2);
        case 7: return I(-7);
        case 8: return I(65536);
        case 9: return F(0.0);
        case 10: return F(3.5);
        case 11: return F(-2.0);
        case 12: return F(std::nan(""));
        case 13: return F(INF);
        case 14: return F(-INF);
        case 15: return P(0.5);
        case 16: return T(10);
        default: return L(true);
    }
}
constexpr int OPERANDS = 18;

// What the operator's function leaves for a and b (`raised` set to its
// error's id, "" for none): the function called by a block's evaluation.
Cell by_function(const char* fn, Cell a, Cell b, std::string& raised) {
    std::string get = std::string(":") + fn;
    Cell f = eval_text(get.c_str());
    Cell code = Blk({f, a, b});
    Cell result{};
    raised = raised_id([&] {
        interpreter::eval_block(&code, false);
        result = *stack::top_cell();
    });
    stack::top = stack::arguments = stack::bottom;
    return result;
}

// Whether two results are the same value (NaN the same as NaN).
bool same(const Cell& x, const Cell& y) {
    if (cell::type(&x) != cell::type(&y)) return false;
    if (cell::type(&x) == TYPE_FLOAT) {
        double a = cell::get_float(&x), b = cell::get_float(&y);
        return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
    }
    return x.w2 == y.w2;
}
// The same, and both with or both without the new-line marker.
bool same_marked(const Cell& x, const Cell& y) {
    return same(x, y) && cell::new_line(&x) == cell::new_line(&y);
}

std::string form(const Cell& c) {
    uint32_t t = cell::type(&c);
    if (t == TYPE_INTEGER) return std::to_string(cell::get_int(&c));
    if (t == TYPE_LOGIC) return c.w2 ? "true" : "false";
    if (t == TYPE_FLOAT || t == TYPE_PERCENT || t == TYPE_TIME) return std::to_string(cell::get_float(&c)) + "/" + std::to_string(t);
    return "type " + std::to_string(t);
}

// A cell no kernel would write, to see that a declining one wrote nothing.
Cell untouched() {
    Cell c;
    return *cell::set(&c, TYPE_UNSET, 0, 0x5A5A5A5A, 0xA5A5A5A5);
}

TEST_F(ArithTest, KernelsAgreeWithTheOperatorsFunctions) {
    for (const Operator& o : OPERATORS) {
        Cell op = eval_text((std::string(":") + o.op).c_str());
        ASSERT_EQ(cell::type(&op), uint32_t{TYPE_OP}) << o.op;
        int kind = arith::fast_op_kind(&op);
        int32_t math = arith::op_math(&op);
        for (int k = 0; k < 2 * OPERANDS * OPERANDS; ++k) {
            // (Each pair once with a left operand that carries the
            // marker, once with one that does not.)
            Cell a = operand(k % OPERANDS), b = operand(k / OPERANDS % OPERANDS);
            if (k >= OPERANDS * OPERANDS) a.header |= FLAG_NEW_LINE;
            SCOPED_TRACE(form(a) + " " + o.op + " " + form(b) + (cell::new_line(&a) ? " (marked)" : ""));
            std::string raised;
            Cell expected = by_function(o.fn, a, b, raised);
            bool integers = cell::type(&a) == TYPE_INTEGER && cell::type(&b) == TYPE_INTEGER;
            bool numbers = arith::is_number(cell::type(&a)) && arith::is_number(cell::type(&b));
            // Two integers by the fast code: never declines.
            if (integers && kind) {
                Cell out = untouched();
                arith::combine_integers(kind, &out, &a, cell::get_int(&b));
                EXPECT_EQ(raised, "");
                EXPECT_TRUE(same_marked(out, expected)) << form(out) << " for " << form(expected);
                Cell in_place = a;
                arith::combine_integers(kind, &in_place, cell::get_int(&b));
                EXPECT_TRUE(same_marked(in_place, expected)) << form(in_place) << " for " << form(expected);
            }
            // The integer and number kernels by the math code: declines
            // for two integers exactly where the action raises.
            if (math >= 0) {
                Cell out = untouched();
                bool done = arith::number_math(math, &out, &a, &b);
                if (integers) {
                    EXPECT_EQ(done, raised.empty()) << raised;
                }
                if (done) {
                    EXPECT_EQ(raised, "");
                    EXPECT_TRUE(same(out, expected)) << form(out) << " for " << form(expected);
                } else {
                    EXPECT_TRUE(same(out, untouched()));
                }
                if (integers) {
                    Cell q = untouched();
                    bool quotient = arith::quotient_in_place(&op, &q, cell::get_int(&a), cell::get_int(&b));
                    EXPECT_EQ(quotient, math >= OP_DIV && raised.empty());
                    EXPECT_TRUE(same(q, quotient ? expected : untouched())) << form(q);
                }
            } else {
                EXPECT_FALSE(numbers && !raised.empty()) << "a comparison of numbers raised " << raised;
            }
            // The operators' in-place combining of two values side by side.
            Cell pair[2] = {a, b};
            if (arith::combine_numbers(&op, pair)) {
                EXPECT_EQ(raised, "");
                EXPECT_TRUE(same_marked(pair[0], expected)) << form(pair[0]) << " for " << form(expected);
            } else {
                EXPECT_TRUE(same(pair[0], a));
            }
            Cell out = a;
            if (arith::combine_number_with(&op, &out, &b)) {
                EXPECT_EQ(raised, "");
                EXPECT_TRUE(same_marked(out, expected)) << form(out) << " for " << form(expected);
            } else {
                EXPECT_TRUE(same(out, a));
            }
        }
    }
}

// The cases the table must reach, each answered by its rule.
TEST_F(ArithTest, EachRuleAnsweredOnce) {
    Cell out;
    ASSERT_TRUE(arith::integer_math(OP_ADD, &out, MAX, 1));
    EXPECT_EQ(cell::type(&out), uint32_t{TYPE_FLOAT});
    EXPECT_EQ(cell::get_float(&out), 2147483648.0);
    ASSERT_TRUE(arith::integer_math(OP_DIV, &out, 7, 2));
    EXPECT_EQ(cell::get_float(&out), 3.5);
    ASSERT_TRUE(arith::integer_math(OP_DIV, &out, -8, 2));
    EXPECT_EQ(cell::get_int(&out), -4);
    Cell before = out;
    EXPECT_FALSE(arith::integer_math(OP_DIV, &out, 1, 0));
    EXPECT_FALSE(arith::integer_math(OP_REM, &out, MIN, -1));
    EXPECT_TRUE(same(out, before));
    EXPECT_TRUE(std::isnan(arith::float_math(OP_REM, INF, 2.0)));
    EXPECT_EQ(arith::float_math(OP_REM, 5.0, INF), 5.0);
}

}  // namespace
}  // namespace zel
