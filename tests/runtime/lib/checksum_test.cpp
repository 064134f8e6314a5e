// CRC-32 and Adler-32 against their published check values, and summing in
// pieces against summing at once.
#include <gtest/gtest.h>
#include <string>
#include "runtime/lib/checksum.h"

namespace zel::checksum {
namespace {

const uint8_t* u8(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(Checksum, CheckValues) {
    EXPECT_EQ(crc32(0, u8("123456789"), 9), 0xCBF43926u);
    EXPECT_EQ(crc32(0, u8(""), 0), 0u);
    EXPECT_EQ(adler32(ADLER_START, u8("Wikipedia"), 9), 0x11E60398u);
    EXPECT_EQ(adler32(ADLER_START, u8(""), 0), 1u);
}

TEST(Checksum, PiecesEqualTheWhole) {
    std::string s;
    for (int i = 0; i < 20000; ++i) s += static_cast<char>(i * 7 + i / 13);
    for (size_t cut : {0u, 1u, 7u, 8u, 5552u, 5553u, 19999u}) {
        EXPECT_EQ(crc32(crc32(0, u8(s), cut), u8(s) + cut, s.size() - cut), crc32(0, u8(s), s.size()));
        EXPECT_EQ(adler32(adler32(ADLER_START, u8(s), cut), u8(s) + cut, s.size() - cut),
                  adler32(ADLER_START, u8(s), s.size()));
    }
}

}  // namespace
}  // namespace zel::checksum
