// The zlib container (a 2-byte header and the Adler-32 of the data,
// big-endian) and the gzip container (a 10-byte header with optional fields,
// then the CRC-32 and the length of the data, little-endian) around a
// deflate stream.
#include <cstring>
#include <initializer_list>
#include "platform/deflate/deflate.h"
#include "runtime/lib/checksum.h"

namespace zel::deflate {

namespace {

constexpr size_t ZLIB_OVERHEAD = 6;   // header 2, trailer 4
constexpr size_t GZIP_HEADER = 10;
constexpr size_t GZIP_TRAILER = 8;
constexpr size_t GZIP_OVERHEAD = GZIP_HEADER + GZIP_TRAILER;

constexpr uint8_t GZIP_FHCRC = 0x02, GZIP_FEXTRA = 0x04, GZIP_FNAME = 0x08, GZIP_FCOMMENT = 0x10;

void put_be32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
void put_le32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
uint32_t be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }
uint32_t le32(const uint8_t* p) { return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]; }

// The third byte is the method, 8 for deflate; the gzip magic with another method does not count
// as gzip here.
bool is_gzip(const uint8_t* in, size_t length) {
    return length > 2 && in[0] == 0x1F && in[1] == 0x8B && in[2] == 0x08;
}

}  // namespace

Status zlib_compress(uint8_t* out, size_t& size, const uint8_t* in, size_t length) {
    if (size < ZLIB_OVERHEAD) {
        size = length + ZLIB_OVERHEAD;
        return BAD_CONTAINER;
    }
    size_t capacity = size;
    // Method 8 with a 32K window; the second byte makes the pair a multiple of 31, as the format
    // asks: 0x7801 is 30721, or 31 x 991.
    out[0] = 0x78;
    out[1] = 0x01;
    // The stream may fill the room of the trailer: that is told after it.
    size_t body = capacity - 2;
    Status status = compress(out + 2, body, in, length);
    // compress also counts the bytes it had no room for, so size tells what is needed on NO_ROOM
    // too. With a capacity of 10, a stream of 6 fits the 8 bytes after the header, but size
    // becomes 12 and the check below refuses it.
    size = body + ZLIB_OVERHEAD;
    if (status != OK) return status;
    if (size > capacity) return NO_ROOM;
    put_be32(out + 2 + body, checksum::adler32(checksum::ADLER_START, in, length));
    return OK;
}

Status zlib_decompress(uint8_t* out, size_t& size, const uint8_t* in, size_t length) {
    if (length < ZLIB_OVERHEAD) return BAD_CONTAINER;
    unsigned cmf = in[0], flg = in[1];
    // Refused are a failed header check, a method other than deflate, a window over 32K and a
    // preset dictionary.
    if ((cmf * 256 + flg) % 31 != 0 || (cmf & 0x0F) != 8 || (cmf & 0x80) || (flg & 0x20)) return BAD_CONTAINER;
    Status status = decompress(out, size, in + 2, length - ZLIB_OVERHEAD);
    if (status != OK) return status;
    // The checksum covers the decompressed bytes, whose count decompress has left in size.
    return checksum::adler32(checksum::ADLER_START, out, size) == be32(in + length - 4) ? OK : BAD_CONTAINER;
}

Status gzip_compress(uint8_t* out, size_t& size, const uint8_t* in, size_t length) {
    // Data that is gzip already goes through unchanged.
    if (is_gzip(in, length)) {
        size_t capacity = size;
        size = length;
        if (capacity < length) return NO_ROOM;
        std::memcpy(out, in, length);
        return OK;
    }
    if (size < GZIP_OVERHEAD) {
        size = length + GZIP_OVERHEAD;
        return BAD_CONTAINER;
    }
    // The trailer's length field has 32 bits, so longer data cannot be described.
    if (length >= (size_t{1} << 32)) return TOO_LARGE;
    // No flags and a zero time stamp: the header is the same for all data compressed here, so
    // equal data gives equal output.
    static constexpr uint8_t HEADER[GZIP_HEADER] = {0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0x04, 0x04};
    size_t capacity = size;
    std::memcpy(out, HEADER, GZIP_HEADER);
    size_t body = capacity - GZIP_HEADER;
    Status status = compress(out + GZIP_HEADER, body, in, length);
    size = body + GZIP_OVERHEAD;
    if (status != OK) return status;
    if (size > capacity) return NO_ROOM;
    put_le32(out + GZIP_HEADER + body, checksum::crc32(0, in, length));
    put_le32(out + GZIP_HEADER + body + 4, static_cast<uint32_t>(length));
    return OK;
}

Status gzip_decompress(uint8_t* out, size_t& size, const uint8_t* in, size_t length) {
    // Flag values from 0x20 up set reserved bits, whose meaning is unknown here.
    if (length < GZIP_OVERHEAD || !is_gzip(in, length) || in[3] >= 0x20) return BAD_CONTAINER;
    // Every header field must end before the trailer begins.
    size_t limit = length - GZIP_TRAILER, at = GZIP_HEADER;
    uint8_t flags = in[3];
    if (flags & GZIP_FEXTRA) {
        if (at + 2 > limit) return BAD_CONTAINER;
        // Little-endian: the bytes 05 01 mean 261. at is no greater than limit after the step
        // below, so the subtraction cannot wrap.
        size_t extra = in[at] | size_t{in[at + 1]} << 8;
        at += 2;
        if (extra > limit - at) return BAD_CONTAINER;
        at += extra;
    }
    // The name comes before the comment, each ended by a zero byte; the search stops at limit, and
    // at moves past the zero.
    for (uint8_t field : {GZIP_FNAME, GZIP_FCOMMENT}) {
        if (!(flags & field)) continue;
        const void* nul = std::memchr(in + at, 0, limit - at);
        if (!nul) return BAD_CONTAINER;
        at = static_cast<size_t>(static_cast<const uint8_t*>(nul) - in) + 1;
    }
    if (flags & GZIP_FHCRC) {
        if (at + 2 > limit) return BAD_CONTAINER;
        // The field holds the low 16 bits of the CRC-32 of all header bytes before it.
        uint32_t crc = checksum::crc32(0, in, at) & 0xFFFF;
        if (crc != (in[at] | uint32_t{in[at + 1]} << 8)) return BAD_CONTAINER;
        at += 2;
    }
    size_t data = limit - at;
    size_t expected = le32(in + length - 4);
    // A claimed size that deflate could not reach from this much data is a
    // lie, and must not size a buffer.
    if (expected > data * MAX_RATIO) return BAD_CONTAINER;
    size_t capacity = size;
    if (capacity < expected) {
        // The caller learns the size to provide and can call again.
        size = expected;
        return NO_ROOM;
    }
    // Offering exactly the claimed size exposes a false claim: with 5 claimed, a stream of 6 bytes
    // ends in NO_ROOM and one of 4 leaves size at 4, and both become BAD_CONTAINER.
    size = expected;
    Status status = decompress(out, size, in + at, data);
    if (status == NO_ROOM || (status == OK && size != expected)) return BAD_CONTAINER;
    if (status != OK) return status;
    return checksum::crc32(0, out, size) == le32(in + length - 8) ? OK : BAD_CONTAINER;
}

}  // namespace zel::deflate
