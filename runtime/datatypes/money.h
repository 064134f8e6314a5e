// money!: an exact decimal amount with an optional currency. Header bit 14
// is the sign; byte 4 of the cell the currency index (0 none, else the
// 1-based position in the currency list); bytes 5-15 hold 22 packed BCD
// digits, most significant first: 17 integer digits, then 5 of fraction.
//
// The kernels read the digits as one count of 0.00001 units in a 128-bit
// integer, compute exactly, and pack the result back; a result of 10^22
// units or more does not fit and raises type-limit.
#pragma once
#include <cstdint>
#include "runtime/cell.h"

namespace zel::money {

constexpr uint32_t SIGN_FLAG = 1u << 14;
constexpr int DIGITS = 22;
constexpr int INTEGER_DIGITS = 17;
constexpr int SCALE = 5;

// A signed amount in units of 0.00001.
using Amount = __int128;
constexpr Amount UNIT = 100000;  // units in 1
constexpr Amount limit() {
    Amount l = 1;
    for (int i = 0; i < DIGITS; ++i) l *= 10;
    return l;
}
constexpr Amount LIMIT = limit();  // the first amount that does not fit

// The 1-based index of a three-letter currency code (letter case ignored)
// in the currency list, or -1; the same for a word's name.
int32_t currency_index(const char* code, uint32_t length);
int32_t currency_index_of(const Cell* word);
// The three letters of currency index i (1-based).
const char* currency_code(uint32_t index);
// The number of currencies in the list.
uint32_t currency_count();
// A cell keeps a currency's index in one byte: the list holds at most 255.
constexpr uint32_t MAX_CURRENCIES = 255;
// Appends a three-letter code (stored upper-cased) to the list; its index,
// or -1 when the list is full, the code known, or not three printable
// ASCII characters other than "$".
int32_t add_currency(const char* code, uint32_t length);

// Builds a money! from checked amount text: digits with ' separators in
// [start, end), `point` the decimal point or null, `code` the three-letter
// currency code or null. Fraction digits beyond 5 are dropped; more than 17
// whole digits raise type-limit. False when the currency is unknown.
bool make_at(Cell* c, bool negative, const char* code, const char* start, const char* point, const char* end);

// Digit p (1-based) of a money! cell.
uint32_t digit(const Cell* c, int p);

inline uint32_t currency(const Cell* c) { return c->w1 & 0xFF; }
inline void set_currency(Cell* c, uint32_t index) { c->w1 = (c->w1 & ~0xFFu) | (index & 0xFF); }
// 0 for a zero amount (whatever the sign bit), -1 negative, 1 positive.
int sign_of(const Cell* c);

// The signed amount of a money! cell.
Amount amount(const Cell* c);
// Writes a money! of the amount and currency; an amount that does not fit
// raises type-limit naming money!.
Cell* make_in(Cell* c, Amount amount, uint32_t currency);

Cell* from_integer(Cell* c, int32_t n);
// Through the float's shortest decimal text. Infinity, NaN, magnitudes of
// 1e17 or more, non-zero magnitudes below 0.00001 and, when strict, more
// than five decimals raise bad-make-arg; else the decimals are truncated.
Cell* from_float(Cell* c, double d, bool strict);
// The whole part (truncated); outside 32 bits raises type-limit integer!.
int32_t to_integer(const Cell* c);
double to_float(const Cell* c);

// The text of a value: sign, currency code, "$", the whole digits (grouped
// by three with ' when `group`) and `decimals` fraction digits (0-5), cut,
// never rounded. Returns its length; `out` needs 48 bytes.
int text(const Cell* c, char* out, int decimals, bool group);

// -1, 0 or 1 comparing the signed amounts, currencies ignored.
int32_t compare_amounts(const Cell* a, const Cell* b);
// Whether two currency indexes may meet: either is none, or both equal.
inline bool compatible(uint32_t a, uint32_t b) { return a == 0 || b == 0 || a == b; }

// The arithmetic dispatcher over the two operands at the arguments base
// (add 0, subtract 1, multiply 2, divide 3, remainder 4).
void math(int32_t op);
// The kernels on exact amounts; results that do not fit raise type-limit,
// a zero divisor zero-divide. The quotient and product are truncated.
Amount add_amounts(Amount a, Amount b);
Amount multiply_amounts(Amount a, Amount b);
Amount divide_amounts(Amount a, Amount b);
Amount remainder_amounts(Amount a, Amount b);

int32_t compare(Cell* a, Cell* b, int32_t op);
Cell* round(Cell* value, Cell* scale, bool even, bool down, bool half_down, bool floor, bool ceiling,
            bool half_ceiling);

void init();

}  // namespace zel::money
