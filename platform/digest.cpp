#include "platform/digest.h"
#include <openssl/evp.h>
#include <cstring>
#include <memory>

namespace zel::digest {

namespace {

const EVP_MD* algorithm(Method m) {
    switch (m) {
        case MD5: return EVP_md5();
        case SHA1: return EVP_sha1();
        case SHA256: return EVP_sha256();
        case SHA384: return EVP_sha384();
        case SHA512: return EVP_sha512();
    }
    return nullptr;
}

struct FreeContext {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Context = std::unique_ptr<EVP_MD_CTX, FreeContext>;

// One digest over two pieces, as HMAC's inner and outer passes need.
bool compute2(Method m, const uint8_t* a, size_t an, const uint8_t* b, size_t bn, uint8_t* out) {
    Context ctx(EVP_MD_CTX_new());
    unsigned int written = 0;
    return ctx && EVP_DigestInit_ex(ctx.get(), algorithm(m), nullptr) == 1 &&
           EVP_DigestUpdate(ctx.get(), a, an) == 1 && (bn == 0 || EVP_DigestUpdate(ctx.get(), b, bn) == 1) &&
           EVP_DigestFinal_ex(ctx.get(), out, &written) == 1 && written == size_of(m);
}

}  // namespace

size_t size_of(Method m) {
    static constexpr size_t SIZES[] = {16, 20, 32, 48, 64};
    return SIZES[m];
}

size_t block_size_of(Method m) { return m == SHA384 || m == SHA512 ? 128 : 64; }

bool compute(Method m, const uint8_t* data, size_t n, uint8_t* out) { return compute2(m, data, n, nullptr, 0, out); }

bool hmac(Method m, const uint8_t* data, size_t n, const uint8_t* key, size_t key_n, uint8_t* out) {
    const size_t block = block_size_of(m), size = size_of(m);
    uint8_t hashed_key[64];
    if (key_n > block) {
        if (!compute(m, key, key_n, hashed_key)) return false;
        key = hashed_key;
        key_n = size;
    }
    uint8_t inner_pad[128] = {}, outer_pad[128] = {};
    if (key_n) {  // an empty key may come without an address
        std::memcpy(inner_pad, key, key_n);
        std::memcpy(outer_pad, key, key_n);
    }
    for (size_t i = 0; i < block; ++i) {
        inner_pad[i] ^= 0x36;
        outer_pad[i] ^= 0x5C;
    }
    uint8_t inner[64];
    return compute2(m, inner_pad, block, data, n, inner) && compute2(m, outer_pad, block, inner, size, out);
}

}  // namespace zel::digest
