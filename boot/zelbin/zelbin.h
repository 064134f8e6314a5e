// Zelbin: the system's own binary form of values. A header ("ZELBIN", a
// version byte, a flags byte, the root count and the records' size), an
// optional symbol table and the records. Two record encodings share the
// header: the standard layout (little-endian 32-bit words) and the compact
// one (byte-aligned records with variable-length integers), which the boot
// payload uses. docs/ZELBIN.md describes every record.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>
#include "runtime/cell.h"

namespace zel::zelbin {

constexpr uint8_t MAGIC[6] = {'Z', 'E', 'L', 'B', 'I', 'N'};
constexpr uint8_t VERSION = 2;          // what both encoders write; decoders do not test it
constexpr uint8_t FLAG_COMPACT = 1;     // compact records
constexpr uint8_t FLAG_COMPRESSED = 2;  // the bytes after the flags are an LZ image
constexpr uint8_t FLAG_SYMBOLS = 4;     // a symbol table precedes the records
constexpr uint32_t STANDARD_HEADER_SIZE = 16;

// Series nested deeper than this are refused by both encoders and both
// decoders: each level takes a C++ frame, and a hostile input must not
// exhaust the machine stack.
constexpr uint32_t MAX_DEPTH = 4000;

// Encodes one value into bytes. A value that has no record (routine!,
// triple!, handle!, port!, event!, ...) raises invalid-arg with it.
// `compress` sets the compressed flag when the runtime's LZ compressor
// makes the rest smaller.
std::vector<uint8_t> encode(const Cell* value, bool compact, bool compress = false);
// The same as a binary! written into `out`.
Cell* encode_binary(const Cell* value, bool compact, bool compress, Cell* out);

// Decodes a whole Zelbin input, appending the root cells to the block
// `target` (the caller keeps it rooted); returns how many were appended.
// Bad input raises invalid-data with the offset of the fault (or a datatype
// that cannot be decoded); nothing is ever read past the input.
// A word no record binds is a global word; with `free_words`, the word of
// the same index in that context (one that the caller makes a copy of the
// global context as soon as the decoding ends: the boot library's).
uint32_t decode(const uint8_t* data, size_t size, const Cell* target, Node free_words = 0);

}  // namespace zel::zelbin
