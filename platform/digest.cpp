#include "platform/digest.h"
#include <dlfcn.h>
#include <openssl/evp.h>
#include <cstring>
#include <memory>
#include "platform/os.h"

namespace zel::digest {

namespace {

// libcrypto is opened at the first digest rather than linked: loaded with
// the interpreter, its relocated tables took over a MiB of every script's
// memory (and part of its start-up), though few scripts take a digest.
struct Crypto {
    bool loaded = false;
    decltype(&EVP_md5) md5;
    decltype(&EVP_sha1) sha1;
    decltype(&EVP_sha256) sha256;
    decltype(&EVP_sha384) sha384;
    decltype(&EVP_sha512) sha512;
    decltype(&EVP_MD_CTX_new) ctx_new;
    decltype(&EVP_MD_CTX_free) ctx_free;
    decltype(&EVP_DigestInit_ex) init;
    decltype(&EVP_DigestUpdate) update;
    decltype(&EVP_DigestFinal_ex) final;
};

using platform::find_entry;

const Crypto& crypto() {
    static const Crypto c = [] {
        Crypto c;
        void* lib = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return c;
        c.loaded = find_entry(lib, "EVP_md5", c.md5) && find_entry(lib, "EVP_sha1", c.sha1) &&
                   find_entry(lib, "EVP_sha256", c.sha256) && find_entry(lib, "EVP_sha384", c.sha384) &&
                   find_entry(lib, "EVP_sha512", c.sha512) && find_entry(lib, "EVP_MD_CTX_new", c.ctx_new) &&
                   find_entry(lib, "EVP_MD_CTX_free", c.ctx_free) && find_entry(lib, "EVP_DigestInit_ex", c.init) &&
                   find_entry(lib, "EVP_DigestUpdate", c.update) && find_entry(lib, "EVP_DigestFinal_ex", c.final);
        return c;
    }();
    return c;
}

const EVP_MD* algorithm(const Crypto& c, Method m) {
    switch (m) {
        case MD5: return c.md5();
        case SHA1: return c.sha1();
        case SHA256: return c.sha256();
        case SHA384: return c.sha384();
        case SHA512: return c.sha512();
    }
    return nullptr;
}

struct FreeContext {
    void operator()(EVP_MD_CTX* ctx) const { crypto().ctx_free(ctx); }
};
using Context = std::unique_ptr<EVP_MD_CTX, FreeContext>;

// One digest over two pieces, as HMAC's inner and outer passes need. False
// too when libcrypto cannot be opened.
bool compute2(Method m, const uint8_t* a, size_t an, const uint8_t* b, size_t bn, uint8_t* out) {
    const Crypto& c = crypto();
    if (!c.loaded) return false;
    Context ctx(c.ctx_new());
    unsigned int written = 0;
    return ctx && c.init(ctx.get(), algorithm(c, m), nullptr) == 1 && c.update(ctx.get(), a, an) == 1 &&
           (bn == 0 || c.update(ctx.get(), b, bn) == 1) && c.final(ctx.get(), out, &written) == 1 &&
           written == size_of(m);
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
