// Fuzzes load-json's C++ decoder with arbitrary text in each storage unit:
// it must give a value, stop with a mark inside the text, or raise
// invalid-data (a lone surrogate), never read outside the text, recurse
// past the nesting limit or hang. Member names stay strings here (the key
// maker that makes words runs the interpreter). A text a value was read
// from, read again after a space is put in front, gives a value again.
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/string.h"
#include "runtime/memory/collector.h"
#include "runtime/text/json_decode.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zel;

namespace {

void names_as_strings(Cell*, void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::fresh_runtime();
    if (size == 0) return 0;
    // The first byte picks the unit: a wide character put in front widens
    // the string, and the index is moved past it. A small limit of depth
    // is reached by short inputs.
    uint8_t mode = data[0] % 3;
    uint32_t max_depth = data[0] & 0x80 ? 1000 : 4;
    Cell str = fuzz::latin1_string_of(data + 1, size - 1);
    collector::Root keep(&str);
    if (mode) {
        string::insert_char(series::buffer_of(series::node(&str)), 0, mode == 1 ? 0x20AC : 0x1F600);
        series::set_index(&str, 1);
    }
    uint32_t length = static_cast<uint32_t>(string::rs_length_q(&str));
    Cell out;
    block::make_at(&out, 1);
    collector::Root keep_out(&out);
    json::Decoded r{};
    if (!fuzz::guarded([&] { r = json::decode(&str, max_depth, &out, names_as_strings, nullptr); })) return 0;
    if (!r.ok) {
        fuzz::require(r.mark <= length);
        return 0;
    }
    fuzz::require(r.mark == 0 && !r.too_deep);
    string::insert_char(series::buffer_of(series::node(&str)), string::head_index(&str), ' ');
    fuzz::require(json::decode(&str, max_depth, &out, names_as_strings, nullptr).ok);
    return 0;
}
