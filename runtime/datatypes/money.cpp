// money!: the currency list, the cell's digits read as one exact amount and
// written back, and the conversions to and from integers, floats and text.
// The arithmetic is in money_math.cpp, the actions in money_actions.cpp.
#include "runtime/datatypes/money.h"
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/number_common.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"

namespace zel::money {

namespace {

// The currency list as the locale starts with it.
constexpr const char CURRENCIES[] =
    "AED AFN ALL AMD ANG AOA ARS AUD AWG AZN BAM BBD BDT BTC BGN BHD BIF BMD BND BOB BRL BSD BTN BWP BYN BZD "
    "CAD CDF CHF CKD CLP CNY COP CRC CUC CUP CVE CZK DJF DKK DOP DZD EGP ERN ETB ETH EUR FJD FKP FOK GBP GEL "
    "GGP GHS GIP GMD GNF GTQ GYD HKD HNL HRK HTG HUF IDR ILS IMP INR IQD IRR ISK JEP JMD JOD JPY KES KGS KHR "
    "KID KMF KPW KRW KWD KYD KZT LAK LBP LKR LRD LSL LYD MAD MDL MGA MKD MMK MNT MOP MRU MUR MVR MWK MXN MYR "
    "MZN NAD NGN NIO NOK NPR NZD OMR PAB PEN PGK PHP PKR PLN PND PRB PYG QAR ZEL RON RSD RUB RWF SAR SBD SCR "
    "SDG SEK SGD SHP SLL SLS SOS SRD SSP STN SYP SZL THB TJS TMT TND TOP TRY TTD TVD TWD TZS UAH UGX USD UYU "
    "UZS VES VND VUV WST CFA XAF XCD XOF CFP XPF YER ZAR ZMW";
// Each entry takes four characters, three letters and a space; the closing null stands in for the
// last space, so the division is exact.
constexpr uint32_t CURRENCY_COUNT = (sizeof CURRENCIES) / 4;
// Cells store positions in this list, and added codes start at 171, so a change in its length has
// to be noticed at build time.
static_assert(CURRENCY_COUNT == 170);

// Those a script appended since, in their order after the first 170.
std::vector<std::array<char, 4>> added_currencies;

char upper(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch; }

// The first three digit bytes share word 1 with the currency in byte 4, which is why the currency
// accessors mask that word with 0xFF.
uint8_t* digit_bytes(Cell* c) { return reinterpret_cast<uint8_t*>(c) + 5; }
const uint8_t* digit_bytes(const Cell* c) { return reinterpret_cast<const uint8_t*>(c) + 5; }

// A byte of two BCD digits and its value 0-99, both ways.
struct BcdTables {
    uint8_t to[100];
    uint64_t from[256];
    // 42 becomes the byte 0x42, and from[0x42] gives 42 again. Bytes that are not two decimal
    // digits keep the 0 they start with.
    constexpr BcdTables() : to(), from() {
        for (int v = 0; v < 100; ++v) {
            to[v] = static_cast<uint8_t>((v / 10) << 4 | v % 10);
            from[to[v]] = static_cast<uint64_t>(v);
        }
    }
};
constexpr BcdTables BCD;
constexpr const uint8_t* TO_BCD = BCD.to;
constexpr const uint64_t* FROM_BCD = BCD.from;

[[noreturn]] void fire_bad_make(uint32_t type, const Cell* value) {
    Cell t;
    fire(ERR_SCRIPT, "bad-make-arg", set_datatype(&t, type), value);
}

}  // namespace

// Only the argument is upper-cased, because built-in and added codes are both stored in capitals.
// Answers start at 1, which leaves 0 free for no currency.
int32_t currency_index(const char* code, uint32_t length) {
    if (length != 3) return -1;
    for (uint32_t i = 0; i < currency_count(); ++i) {
        const char* entry = currency_code(i + 1);
        if (entry[0] == upper(code[0]) && entry[1] == upper(code[1]) && entry[2] == upper(code[2]))
            return static_cast<int32_t>(i + 1);
    }
    return -1;
}

int32_t currency_index_of(const Cell* word) {
    uint32_t length;
    const uint8_t* name = symbol::name_bytes(symbol::resolve(word::symbol(word)), &length);
    return currency_index(reinterpret_cast<const char*>(name), length);
}

// Index 1 is offset 0, 170 is offset 676, and 171 the first added code. Index 0 must be kept out
// by the caller. A built-in code is followed by a space, not a null, so take exactly three
// characters; a pointer to an added code may go stale when another is added.
const char* currency_code(uint32_t index) {
    if (index <= CURRENCY_COUNT) return CURRENCIES + 4 * (index - 1);
    return added_currencies[index - CURRENCY_COUNT - 1].data();
}

uint32_t currency_count() { return CURRENCY_COUNT + static_cast<uint32_t>(added_currencies.size()); }

// The length is tested first because the lookup reads three characters. The new entry goes last,
// so the count after the push is its index: the first one added gets 171.
int32_t add_currency(const char* code, uint32_t length) {
    if (length != 3 || currency_count() >= MAX_CURRENCIES || currency_index(code, 3) >= 0) return -1;
    for (uint32_t i = 0; i < 3; ++i) {
        unsigned char ch = static_cast<unsigned char>(code[i]);
        if (ch <= ' ' || ch >= 0x7F || ch == '$') return -1;
    }
    added_currencies.push_back({upper(code[0]), upper(code[1]), upper(code[2]), '\0'});
    return static_cast<int32_t>(currency_count());
}

bool make_at(Cell* c, bool negative, const char* code, const char* start, const char* point, const char* end) {
    uint32_t index = 0;
    if (code) {
        int32_t i = currency_index(code, 3);
        if (i < 0) return false;
        index = static_cast<uint32_t>(i);
    }
    Amount whole = 0, fraction = 0;
    int whole_digits = 0;
    // Leading zeros do not count towards the 17 digits, so 000123 counts as 3. The limit is tested
    // before the digit is added, which keeps whole below 10^17.
    for (const char* s = start; s < (point ? point : end); ++s) {
        if (*s == '\'') continue;
        if (whole_digits || *s != '0') ++whole_digits;
        if (whole_digits > INTEGER_DIGITS) number::fire_type_limit(TYPE_MONEY);
        whole = whole * 10 + (*s - '0');
    }
    if (point) {
        Amount place = UNIT;
        // The first decimal is worth 10000 units and the fifth 1, where the loop stops: .25 gives
        // 20000 + 5000, and a sixth digit is never read.
        for (const char* s = point + 1; s < end && place > 1; ++s) {
            place /= 10;
            fraction += (*s - '0') * place;
        }
    }
    // A fresh cell: the caller's may be uninitialised, and a flag taken
    // from it would mark a line break that the text never had.
    Amount a = whole * UNIT + fraction;
    // The sign is taken from the amount, so text such as -0 yields a zero without the sign flag.
    make_in(c, negative ? -a : a, index);
    return true;
}

// Odd positions are the high half of a byte. Digit 17, the units, and digit 18, the first decimal,
// therefore share byte 8 of the digits.
uint32_t digit(const Cell* c, int p) {
    uint8_t b = digit_bytes(c)[(p - 1) / 2];
    return (p & 1) ? b >> 4 : b & 0xF;
}

// Looks for a non-zero digit before the flag, since negating a zero leaves the sign bit set on it.
int sign_of(const Cell* c) {
    const uint8_t* d = digit_bytes(c);
    for (int i = 0; i < DIGITS / 2; ++i)
        if (d[i]) return (c->header & SIGN_FLAG) ? -1 : 1;
    return 0;
}

Amount amount(const Cell* c) {
    const uint8_t* d = digit_bytes(c);
    // Short independent chains: 12 digits and 10 digits, joined in 128 bits.
    uint64_t high = (FROM_BCD[d[0]] * 10000 + FROM_BCD[d[1]] * 100 + FROM_BCD[d[2]]) * 1000000 +
                    FROM_BCD[d[3]] * 10000 + FROM_BCD[d[4]] * 100 + FROM_BCD[d[5]];
    uint64_t low = (FROM_BCD[d[6]] * 10000 + FROM_BCD[d[7]] * 100 + FROM_BCD[d[8]]) * 10000 + FROM_BCD[d[9]] * 100 +
                   FROM_BCD[d[10]];
    // high is the first 12 digits and low the last 10. For 1.00000 the only non-zero byte is d[8],
    // 0x10, so low is 10 * 10000 = 100000 units.
    Amount a = static_cast<Amount>(high) * 10000000000 + low;
    return (c->header & SIGN_FLAG) ? -a : a;
}

Cell* make_in(Cell* c, Amount a, uint32_t currency) {
    bool negative = a < 0;
    if (negative) a = -a;
    // The packing below depends on this: with a under 10^22, high stays under 10^12 and each table
    // index under 100.
    if (a >= LIMIT) number::fire_type_limit(TYPE_MONEY);
    // Most amounts fit 64 bits, where dividing by a constant is a multiply.
    uint64_t high, low;
    if (a <= static_cast<Amount>(UINT64_MAX)) {
        auto v = static_cast<uint64_t>(a);
        high = v / 10000000000;
        low = v % 10000000000;
    } else {
        high = static_cast<uint64_t>(a / 10000000000);
        low = static_cast<uint64_t>(a % 10000000000);
    }
    // Has to come before the digits, because writing word 1 also covers the first three digit
    // bytes.
    cell::set(c, TYPE_MONEY | (negative ? SIGN_FLAG : 0), currency & 0xFF);
    uint8_t* d = digit_bytes(c);
    auto three = [](uint8_t* out, uint64_t x) {  // six digits into three bytes
        out[0] = TO_BCD[x / 10000];
        out[1] = TO_BCD[x / 100 % 100];
        out[2] = TO_BCD[x % 100];
    };
    three(d, high / 1000000);
    three(d + 3, high % 1000000);
    // For low = 1234567890, top is 1234 and fills two bytes as 12 34; the remaining 567890 fills
    // three as 56 78 90.
    uint64_t top = low / 1000000;  // four digits
    d[6] = TO_BCD[top / 100];
    d[7] = TO_BCD[top % 100];
    three(d + 8, low % 1000000);
    return c;
}

// Cannot raise type-limit: even the widest 32-bit integer is about 2.1 * 10^14 units.
Cell* from_integer(Cell* c, int32_t n) { return make_in(c, static_cast<Amount>(n) * UNIT, 0); }

Cell* from_float(Cell* c, double d, bool strict) {
    double m = d < 0 ? -d : d;
    Cell f;
    // The first test is written as a negation so that NaN, which fails every ordering, is refused
    // along with infinity and large values.
    if (!(m < 1e17) || (m != 0 && m < 1e-05)) fire_bad_make(TYPE_MONEY, float_::make_in(cell::set(&f, TYPE_FLOAT), d));
    // The shortest decimal text that reads back to the float, in plain
    // notation: the digits a reader sees are the ones the money keeps.
    char text[64];
    auto r = std::to_chars(text, text + sizeof text, m, std::chars_format::fixed);
    const char* end = r.ptr;
    // to_chars writes no closing null, so the search is bounded by the length written.
    const char* point = static_cast<const char*>(std::memchr(text, '.', static_cast<size_t>(end - text)));
    // 1.234567 has six decimals: strict refuses it, otherwise make_at cuts it to 1.23456.
    if (strict && point && end - point - 1 > SCALE)
        fire_bad_make(TYPE_MONEY, float_::make_in(cell::set(&f, TYPE_FLOAT), d));
    // The result can be ignored: false means an unknown currency, and no code is passed.
    make_at(c, d < 0, nullptr, text, point, end);
    return c;
}

int32_t to_integer(const Cell* c) {
    // Integer division drops the fraction towards zero, so -1.99999 becomes -1.
    Amount whole = amount(c) / UNIT;
    if (whole > INT32_MAX || whole < INT32_MIN) number::fire_type_limit(TYPE_INTEGER);
    return static_cast<int32_t>(whole);
}

double to_float(const Cell* c) {
    char t[48];
    // Ungrouped, because strtod would stop at a separator. Parsing starts after the "$", past any
    // sign and code, so the sign is put back at the end.
    int n = text(c, t, SCALE, false);
    t[n] = '\0';
    const char* digits = std::strchr(t, '$') + 1;
    double d = std::strtod(digits, nullptr);
    return sign_of(c) < 0 ? -d : d;
}

// Writes no closing null. The sign comes from the stored digits, not the ones shown: a zero gets
// no minus, but -0.00001 cut to two decimals reads -$0.00.
int text(const Cell* c, char* out, int decimals, bool group) {
    char* p = out;
    if (sign_of(c) < 0) *p++ = '-';
    if (uint32_t cur = currency(c)) {
        std::memcpy(p, currency_code(cur), 3);
        p += 3;
    }
    *p++ = '$';
    int first = 1;
    while (first <= INTEGER_DIGITS && digit(c, first) == 0) ++first;
    if (first > INTEGER_DIGITS) {
        *p++ = '0';
    } else {
        for (int q = first; q <= INTEGER_DIGITS; ++q) {
            *p++ = static_cast<char>('0' + digit(c, q));
            // Breaks fall after digits 2, 5, 8, 11 and 14, leaving three before the point: 1234567
            // fills digits 11 to 17 and reads 1'234'567.
            if (group && q < INTEGER_DIGITS && (q + 1) % 3 == 0) *p++ = '\'';
        }
    }
    if (decimals > 0) {
        *p++ = '.';
        for (int q = INTEGER_DIGITS + 1; q <= INTEGER_DIGITS + decimals; ++q) *p++ = static_cast<char>('0' + digit(c, q));
    }
    return static_cast<int>(p - out);
}

int32_t compare_amounts(const Cell* a, const Cell* b) {
    Amount x = amount(a), y = amount(b);
    // Built from two tests, since the difference of two 128-bit amounts need not fit the 32-bit
    // result.
    return (x > y) - (x < y);
}

}  // namespace zel::money
