// The base 2, 16, 58 and 64 codecs: bytes to text and text back to bytes.
// `enbase`, `debase`, the binary literals and the conversion of an issue to
// binary all go through them.
//
// Decoders read code points in a unit of 1, 2 or 4 bytes (a string's own
// storage), skip what their base skips, treat ";" as the start of a comment
// running to the next line feed, and answer false on text that is not valid
// in their base. Their output never exceeds the input's length, so no input
// can make them allocate without bound.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zel::base_codec {

// Whether a base has a codec (2, 16, 58 or 64).
bool known_base(int base);

// Appends the text of n bytes in the base (upper-case digits for base 16,
// "=" padding for base 64, no line breaks).
void encode(int base, const uint8_t* bytes, uint64_t n, std::string& out);

// Decodes `count` code points of `unit` bytes each; false, with `out` in an
// unspecified state, when the text is not valid.
bool decode(int base, const uint8_t* text, uint64_t count, uint32_t unit, std::vector<uint8_t>& out);

}  // namespace zel::base_codec
