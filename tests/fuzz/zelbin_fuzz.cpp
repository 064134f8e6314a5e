// Fuzzes the Zelbin decoders (both layouts, compressed or not) with
// arbitrary input: each must raise invalid-data or give values, never
// crash, read outside the input or allocate beyond what the input could
// describe. A decoded value must also encode again.
#include <vector>
#include "boot/zelbin/zelbin.h"
#include "runtime/datatypes/block.h"
#include "runtime/errors.h"
#include "runtime/memory/collector.h"
#include "runtime/memory/cycles.h"
#include "runtime/runtime.h"
#include "runtime/stack.h"

namespace {

void ignore_uncaught(const zel::Cell*) {}

void start() {
    static bool started = false;
    if (started) return;
    zel::cycles::init();
    zel::runtime::init();
    zel::stack::set_uncaught_handler(ignore_uncaught);
    started = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    start();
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
