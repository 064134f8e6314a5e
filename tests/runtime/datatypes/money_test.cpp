// money!: the cell's digit layout (what stored values and the binary
// codec rely on), the shown decimals setting, and the amount at its limits.
#include "runtime/datatypes/money.h"
#include "tests/runtime/datatypes/number_test_support.h"

namespace zel {
namespace {

using namespace test;

class MoneyTest : public RuntimeTest {};

Cell M(money::Amount a, uint32_t currency = 0) {
    Cell c;
    return *money::make_in(&c, a, currency);
}

TEST_F(MoneyTest, DigitLayout) {
    // $12345678901234567.89012: digit p in byte 5 + (p - 1) / 2, high nibble for odd p.
    const auto usd = static_cast<uint32_t>(money::currency_index("usd", 3));
    // The amount counts steps of 0.00001. Its 22 digits don't fit a 64-bit literal, so it is built
    // from 19 digits shifted by three places plus the last 012.
    Cell c = M(money::Amount{1234567890123456789} * 1000 + 12, usd);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&c);
    const uint8_t want[11] = {0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x56, 0x78, 0x90, 0x12};
    for (int i = 0; i < 11; ++i) EXPECT_EQ(bytes[5 + i], want[i]) << i;
    EXPECT_EQ(bytes[4], usd);
    // Digits are numbered from 1 at the most significant end. The amount repeats 1 to 9 and 0, so
    // digit p is p % 10: digit 10 is 0 and digit 22 is 2.
    for (int p = 1; p <= money::DIGITS; ++p) EXPECT_EQ(money::digit(&c, p), uint32_t(p % 10)) << p;
    EXPECT_EQ(c.header & money::SIGN_FLAG, 0u);
    // The sign is a header flag, apart from the digits.
    EXPECT_NE(M(-5).header & money::SIGN_FLAG, 0u);
    EXPECT_EQ(mold(c), "USD$12345678901234567.89");
}

TEST_F(MoneyTest, AmountsRoundTripAtTheLimits) {
    // UINT64_MAX and the amount after it straddle the 64-bit edge, where a lost carry would show.
    // LIMIT itself is already out of range, on both sides.
    for (money::Amount a : {money::Amount{0}, money::Amount{1}, money::Amount{-1}, money::LIMIT - 1, -(money::LIMIT - 1),
                            money::Amount{UINT64_MAX}, money::Amount{UINT64_MAX} + 1, money::Amount{9999999999}}) {
        Cell c = M(a);
        EXPECT_TRUE(money::amount(&c) == a);
    }
    EXPECT_EQ(raised_id([] { M(money::LIMIT); }), "type-limit");
    EXPECT_EQ(raised_id([] { M(-money::LIMIT); }), "type-limit");
}

TEST_F(MoneyTest, ShownDecimals) {
    struct Case {
        int32_t digits;
        const char* form;
    };
    // Surplus decimals are cut, not rounded: 1234.56780 with one digit shows .5, not .6. A setting
    // of 9 shows all five decimals, and -1 shows two.
    const Case cases[] = {{0, "$1'234"}, {1, "$1'234.5"}, {2, "$1'234.56"}, {5, "$1'234.56780"},
                          {9, "$1'234.56780"}, {-1, "$1'234.56"}};
    Cell c = M(123456780);
    auto set_digits = [](int32_t digits) {
        std::string line = "system/options/money-digits: " + std::to_string(digits);
        eval_text(line.c_str());
    };
    for (const Case& k : cases) {
        set_digits(k.digits);
        EXPECT_EQ(form(c), k.form) << k.digits;
        // mold with the all flag ignores the setting and leaves out the ' separators.
        EXPECT_EQ(mold(c, true), "$1234.56780");
    }
    // The setting lives in the system object, not in this test, so it is put back to 2.
    set_digits(2);
}

}  // namespace
}  // namespace zel
