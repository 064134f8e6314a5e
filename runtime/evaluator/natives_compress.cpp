// The compress and decompress natives: deflate, zlib and gzip streams of
// binaries and texts (texts as UTF-8).
#include <string>
#include <vector>
#include "platform/deflate/deflate.h"
#include "runtime/datatypes/binary.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/word.h"
#include "runtime/evaluator/natives_list.h"
#include "runtime/evaluator/natives_support.h"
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
    Cell reason;
    string::load_utf8_bytes(reinterpret_cast<const uint8_t*>(deflate::status_text(status)),
                            static_cast<uint32_t>(std::char_traits<char>::length(deflate::status_text(status))));
    reason = *stack::top;
    fire(ERR_SCRIPT, "invalid-data", &reason);
}

// Runs the codec into a buffer of `room` bytes and, when the result needs
// more, once again into one of the size it answered. The result becomes a
// binary!.
void run_codec(Codec codec, const std::vector<uint8_t>& in, size_t room) {
    std::vector<uint8_t> out(room);
    size_t size = room;
    deflate::Status status = codec(out.data(), size, in.data(), in.size());
    if (status == deflate::NO_ROOM) {
        // Past what a binary! can hold there is no buffer to offer.
        if (size > memory::max_bytes(1)) fire(ERR_INTERNAL, "no-memory");
        out.assign(size, 0);
        status = codec(out.data(), size, in.data(), in.size());
    }
    if (status != deflate::OK) refuse(status);
    Cell r;
    binary::make_from(&r, out.data(), static_cast<uint32_t>(size));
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
// holds. The size, when given, is the first offer of room; gzip says its
// own.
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
            room = static_cast<size_t>(given);
    }
    run_codec(m.unpack, in, room);
}

}  // namespace zel::natives
