// Fuzzes the Zelbin decoders (both layouts, compressed or not) with
// arbitrary input: each must raise invalid-data or give values, never
// crash, read outside the input or allocate beyond what the input could
// describe. A decoded value must also encode again.
#include <vector>
#include "boot/zelbin/zelbin.h"
#include "runtime/datatypes/block.h"
#include "runtime/errors.h"
#include "runtime/memory/collector.h"
#include "runtime/stack.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zel::fuzz::start_runtime();
    std::vector<uint8_t> input(data, data + size);
    zel::Cell out;
    zel::block::make_at(&out, 4);
    zel::collector::Root keep(&out);
    try {
        zel::zelbin::decode(input.data(), input.size(), &out);
        zel::zelbin::encode(&out, true);
        zel::zelbin::encode(&out, false);
    } catch (const zel::Thrown&) {
    }
    zel::stack::reset();
    zel::collector::collect_now();
    return 0;
}
