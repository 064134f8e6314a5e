// Fuzzes the JPEG decoder: any bytes after its signature must decode or be
// refused, never crash, read outside the input or allocate without bound.
#include "tests/fuzz/image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return zel::fuzz::decode_as(data, size, "\xFF\xD8\xFF", 3);
}
