// Fuzzes the terminal input parser: any bytes, cut into frames anywhere,
// parse without reading past the buffer, and what waits for the next frame
// stays bounded; the events made are ones the dispatch knows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include "view/terminal/input.h"

using namespace zel::view::terminal;

namespace {

struct Checker : InputSink {
    int queries = 0;
    void event(const InputEvent& e) override {
        bool known = (e.type >= event_type::DOWN && e.type <= event_type::ALT_UP) || e.type == event_type::WHEEL ||
                     e.type == event_type::OVER || e.type == event_type::KEY;
        if (!known) __builtin_trap();
        if (e.type == event_type::KEY && (e.key > 0x10FFFF || (e.key < 0 && !key_name(e.key)))) __builtin_trap();
    }
    bool cursor_report(int32_t, int32_t) override {
        if (queries <= 0) return false;
        --queries;
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first byte seeds the frame lengths, the second the queries made.
    uint32_t seed = data[0] | 1u;
    Checker sink;
    sink.queries = data[1] & 3;
    data += 2;
    size -= 2;
    InputParser p;
    size_t at = 0;
    while (at < size) {
        seed = seed * 1103515245u + 12345u;
        size_t len = 1 + (seed >> 16) % 64;
        if (len > size - at) len = size - at;
        p.append(data + at, len);
        at += len;
        p.parse(sink, static_cast<int32_t>(seed >> 24) % 30);
        if (p.unread() > InputParser::MAX_SEQUENCE) __builtin_trap();
        if ((seed >> 8) % 5 == 0) p.parse(sink, 0);  // a frame with nothing new
    }
    p.parse(sink, 0);
    p.parse(sink, 0);
    return 0;
}
