// The checksum native: CRC-32, Adler-32 and the TCP checksum as integers,
// the digests and their HMAC (/with) as binaries.
#include <cstring>
#include <string>
#include "platform/digest.h"
#include "platform/file_probe.h"
#include "runtime/datatypes/binary.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/url.h"
#include "runtime/datatypes/word.h"
#include "runtime/natives/natives_list.h"
#include "runtime/natives/natives_support.h"
#include "runtime/lib/checksum.h"

namespace zel::natives {

namespace {

enum Kind { CRC32, TCP, ADLER32, HASH, DIGEST };
struct MethodEntry {
    const char* name;
    Kind kind;
    digest::Method digest;
};
constexpr MethodEntry METHODS[] = {
    {"crc32", CRC32, digest::MD5},    {"tcp", TCP, digest::MD5},         {"adler32", ADLER32, digest::MD5},
    {"hash", HASH, digest::MD5},      {"md5", DIGEST, digest::MD5},      {"sha1", DIGEST, digest::SHA1},
    {"sha256", DIGEST, digest::SHA256}, {"sha384", DIGEST, digest::SHA384}, {"sha512", DIGEST, digest::SHA512},
};

const MethodEntry* method_of(const Cell* w) {
    for (const MethodEntry& m : METHODS)
        if (symbol::resolve(word::symbol(w)) == symbol::resolve(symbol::make(m.name))) return &m;
    return nullptr;
}

// A view of the bytes a value stands for: a binary! in place (nothing
// allocates while the view is used), a string! as UTF-8, a file! read whole.
struct Bytes {
    std::string own;
    const uint8_t* p = nullptr;
    size_t n = 0;
};

void bytes_of(const Cell* value, Bytes* b) {
    Cell v = *value;
    switch (cell::type(&v)) {
        case TYPE_BINARY:
            b->n = binary::rs_length(&v);
            b->p = binary::rs_head(&v);
            return;
        case TYPE_STRING: b->own = string::to_utf8(&v); break;
        case TYPE_FILE:
            if (!platform::read_whole_file(file::to_os_path(&v).c_str(), b->own)) fire(ERR_ACCESS, "cannot-open", &v);
            break;
        default: fire(ERR_SCRIPT, "invalid-arg", &v);
    }
    b->p = reinterpret_cast<const uint8_t*>(b->own.data());
    b->n = b->own.size();
}

[[noreturn]] void refuse_with(const Cell* method) {
    Cell with_word;
    word::make_at(symbol::make("with"), &with_word);
    fire(ERR_SCRIPT, "invalid-refine-arg", &with_word, method);
}

void result_integer(int32_t v) {
    Cell r;
    set_integer(&r, v);
    result(&r);
}

}  // namespace

void checksum_(const int32_t* refs) {
    Cell method = *arg(1);
    const MethodEntry* m = method_of(&method);
    if (!m) fire(ERR_SCRIPT, "invalid-arg", &method);
    bool with = ref(refs, 0);
    Cell spec;
    if (with) {
        spec = *arg(refs[0]);
        uint32_t t = cell::type(&spec);
        if (m->kind != DIGEST && m->kind != HASH) refuse_with(&method);
        if (t != TYPE_BINARY && t != TYPE_STRING && t != TYPE_INTEGER) fire(ERR_SCRIPT, "invalid-arg", &spec);
        if (m->kind == HASH && t != TYPE_INTEGER) refuse_with(&spec);
    } else if (m->kind == HASH) {
        refuse_with(&method);
    }
    // The table-size hash has no scheme yet; a made-up number would pass
    // for a real one.
    if (m->kind == HASH) fire(ERR_INTERNAL, "not-done", &method);

    Bytes data;
    bytes_of(arg(0), &data);
    switch (m->kind) {
        case CRC32: result_integer(static_cast<int32_t>(checksum::crc32(0, data.p, data.n))); return;
        case TCP: result_integer(static_cast<int32_t>(checksum::tcp(data.p, data.n))); return;
        case ADLER32: result_integer(static_cast<int32_t>(checksum::adler32(checksum::ADLER_START, data.p, data.n))); return;
        default: break;
    }
    uint8_t out[64];
    bool ok;
    if (with) {
        if (cell::type(&spec) == TYPE_INTEGER) fire(ERR_SCRIPT, "invalid-arg", &spec);
        Bytes key;
        bytes_of(&spec, &key);
        ok = digest::hmac(m->digest, data.p, data.n, key.p, key.n, out);
    } else {
        ok = digest::compute(m->digest, data.p, data.n, out);
    }
    // A failed digest leaves its buffer unfilled: never a result.
    if (!ok) fire(ERR_SCRIPT, "invalid-arg", &method);
    result(binary::push_bytes(out, digest::size_of(m->digest)));
}

}  // namespace zel::natives
