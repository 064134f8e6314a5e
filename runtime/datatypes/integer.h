// integer!: the signed 32-bit whole number. Its arithmetic never wraps: add,
// subtract and multiply that overflow give the exact float!, an inexact
// division gives a float!, and what cannot be represented raises a math error.
// char! shares the arithmetic kernel.
#pragma once
#include <charconv>
#include <cstring>
#include <cstdint>
#include "runtime/cell.h"

namespace zel::integer {

constexpr int32_t MIN = INT32_MIN;
constexpr int32_t MAX = INT32_MAX;

// Writes an integer! into the call's result slot (the arguments base).
Cell* box(int32_t value);
// Pushes an integer! on the argument stack.
Cell* push(int32_t value);
// Makes the cell an integer! (keeping its flag bits).
inline Cell* make_in(Cell* c, int32_t value) {
    cell::set_type(c, TYPE_INTEGER);
    c->w2 = static_cast<uint32_t>(value);
    return c;
}
// Appends an integer! at the block's tail (the Zelbin decoders).
Cell* make_at_tail(const Cell* block, int32_t value);
inline int32_t get(const Cell* c) { return static_cast<int32_t>(c->w2); }
// The value in the call's result slot, 0 when that is not an integer!.
int32_t get_result();
inline int32_t sign(int32_t v) { return (v > 0) - (v < 0); }
// Absolute value; MIN raises math/overflow.
int32_t abs(int32_t v);
// Whether the double lies outside the 32-bit range (NaN included).
bool overflow_q(double d);
// Whether a double truncated toward zero fits in 32 bits (NaN does not).
inline bool fits(double d) { return d > -2147483649.0 && d < 2147483648.0; }

// The decimal text of a value in a static buffer (valid until the next
// call); *length gets its length.
const char* form_buffer(int32_t value, int* length);
// The length of a value's decimal text, its sign included (1 to 11).
// (Told from the magnitude's bits: floor(log10) from the bit width, then
// one test.)
inline uint32_t form_length(int32_t value) {
    // (The least number of each count of digits past one; 0 for one digit.)
    static constexpr uint32_t LEAST[10] = {0, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000,
                                           1000000000};
    uint32_t sign = value < 0;
    uint32_t u = sign ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    uint32_t t = ((32u - static_cast<uint32_t>(__builtin_clz(u | 1))) * 1233u) >> 12;
    return sign + t + (u >= LEAST[t]);
}
// Writes the decimal text of a value at `out`, `count` (its form_length)
// characters, no terminator; answers the count. (Two digits at a time from
// their count: counting them by divisions first took about twice the
// instructions, and a number appended to a text in a loop comes here every
// run. A caller that knows the count first can check its room, then have
// the digits written where they go: read back from a buffer of its own
// they were stored two bytes at a time and loaded wider, which the
// processor cannot forward from its stores and stalls on.)
inline uint32_t form_to(int32_t value, char* out, uint32_t count) {
    static constexpr char PAIRS[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    uint32_t u = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    out[0] = '-';
    char* p = out + count;
    while (u >= 100) {
        uint32_t q = u / 100;
        p -= 2;
        std::memcpy(p, PAIRS + 2 * (u - q * 100), 2);
        u = q;
    }
    if (u >= 10) std::memcpy(p - 2, PAIRS + 2 * u, 2);
    else p[-1] = static_cast<char>('0' + u);
    return count;
}
// The same into room for 11 characters; answers the length.
inline uint32_t form_to(int32_t value, char* out) { return form_to(value, out, form_length(value)); }

// The arithmetic kernel: op on two 32-bit values. An add, subtract or
// multiply that overflows turns `result` into the exact float! and returns 0;
// an inexact divide does the same with the double quotient, unless `result`
// is null (then the quotient is truncated). Otherwise the integer is
// returned and also stored in word 2 of `result` (its type is kept).
int32_t do_math_op(int32_t left, int32_t right, int32_t op, Cell* result);
// Arithmetic of the two operands at the arguments base (left integer! or
// char!), by the right operand's type; the result replaces the left cell.
void do_math(int32_t op);

// Actions (also called directly by the other number types).
Cell* make(Cell* proto, Cell* spec, uint32_t type);
Cell* to(Cell* proto, Cell* spec, uint32_t type);
int32_t compare(Cell* a, Cell* b, int32_t op);
Cell* round(Cell* value, Cell* scale, bool even, bool down, bool half_down, bool floor, bool ceiling,
            bool half_ceiling);
void power();

void init();

}  // namespace zel::integer
