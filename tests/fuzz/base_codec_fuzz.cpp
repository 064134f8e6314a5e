// Fuzzes the base 2, 16, 58 and 64 decoders that `debase` and the binary
// literals use: the first byte picks the base and the text's unit (1, 2 or
// 4 bytes a code point), the rest is the text. A decoder must answer
// without crashing or reading past the text, never give more bytes than the
// text has code points, and whatever it gives must encode and decode back
// to the same bytes. The input read as bytes must also survive the round
// trip through every encoder.
#include <cstdlib>
#include <string>
#include <vector>
#include "runtime/lib/base_codec.h"

namespace {

constexpr int BASES[] = {2, 16, 58, 64};

void round_trip(int base, const std::vector<uint8_t>& bytes) {
    std::string text;
    zel::base_codec::encode(base, bytes.data(), bytes.size(), text);
    std::vector<uint8_t> back;
    if (!zel::base_codec::decode(base, reinterpret_cast<const uint8_t*>(text.data()), text.size(), 1, back) ||
        back != bytes)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    int base = BASES[data[0] & 3];
    uint32_t unit = (data[0] >> 2) % 3 == 0 ? 1 : (data[0] >> 2) % 3 == 1 ? 2 : 4;
    // A copy of exactly the text, so a read past it is caught.
    std::vector<uint8_t> text(data + 1, data + size);
    uint64_t count = text.size() / unit;
    text.resize(count * unit);
    std::vector<uint8_t> out;
    if (zel::base_codec::decode(base, text.data(), count, unit, out)) {
        if (out.size() > count) std::abort();
        round_trip(base, out);
    }
    // Base 58 costs time quadratic in the length: the long inputs skip it.
    for (int b : BASES)
        if (b != 58 || text.size() <= 512) round_trip(b, text);
    return 0;
}
