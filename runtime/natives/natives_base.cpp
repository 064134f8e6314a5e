// enbase and debase: bytes to base 2, 16, 58 or 64 text and back, through
// the shared codecs.
#include <string>
#include <vector>
#include "runtime/datatypes/binary.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "runtime/natives/natives_list.h"
#include "runtime/natives/natives_support.h"
#include "runtime/lib/base_codec.h"
#include "runtime/text/unicode.h"

namespace zel::natives {

namespace {

// The /base argument (64 when not given); a base without a codec raises
// invalid-arg with it.
int base_of(const int32_t* refs) {
    if (!ref(refs, 0)) return 64;
    Cell* b = arg(refs[0]);
    int32_t base = cell::get_int(b);
    if (!base_codec::known_base(base)) fire(ERR_SCRIPT, "invalid-arg", b);
    return base;
}

}  // namespace

// debase: the bytes a text stands for, or none when it is not valid.
void debase_(const int32_t* refs) {
    int base = base_of(refs);
    Cell* text = arg(0);
    SeriesBuffer* buf = series::buffer_of(text);
    uint32_t unit = buf->unit();
    uint32_t head = string::head_index(text);
    std::vector<uint8_t> bytes;
    bool ok = base_codec::decode(base, buf->head_ptr() + uint64_t{head} * unit,
                                 static_cast<uint64_t>(string::rs_length_q(text)), unit, bytes);
    if (!ok) return result_none();
    result(binary::push_bytes(bytes.data(), bytes.size()));
}

// enbase: a binary from its head, or a string's UTF-8 bytes, as text.
void enbase_(const int32_t* refs) {
    int base = base_of(refs);
    Cell* value = arg(0);
    std::vector<uint8_t> bytes;
    binary::bytes_of(value, -1, false, false, bytes);
    std::string text;
    base_codec::encode(base, bytes.data(), bytes.size(), text);
    if (text.size() > memory::max_bytes(1)) fire(ERR_SCRIPT, "too-long");
    Cell* out = string::push_new(static_cast<uint32_t>(text.size()));
    string::concatenate_bytes(out, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
    result(out);
}

}  // namespace zel::natives
