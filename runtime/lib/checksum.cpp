// CRC-32 by slicing over eight tables (one table's walk, eight bytes a
// step), Adler-32 with its modulo deferred, and the Internet checksum.
#include "runtime/lib/checksum.h"
#include <array>
#include <cstring>

namespace zel::checksum {

namespace {

using Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tables make_tables() {
    Tables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
        for (int s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    return t;
}
constexpr Tables TABLES = make_tables();

}  // namespace

uint32_t crc32_update(uint32_t crc, const uint8_t* p, size_t n) {
    uint32_t c = ~crc;
    for (; n >= 8; n -= 8, p += 8) {
        uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + 4, 4);
        lo ^= c;
        c = TABLES[7][lo & 0xFF] ^ TABLES[6][(lo >> 8) & 0xFF] ^ TABLES[5][(lo >> 16) & 0xFF] ^ TABLES[4][lo >> 24] ^
            TABLES[3][hi & 0xFF] ^ TABLES[2][(hi >> 8) & 0xFF] ^ TABLES[1][(hi >> 16) & 0xFF] ^ TABLES[0][hi >> 24];
    }
    while (n--) c = (c >> 8) ^ TABLES[0][(c ^ *p++) & 0xFF];
    return ~c;
}

int32_t crc32(const uint8_t* data, size_t n) { return static_cast<int32_t>(crc32_update(0, data, n)); }

int32_t adler32(const uint8_t* p, size_t n) {
    // 5552 bytes is the most that cannot overflow b before the modulo.
    constexpr uint32_t MOD = 65521;
    uint32_t a = 1, b = 0;
    while (n > 0) {
        size_t block = n < 5552 ? n : 5552;
        n -= block;
        while (block--) {
            a += *p++;
            b += a;
        }
        a %= MOD;
        b %= MOD;
    }
    return static_cast<int32_t>((b << 16) | a);
}

int32_t tcp(const uint8_t* p, size_t n) {
    // Summed in 64 bits: no length can carry out of the sum.
    uint64_t sum = 0;
    for (; n >= 2; n -= 2, p += 2) sum += (uint32_t{p[0]} << 8) | p[1];
    if (n) sum += uint32_t{p[0]} << 8;
    while (sum >> 16) sum = (sum >> 16) + (sum & 0xFFFF);
    return static_cast<int32_t>(~sum & 0xFFFF);
}

}  // namespace zel::checksum
