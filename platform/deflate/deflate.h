// Deflate (RFC 1951), zlib (RFC 1950) and gzip (RFC 1952) streams over whole
// buffers in memory, for the compress and decompress natives.
//
// Every entry point takes an output buffer, an in-out size (the capacity on
// entry; on return the number of bytes the result needs, which may exceed the
// capacity), the input and its length, and answers a status. Output beyond
// the capacity is never written but it is counted, so a call with capacity 0
// measures the result and a second call with a buffer of that size makes it.
// None of these functions allocates or raises.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zel::deflate {

enum Status : int {
    OK = 0,
    NO_ROOM = 1,           // the result did not fit; the size tells how many bytes it needs
    BAD_CONTAINER = 2,     // a zlib or gzip header, trailer or checksum is wrong
    STORED_PAST_END = 3,   // a stored block runs past the end of the input
    RESERVED_BLOCK = 4,    // a block of the reserved type 3
    DISTANCE_TOO_FAR = 5,  // a match reaches back before the start of the output
    BAD_CODE = 6,          // an impossible code table, symbol or repeat
    CUT_SHORT = 7,         // the input ends before the final block does
    TOO_LARGE = 8,         // an input of 4 GiB or more
};

// The largest expansion deflate can encode: a 258-byte match costs at least
// two bits, so one input byte yields at most 1032 output bytes.
constexpr uint64_t MAX_RATIO = 1032;

Status compress(uint8_t* out, size_t& size, const uint8_t* in, size_t length);
Status decompress(uint8_t* out, size_t& size, const uint8_t* in, size_t length);
Status zlib_compress(uint8_t* out, size_t& size, const uint8_t* in, size_t length);
Status zlib_decompress(uint8_t* out, size_t& size, const uint8_t* in, size_t length);
Status gzip_compress(uint8_t* out, size_t& size, const uint8_t* in, size_t length);
Status gzip_decompress(uint8_t* out, size_t& size, const uint8_t* in, size_t length);

// The reason a status gives, for error reports: "stored block runs past the input".
const char* status_text(Status status);

}  // namespace zel::deflate
