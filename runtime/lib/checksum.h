// The checksums computed here rather than by the platform: CRC-32, Adler-32
// and the Internet (TCP) checksum.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zel::checksum {

// CRC-32 of ISO 3309 / IEEE 802.3 (reflected EDB88320h, initial and final
// complement), as a signed 32-bit integer.
int32_t crc32(const uint8_t* data, size_t n);
// Continues a CRC-32 over more data (`crc` a previous result; 0 to start).
uint32_t crc32_update(uint32_t crc, const uint8_t* data, size_t n);
// Adler-32 of RFC 1950.
int32_t adler32(const uint8_t* data, size_t n);
// The 16-bit Internet checksum of RFC 1071.
int32_t tcp(const uint8_t* data, size_t n);

}  // namespace zel::checksum
