// The deflate, zlib and gzip codecs: exact outputs of the compressor, round
// trips, the measuring call, and malformed streams, each answered by its
// status without a read or write outside the buffers (the sanitized build
// checks that).
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "platform/deflate/deflate.h"
#include "runtime/lib/checksum.h"

namespace zel::deflate {
namespace {

using Bytes = std::vector<uint8_t>;
using Fn = Status (*)(uint8_t*, size_t&, const uint8_t*, size_t);

struct Result {
    Status status;
    Bytes bytes;
};

// As the natives call: room for the input + 32 bytes, then once more with
// the size answered.
Result run(Fn fn, const Bytes& in) {
    size_t size = in.size() + 32;
    Bytes out(size);
    Status status = fn(out.data(), size, in.data(), in.size());
    if (status == NO_ROOM) {
        out.assign(size, 0);
        status = fn(out.data(), size, in.data(), in.size());
    }
    if (status == OK) out.resize(size);
    return {status, out};
}

Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes hex(const char* h) {
    Bytes b;
    for (; h[0] && h[1]; h += 2) b.push_back(static_cast<uint8_t>(std::stoi(std::string(h, 2), nullptr, 16)));
    return b;
}

// Writes a hand-made stream: values least significant bit first, Huffman
// codes most significant first.
struct Bits {
    Bytes out;
    unsigned n = 0;
    void bit(unsigned b) {
        if (n % 8 == 0) out.push_back(0);
        out.back() |= static_cast<uint8_t>(b << (n % 8));
        ++n;
    }
    Bits& value(uint32_t v, unsigned k) {
        for (unsigned i = 0; i < k; ++i) bit((v >> i) & 1);
        return *this;
    }
    Bits& code(uint32_t c, unsigned len) {
        for (unsigned i = len; i-- > 0;) bit((c >> i) & 1);
        return *this;
    }
};

Bytes text(size_t n) {
    std::string words[] = {"block ", "word ", "context ", "series ", "value\n", "the ", "of "};
    std::mt19937 rng(7);
    std::string s;
    while (s.size() < n) s += words[rng() % 7];
    s.resize(n);
    return bytes(s);
}

Bytes noise(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
}

TEST(Deflate, CompressorOutputsAreExact) {
    struct Case {
        Fn fn;
        std::string in;
        const char* out;
    } cases[] = {
        {compress, "", "0300"},
        // Three literals, then one match of length 6 at distance 3.
        {compress, "abcabcabc", "4B4C4A862000"},
        {zlib_compress, "", "7801030000000001"},
        {gzip_compress, "", "1F8B0800000000000404030000000000000000"  "00"},
    };
    for (const Case& c : cases) {
        Result r = run(c.fn, bytes(c.in));
        EXPECT_EQ(r.status, OK);
        EXPECT_EQ(r.bytes, hex(c.out)) << c.in;
    }
}

TEST(Deflate, LongRunBecomesFewMatches) {
    Bytes run1000(1000, 'x');
    Result r = run(compress, run1000);
    ASSERT_EQ(r.status, OK);
    // One literal, then matches of at most 258 bytes at distance 1: four of them.
    EXPECT_LE(r.bytes.size(), 16u);
    EXPECT_EQ(run(decompress, r.bytes).bytes, run1000);
}

TEST(Deflate, ZeroCapacityMeasures) {
    Bytes in = text(5000);
    Bytes packed = run(compress, in).bytes;
    size_t size = 0;
    EXPECT_EQ(decompress(nullptr, size, packed.data(), packed.size()), NO_ROOM);
    EXPECT_EQ(size, in.size());
    size = 0;
    EXPECT_EQ(compress(nullptr, size, in.data(), in.size()), NO_ROOM);
    EXPECT_EQ(size, packed.size());
    // A capacity short by one byte writes nothing past it.
    Bytes out(in.size() + 1, 0xEE);
    size = in.size() - 1;
    EXPECT_EQ(decompress(out.data(), size, packed.data(), packed.size()), NO_ROOM);
    EXPECT_EQ(out[in.size() - 1], 0xEE);
    EXPECT_TRUE(std::equal(in.begin(), in.end() - 1, out.begin()));
}

TEST(Deflate, RoundTrips) {
    const Bytes inputs[] = {Bytes{}, Bytes{42}, noise(100000, 1), text(300000), text(10 << 20)};
    const std::pair<Fn, Fn> codecs[] = {
        {compress, decompress}, {zlib_compress, zlib_decompress}, {gzip_compress, gzip_decompress}};
    for (const auto& [pack, unpack] : codecs) {
        for (const Bytes& in : inputs) {
            Result packed = run(pack, in);
            ASSERT_EQ(packed.status, OK);
            Result back = run(unpack, packed.bytes);
            ASSERT_EQ(back.status, OK) << status_text(back.status);
            EXPECT_EQ(back.bytes, in);
        }
    }
}

TEST(Deflate, GzipInputPassesThroughTheCompressor) {
    Bytes g = run(gzip_compress, text(1000)).bytes;
    EXPECT_EQ(run(gzip_compress, g).bytes, g);
}

Bytes gzip_with(uint8_t flags, const Bytes& fields, const Bytes& deflated, uint32_t crc, uint32_t size) {
    Bytes g = {0x1F, 0x8B, 0x08, flags, 0, 0, 0, 0, 0, 3};
    for (uint8_t b : fields) g.push_back(b);
    for (uint8_t b : deflated) g.push_back(b);
    for (uint32_t v : {crc, size})
        for (int i = 0; i < 4; ++i) g.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return g;
}

TEST(Deflate, MalformedStreamsAreRefused) {
    Bytes hello = bytes("hello, hello");
    Bytes deflated = run(compress, hello).bytes;
    uint32_t crc = checksum::crc32(0, hello.data(), hello.size());
    Bytes zlib_ok = run(zlib_compress, hello).bytes;
    Bytes zlib_bad_sum = zlib_ok;
    zlib_bad_sum.back() ^= 1;
    Bytes zlib_9c = zlib_ok;
    zlib_9c[1] = 0x9C;
    Bytes zlib_dictionary = zlib_ok;
    zlib_dictionary[1] = 0xBB;  // a multiple of 31 with the preset-dictionary bit
    Bytes name_field = bytes("name");  // no NUL
    Bytes extra_into_trailer = {0xFF, 0x00};
    Bytes hcrc_field = {0x00, 0x00};
    Bytes truncated = run(compress, text(2000)).bytes;
    truncated.resize(truncated.size() / 2);
    Bytes stored_bad_nlen = {0x01, 0x03, 0x00, 0x00, 0x00, 'a', 'b', 'c'};
    struct Case {
        const char* what;
        Fn fn;
        Bytes in;
        Status status;
    } cases[] = {
        {"stored block past the input", decompress, {0x01, 0x0A, 0x00, 0xF5, 0xFF, 'a', 'b'}, STORED_PAST_END},
        {"stored block with a wrong NLEN", decompress, stored_bad_nlen, BAD_CODE},
        {"reserved block type", decompress, {0x07}, RESERVED_BLOCK},
        // Length symbol 257 first, distance 1: nothing to copy from.
        {"first match at distance 1", decompress, Bits().value(1, 1).value(1, 2).code(1, 7).code(0, 5).code(0, 7).out,
         DISTANCE_TOO_FAR},
        // A code-length code of symbols 0 and 18 sends 258 zero lengths: no
        // literal, and no end code.
        {"all lengths zero", decompress,
         Bits().value(1, 1).value(2, 2).value(0, 5).value(0, 5).value(0, 4)
             .value(0, 3).value(0, 3).value(1, 3).value(1, 3)
             .code(1, 1).value(127, 7).code(1, 1).value(109, 7).out,
         BAD_CODE},
        {"a repeat before any length", decompress,
         Bits().value(1, 1).value(2, 2).value(0, 5).value(0, 5).value(0, 4).value(1, 3).value(0, 3).value(0, 3)
             .value(1, 3).code(1, 1).value(0, 2).out,
         BAD_CODE},
        {"more than 286 literal lengths", decompress, Bits().value(1, 1).value(2, 2).value(30, 5).out, BAD_CODE},
        {"stream cut in the middle", decompress, truncated, CUT_SHORT},
        {"empty input", decompress, {}, CUT_SHORT},
        {"zlib with a wrong checksum", zlib_decompress, zlib_bad_sum, BAD_CONTAINER},
        {"zlib with a preset dictionary", zlib_decompress, zlib_dictionary, BAD_CONTAINER},
        {"zlib shorter than its frame", zlib_decompress, {0x78, 0x01, 0x03}, BAD_CONTAINER},
        {"gzip with an unended name", gzip_decompress, gzip_with(0x08, name_field, {}, 0, 0), BAD_CONTAINER},
        {"gzip extra field into the trailer", gzip_decompress,
         gzip_with(0x04, extra_into_trailer, deflated, crc, 12), BAD_CONTAINER},
        {"gzip with a wrong header CRC", gzip_decompress, gzip_with(0x02, hcrc_field, deflated, crc, 12), BAD_CONTAINER},
        {"gzip with a wrong CRC", gzip_decompress, gzip_with(0, {}, deflated, crc ^ 1, 12), BAD_CONTAINER},
        {"gzip with a short ISIZE", gzip_decompress, gzip_with(0, {}, deflated, crc, 11), BAD_CONTAINER},
        {"gzip with a long ISIZE", gzip_decompress, gzip_with(0, {}, deflated, crc, 13), BAD_CONTAINER},
        // 20 bytes that claim 4 GB: refused before any buffer is sized.
        {"gzip claiming 4 GB", gzip_decompress, gzip_with(0, {}, {0x03, 0x00}, 0, 0xFFFFFFFF), BAD_CONTAINER},
        {"gzip with reserved flags", gzip_decompress, gzip_with(0x20, {}, deflated, crc, 12), BAD_CONTAINER},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.fn, c.in).status, c.status) << c.what;
    // The zlib header 78 9C passes (the checksum then fails only if wrong).
    EXPECT_EQ(run(zlib_decompress, zlib_9c).status, OK);
    // A gzip header with every field, well made, decodes.
    Bytes fields = {0x02, 0x00, 'x', 'y'};
    for (char ch : std::string("file.txt")) fields.push_back(static_cast<uint8_t>(ch));
    fields.push_back(0);
    fields.push_back('c');
    fields.push_back(0);
    Bytes head = {0x1F, 0x8B, 0x08, 0x1E, 0, 0, 0, 0, 0, 3};
    for (uint8_t b : fields) head.push_back(b);
    uint32_t hcrc = checksum::crc32(0, head.data(), head.size());
    fields.push_back(static_cast<uint8_t>(hcrc));
    fields.push_back(static_cast<uint8_t>(hcrc >> 8));
    Result full = run(gzip_decompress, gzip_with(0x1E, fields, deflated, crc, 12));
    EXPECT_EQ(full.status, OK);
    EXPECT_EQ(full.bytes, hello);
}

// Damaged streams end with some status: never a hang, a crash, or an
// answer that disagrees with the data (the checksums catch that).
TEST(Deflate, DamagedStreamsEndCleanly) {
    Bytes in = text(20000);
    Bytes packed[] = {run(zlib_compress, in).bytes, run(gzip_compress, in).bytes};
    std::mt19937 rng(11);
    Bytes out(1 << 20);
    for (int i = 0; i < 3000; ++i) {
        Bytes b = packed[i % 2];
        for (int k = 1 + static_cast<int>(rng() % 4); k > 0; --k) b[rng() % b.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
        if (rng() % 4 == 0) b.resize(rng() % b.size());
        size_t size = out.size();
        Status s = (i % 2 ? gzip_decompress : zlib_decompress)(out.data(), size, b.data(), b.size());
        if (s == OK) {
            EXPECT_EQ(Bytes(out.begin(), out.begin() + size), in);
        }
    }
}

}  // namespace
}  // namespace zel::deflate
