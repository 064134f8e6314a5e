// The compress and decompress natives: deflate, zlib and gzip streams of
// binaries and texts (texts as UTF-8).
#include <algorithm>
#include <string>
#include <vector>
#include "platform/deflate/deflate.h"
#include "runtime/datatypes/binary.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/word.h"
#include "runtime/natives/natives_list.h"
#include "runtime/natives/natives_support.h"
#include "runtime/memory/memory.h"

namespace zel::natives {

namespace {

using Codec = deflate::Status (*)(uint8_t*, size_t&, const uint8_t*, size_t);

struct Method {
    const char* name;
    Codec pack, unpack;
};
constexpr Method METHODS[] = {
    {"zlib", deflate::zlib_compress, deflate::zlib_decompress},
    {"deflate", deflate::compress, deflate::decompress},
    {"gzip", deflate::gzip_compress, deflate::gzip_decompress},
};

const Method& method_of(const Cell* w) {
    for (const Method& m : METHODS)
        if (symbol::resolve(word::symbol(w)) == symbol::resolve(symbol::make(m.name))) return m;
    fire(ERR_SCRIPT, "invalid-arg", w);
}

// The bytes of the data argument, copied: the result's allocation may move
// the argument's buffer.
std::vector<uint8_t> bytes_of(const Cell* data) {
    if (cell::type(data) == TYPE_BINARY) {
        const uint8_t* p = binary::rs_head(data);
        return std::vector<uint8_t>(p, p + binary::rs_length(data));
    }
    std::string text = string::to_utf8(data);
    return std::vector<uint8_t>(text.begin(), text.end());
}

[[noreturn]] void refuse(deflate::Status status) {
    const char* text = deflate::status_text(status);
    Cell reason;
    string::load(reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(std::char_traits<char>::length(text)),
                 &reason, string::ENCODING_UTF8);
    fire(ERR_SCRIPT, "invalid-data", &reason);
}

// Runs the codec straight into a new binary! of `room` bytes (in the cell).
// Nothing allocates while it runs, so the buffer's address holds.
deflate::Status run_into(Codec codec, const std::vector<uint8_t>& in, size_t& size, Cell* out) {
    // Past what a binary! can hold there is no buffer to offer.
    if (size > memory::max_bytes(1)) fire(ERR_INTERNAL, "no-memory");
    binary::load_in(out, static_cast<uint32_t>(size));
    SeriesBuffer* buf = series::buffer_of(out);
    deflate::Status status = codec(buf->head_ptr(), size, in.data(), in.size());
    if (status == deflate::OK) buf->tail = buf->head + static_cast<uint32_t>(size);
    return status;
}

// Runs the codec into a binary! of `room` bytes and, when the result needs
// more, once again into one of exactly the size it answered (the codecs
// count what they cannot store). The result is made in its binary!, never
// copied there, so it is held once; the room a first guess left unused is
// given up.
void run_codec(Codec codec, const std::vector<uint8_t>& in, size_t room) {
    Cell r;
    size_t size = room;
    deflate::Status status = run_into(codec, in, size, &r);
    if (status == deflate::NO_ROOM) status = run_into(codec, in, size, &r);
    if (status != deflate::OK) refuse(status);
    series::fit(series::node(&r));
    result(&r);
}

}  // namespace

// compress data method: a new binary! of the stream.
void compress_(const int32_t*) {
    const Method& m = method_of(arg(1));
    std::vector<uint8_t> in = bytes_of(arg(0));
    run_codec(m.pack, in, in.size() + 32);
}

// decompress data method /size sz: a new binary! of the data the stream
// holds. The size, when given, is only the first offer of room, and no more
// than the input could yield; gzip says its own (which its container checks
// against the same bound).
void decompress_(const int32_t* refs) {
    const Method& m = method_of(arg(1));
    std::vector<uint8_t> in = bytes_of(arg(0));
    size_t room = in.size() * 4 + 64;
    if (m.unpack == deflate::gzip_decompress) {
        room = 0;
    } else if (ref(refs, 0)) {
        Cell sz = *arg(refs[0]);
        int64_t given = cell::type(&sz) == TYPE_INTEGER ? integer::get(&sz) : -1;
        if (given < 0) fire(ERR_SCRIPT, "invalid-arg", &sz);
        // A zlib size no larger than the input is taken for a mistake.
        if (m.unpack != deflate::zlib_decompress || static_cast<size_t>(given) > in.size())
            room = std::min(static_cast<uint64_t>(given), in.size() * deflate::MAX_RATIO + 258);
    }
    run_codec(m.unpack, in, room);
}

}  // namespace zel::natives
