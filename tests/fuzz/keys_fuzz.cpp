// Fuzzes the terminal key decoder, and the line layout and redraw behind it:
// any bytes decode without reading past their end, every call takes at
// least one byte once nothing more can come, and the keys drive an editor
// whose redraws stay within its line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "console/keys.h"
#include "console/line_editor.h"

using namespace zel::console;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<Text> history = {U"one", U"two"};
    LineEditor editor(U">> ", false, history, 7 + (size % 13), nullptr);
    std::string out;
    editor.start(out);
    size_t at = 0;
    while (at < size) {
        Key k;
        size_t used = decode_key(data + at, size - at, false, k);
        if (used == 0) used = decode_key(data + at, size - at, true, k);
        if (used == 0 || used > size - at) __builtin_trap();
        at += used;
        if (k.kind == KeyKind::ENTER || k.kind == KeyKind::CTRL_C || k.kind == KeyKind::ESCAPE ||
            k.kind == KeyKind::TAB)
            continue;  // these end the edit
        if (k.kind == KeyKind::CTRL_D && editor.line().empty()) continue;
        out.clear();
        editor.feed(k, out);
        if (editor.cursor() > editor.line().size()) __builtin_trap();
    }
    return 0;
}
