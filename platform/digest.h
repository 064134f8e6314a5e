// Message digests (MD5, SHA-1, SHA-256, SHA-384, SHA-512) and their HMAC,
// through OpenSSL's libcrypto.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zel::digest {

enum Method { MD5, SHA1, SHA256, SHA384, SHA512 };

// The digest's size in bytes, and the HMAC block size.
size_t size_of(Method m);
size_t block_size_of(Method m);

// Writes the digest of the data to `out` (size_of(m) bytes); false when
// the library failed, and then `out` is not to be used.
bool compute(Method m, const uint8_t* data, size_t n, uint8_t* out);
// The HMAC of RFC 2104 with the key; false when the library failed.
bool hmac(Method m, const uint8_t* data, size_t n, const uint8_t* key, size_t key_n, uint8_t* out);

}  // namespace zel::digest
