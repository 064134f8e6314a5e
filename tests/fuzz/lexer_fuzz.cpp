// Fuzzes the lexer over any bytes, in every mode: load everything, one
// value at a time (each step must consume something, so /next loops end),
// scan and prescan, text given as a string!, and scans traced by a callback
// whose answers come from the input (refusing events, moving the input on
// or back, changing the binary being scanned). Beyond "no crash, no hang",
// a raised error must be a syntax error, the internal no-memory error, or a
// script error: a map literal's keys (a map compares its keys through their
// datatypes' compare actions), or a callback that moved the input back.
// Run: lexer_fuzz -max_total_time=60 -max_len=1024 corpus/
#include <cstdlib>
#include <cstring>
#include "runtime/memory/cycles.h"
#include "runtime/datatypes/binary.h"
#include "runtime/datatypes/string.h"
#include "runtime/errors.h"
#include "runtime/lexer/lexer.h"
#include "runtime/memory/memory.h"
#include "runtime/runtime.h"
#include "runtime/stack.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zel;
using zel::fuzz::binary_of;
using zel::fuzz::fresh_runtime;
using zel::fuzz::guarded;
using zel::fuzz::require;

namespace {

// The traced scans: answers drawn from a byte of the input per event.
const uint8_t* answers;
size_t answer_count;
size_t next_answer;
Cell traced_binary;

bool call(const Cell*, Cell* args) {
    uint8_t a = answer_count ? answers[next_answer++ % answer_count] : 0;
    // Move on by one, or back by one (which the lexer refuses with an error
    // rather than read the same tokens again). A none input has no index.
    if ((a & 0x10) && cell::type(&args[1]) != TYPE_NONE) {
        uint32_t at = series::index(&args[1]);
        series::set_index(&args[1], (a & 0x80) && at > 0 ? at - 1 : at + 1);
    }
    if ((a & 0x60) == 0x60 && cell::type(&traced_binary) == TYPE_BINARY) {
        SeriesBuffer* buf = series::buffer_of(&traced_binary);
        if (buf->tail > buf->head) buf->data()[buf->head] ^= 0xFF;
        series::grow_tail(series::node(&traced_binary), 64);
    }
    return (a & 3) != 0;
}

void spec_of(const Cell*, Cell* out) { set_none(out); }
void token_name(int32_t n, Cell* out) { set_integer(out, n); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 4096) return 0;
    fresh_runtime();
    uint8_t mode = data[0] % 7;
    const uint8_t* text = data + 1;
    uint32_t n = static_cast<uint32_t>(size - 1);
    Cell out;
    switch (mode) {
        case 0:  // load everything
            guarded([&] { lexer::scan(&out, text, n, false, true, true, false, nullptr, nullptr, nullptr, nullptr); });
            break;
        case 1: {  // one value at a time, as transcode/next walks a text
            Cell bin = binary_of(text, n);
            for (uint32_t steps = 0; steps <= n; ++steps) {
                bool more = false;
                guarded([&] {
                    lexer::TranscodeArgs a{.source = &bin, .next = true};
                    Cell r;
                    lexer::transcode(&r, a);
                    const SeriesBuffer* buf = series::buffer_of(&r);
                    Cell rest = reinterpret_cast<const Cell*>(buf->data() + buf->head)[1];
                    uint32_t left = series::buffer_of(&rest)->length();
                    uint32_t at = series::index(&rest);
                    require(at > series::index(&bin) || at >= left);  // progress, or the end
                    more = at < left;
                    bin = rest;
                });
                if (!more) break;
            }
            break;
        }
        case 2:  // scan one token, then prescan one
            lexer::scan(&out, text, n, true, true, false, false, nullptr, nullptr, nullptr, nullptr);
            lexer::scan(&out, text, n, true, false, true, false, nullptr, nullptr, nullptr, nullptr);
            break;
        case 3: {  // the bytes as Latin-1 characters of a string!
            Cell str = fuzz::latin1_string_of(text, n);
            guarded([&] { lexer::load_string(&out, &str, -1, false, true, true, false, nullptr, nullptr, nullptr); });
            break;
        }
        case 4: {  // a word name
            uint32_t start, length;
            if (lexer::scan_word_name(text, n, &start, &length)) require(start + length <= n);
            break;
        }
        default: {  // traced by a callback answering from the input's last bytes
            size_t k = n < 16 ? n : 16;
            answers = text + n - k;
            answer_count = k;
            next_answer = 0;
            lexer::set_callback_hook({call, spec_of, token_name});
            traced_binary = binary_of(text, n - k);
            Cell callback;
            set_integer(&callback, 1);
            guarded([&] {
                lexer::TranscodeArgs a{.source = &traced_binary, .one = mode == 6, .trace = &callback};
                lexer::transcode(&out, a);
            });
            lexer::set_callback_hook({});
            set_none(&traced_binary);
            break;
        }
    }
    return 0;
}
