// Fuzzes JSON's unescape with arbitrary text in each storage unit: it must
// raise invalid-data or rewrite the string in place, never read or write
// outside it. A rewritten string is no longer than the text, holds no
// surrogate code (a pair became one character, a lone one was refused),
// and text without a backslash comes back unchanged.
#include "runtime/datatypes/string.h"
#include "runtime/memory/collector.h"
#include "runtime/text/json_unescape.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::fresh_runtime();
    if (size == 0) return 0;
    // The first byte picks the unit: a wide character put in front widens
    // the string, and the index is moved past it.
    uint8_t mode = data[0] % 3;
    Cell str = fuzz::latin1_string_of(data + 1, size - 1);
    collector::Root keep(&str);
    uint32_t wide = mode == 1 ? 0x20AC : 0x1F600;
    if (mode) {
        SeriesBuffer* buf = string::insert_char(series::buffer_of(series::node(&str)), 0, wide);
        (void)buf;
        series::set_index(&str, 1);
    }
    int32_t before = string::rs_length_q(&str);
    bool backslash = string::find_char(&str, '\\') >= 0;
    Cell copy = fuzz::latin1_string_of(data + 1, size - 1);
    collector::Root keep_copy(&copy);
    bool ok = fuzz::guarded([&] { json::unescape(&str); });
    if (!ok) return 0;
    int32_t after = string::rs_length_q(&str);
    fuzz::require(after <= before);
    if (mode) fuzz::require(string::get_char_at(&str, 0) == wide);
    for (int32_t i = 0; i < after; ++i) {
        uint32_t c = string::get_char_at(&str, series::index(&str) + static_cast<uint32_t>(i));
        fuzz::require(c < 0xD800 || c > 0xDFFF);
        if (!backslash) fuzz::require(c == string::get_char_at(&copy, static_cast<uint32_t>(i)));
    }
    return 0;
}
