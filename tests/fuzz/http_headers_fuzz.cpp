// Fuzzes the reading of a response's header lines into the map! that
// read/info gives: any bytes (names and values that are not UTF-8, lines
// without a colon or a line end, NUL bytes) make a map whose values are
// strings or blocks of strings, and nothing raises.
// Run: build/fuzz/tests/fuzz/http_headers_fuzz -max_len=4096
#include <string>
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/map.h"
#include "runtime/datatypes/series.h"
#include "runtime/io/http_request.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zel::fuzz::fresh_runtime();
    std::string raw(reinterpret_cast<const char*>(data), size);
    bool ok = zel::fuzz::guarded([&] {
        zel::Cell m = zel::simple_io::response_headers(raw);
        zel::fuzz::require(zel::cell::type(&m) == zel::TYPE_MAP);
        zel::SeriesBuffer* buf = zel::series::buffer_of(zel::map::pairs(&m));
        for (zel::Cell* c = buf->head_cell(); c < buf->tail_cell(); c += 2) {
            zel::fuzz::require(zel::cell::type(c) == zel::TYPE_SET_WORD);
            uint32_t t = zel::cell::type(c + 1);
            zel::fuzz::require(t == zel::TYPE_STRING || t == zel::TYPE_BLOCK);
        }
    });
    zel::fuzz::require(ok);
    return 0;
}
