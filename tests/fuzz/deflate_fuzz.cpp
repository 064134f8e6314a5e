// Fuzzes the three decoders with arbitrary input: each must answer a status,
// never crash, hang or touch memory outside its buffers, and a gzip stream
// must never ask for more than deflate could make of its input.
#include <cstdlib>
#include <vector>
#include "platform/deflate/deflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zel::deflate;
    // A copy of exactly `size` bytes, so any read past the input is caught.
    std::vector<uint8_t> in(data, data + size);
    std::vector<uint8_t> out(1 << 16);
    for (auto fn : {decompress, zlib_decompress, gzip_decompress}) {
        size_t room = out.size();
        Status s = fn(out.data(), room, in.data(), in.size());
        if (s == NO_ROOM && room > size * MAX_RATIO + 258) std::abort();
    }
    return 0;
}
