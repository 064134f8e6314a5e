// The CRC-32 of zip, gzip and PNG (reflected polynomial EDB88320h),
// Adler-32 and the Internet checksum, over byte buffers. CRC-32 and
// Adler-32 continue from a previous value, so a long input can be summed in
// pieces: crc32(crc32(0, a), b) is the CRC of a followed by b.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zel::checksum {

uint32_t crc32(uint32_t crc, const uint8_t* data, size_t length);
uint32_t adler32(uint32_t adler, const uint8_t* data, size_t length);

constexpr uint32_t ADLER_START = 1;

// The 16-bit Internet checksum of RFC 1071 (the TCP checksum).
uint32_t tcp(const uint8_t* data, size_t length);

}  // namespace zel::checksum
