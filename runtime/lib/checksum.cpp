// CRC-32 eight bytes at a step (eight tables, one per byte position, so the
// eight lookups of a step are independent), and Adler-32 with its modulo
// taken once per 5552 bytes, the most that cannot overflow 32 bits.
#include "runtime/lib/checksum.h"
#include <cstring>

namespace zel::checksum {

namespace {

struct CrcTables {
    uint32_t t[8][256];
    constexpr CrcTables() : t() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i)
            for (int k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    }
};
constexpr CrcTables CRC{};

constexpr uint32_t ADLER_MOD = 65521;
constexpr size_t ADLER_RUN = 5552;

}  // namespace

uint32_t crc32(uint32_t crc, const uint8_t* data, size_t length) {
    uint32_t c = ~crc;
    while (length >= 8) {
        uint32_t lo, hi;
        std::memcpy(&lo, data, 4);
        std::memcpy(&hi, data + 4, 4);
        lo ^= c;
        c = CRC.t[7][lo & 0xFF] ^ CRC.t[6][(lo >> 8) & 0xFF] ^ CRC.t[5][(lo >> 16) & 0xFF] ^ CRC.t[4][lo >> 24] ^
            CRC.t[3][hi & 0xFF] ^ CRC.t[2][(hi >> 8) & 0xFF] ^ CRC.t[1][(hi >> 16) & 0xFF] ^ CRC.t[0][hi >> 24];
        data += 8;
        length -= 8;
    }
    while (length--) c = CRC.t[0][(c ^ *data++) & 0xFF] ^ (c >> 8);
    return ~c;
}

uint32_t adler32(uint32_t adler, const uint8_t* data, size_t length) {
    uint32_t a = adler & 0xFFFF, b = adler >> 16;
    while (length > 0) {
        size_t n = length < ADLER_RUN ? length : ADLER_RUN;
        length -= n;
        while (n--) {
            a += *data++;
            b += a;
        }
        a %= ADLER_MOD;
        b %= ADLER_MOD;
    }
    return b << 16 | a;
}

uint32_t tcp(const uint8_t* data, size_t length) {
    // Summed in 64 bits: no length can carry out of the sum.
    uint64_t sum = 0;
    for (; length >= 2; length -= 2, data += 2) sum += (uint32_t{data[0]} << 8) | data[1];
    if (length) sum += uint32_t{data[0]} << 8;
    while (sum >> 16) sum = (sum >> 16) + (sum & 0xFFFF);
    return static_cast<uint32_t>(~sum & 0xFFFF);
}

}  // namespace zel::checksum
