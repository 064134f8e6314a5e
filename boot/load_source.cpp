// Loading source text into a block, the "Zel [...]" header left out. Kept
// apart from the library's start-up, so that the boot packer, which makes
// the payload that start-up reads, can load sources the same way.
#include "boot/library.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/lexer/lexer.h"

namespace zel::boot {

void load_source(const uint8_t* text, size_t length, Cell* out) {
    if (length > UINT32_MAX) fire(ERR_INTERNAL, "no-memory");
    lexer::scan(out, text, static_cast<uint32_t>(length), false, true, true, true, nullptr, nullptr, nullptr,
                nullptr);
    Cell* head = block::rs_head(out);
    Cell* tail = block::rs_tail(out);
    if (tail - head >= 2 && cell::type(head) == TYPE_WORD && cell::type(head + 1) == TYPE_BLOCK) {
        Cell first = *head;
        Cell name;
        word::load("Zel", &name);
        if (word::symbol(&first) == word::symbol(&name)) series::set_index(out, series::index(out) + 2);
    }
}

}  // namespace zel::boot
