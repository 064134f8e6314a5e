// The CRC-32 of zip, gzip and PNG (reflected polynomial EDB88320h) and
// Adler-32, over byte buffers. Both continue from a previous value, so a
// long input can be summed in pieces: crc32(crc32(0, a), b) is the CRC of a
// followed by b.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zel::checksum {

uint32_t crc32(uint32_t crc, const uint8_t* data, size_t length);
uint32_t adler32(uint32_t adler, const uint8_t* data, size_t length);

constexpr uint32_t ADLER_START = 1;

}  // namespace zel::checksum
