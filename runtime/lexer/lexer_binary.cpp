// Binary tokens: #{...} in base 16 (the default), 2#{...} and 64#{...},
// decoded by the shared codecs (blanks skipped, ; comments to the
// end of the line).
#include <cstring>
#include <vector>
#include "runtime/datatypes/binary.h"
#include "runtime/lib/base_codec.h"
#include "runtime/memory/memory.h"
#include "runtime/lexer/lexer_internal.h"

namespace zel::lexer {

void load_binary(State& s, const uint8_t* start, const uint8_t* end, uint32_t, bool load) {
    const uint8_t* p = start;
    int64_t base = 16;
    if (*p != '#') {
        const uint8_t* sharp = p;
        while (*sharp != '#') ++sharp;
        if (!read_digits(p, sharp, 64, &base) || (base != 2 && base != 16 && base != 64))
            fail(s, start, end + 1, TYPE_BINARY);
        p = sharp;
    }
    const uint8_t* text = p + 2;  // past #{
    std::vector<uint8_t> bytes;
    if (!base_codec::decode(static_cast<int>(base), text, static_cast<uint64_t>(end - text), 1, bytes))
        fail(s, start, end + 1, TYPE_BINARY);
    if (!load) return;
    Cell bin;
    binary::load_in(&bin, static_cast<uint32_t>(bytes.size()));
    SeriesBuffer* buf = series::buffer_of(&bin);
    if (!bytes.empty()) std::memcpy(buf->head_ptr(), bytes.data(), bytes.size());
    buf->tail = buf->head + static_cast<uint32_t>(bytes.size());
    *push_cell(s) = bin;
}

}  // namespace zel::lexer
