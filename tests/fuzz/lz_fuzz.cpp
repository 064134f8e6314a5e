// Fuzzes the LZ decompressor with arbitrary images: it must raise
// `invalid-data` or return exactly the size it promised, never crash, read
// outside the input or allocate beyond what the input could encode.
#include <cstdlib>
#include <vector>
#include "runtime/errors.h"
#include "runtime/lib/lz.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zel::fuzz::fresh_runtime();
    // A copy of exactly `size` bytes, so any read past the input is caught.
    std::vector<uint8_t> image(data, data + size);
    try {
        uint32_t n = 0;
        uint8_t* out = zel::compress::decompress(image.data(), image.size(), &n);
        // The densest code gives 566 bytes for 22 bits.
        if (uint64_t{n} * 22 > uint64_t{size} * 8 * zel::compress::MAX_MATCH) std::abort();
        zel::compress::free_buffer(out);
    } catch (const zel::Thrown&) {
    }
    return 0;
}
