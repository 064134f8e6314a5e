// The bytes and bits both Zelbin encoders write and both decoders read:
// the compact prefixes and lead bytes, the standard header's bits and the
// options of a context record. docs/ZELBIN.md describes them.
#pragma once
#include <cstdint>

namespace zel::zelbin {

// Compact prefix bytes.
constexpr uint8_t PREFIX_NEW_LINE = 0xC0, PREFIX_REFERENCE = 0xC1, PREFIX_DEFINE = 0xC4;
// Compact lead bytes; the per-type flag of a typed lead; the long type id.
constexpr uint8_t LEAD_SMALL_INTEGER = 0x80, LEAD_TRUE = 0xC2, LEAD_FALSE = 0xC3, LEAD_REFERENCE = 0xFF;
constexpr uint8_t LEAD_FLAG = 0x40;
constexpr uint32_t LONG_TYPE = 63;

// Standard header bits: the series was written earlier (a reference record
// follows), a word is bound to the context at the path that follows, a new
// line stands before the value; the type of a reference record.
constexpr uint32_t STD_SHARED = 1u << 19, STD_BOUND = 1u << 20, STD_NEW_LINE = 1u << 31;
constexpr uint32_t STD_REFERENCE = 255;
constexpr uint32_t STD_COMPLEMENT = 1u << 22;  // a complemented bitset!

// A context record's options: bits 0-1 the kind, then three flags.
constexpr uint32_t CONTEXT_KIND_MASK = 3;
constexpr uint32_t CONTEXT_STACK_VALUES = 4;  // the values live on the stack: none follow
constexpr uint32_t CONTEXT_SELF = 8;          // made with the self flag
constexpr uint32_t CONTEXT_VALUES = 16;       // the values follow the words
// A function's context record: the function kind, its values on the
// argument stack (so none follow).
constexpr uint8_t CONTEXT_FUNCTION_OPTIONS = 1 | CONTEXT_STACK_VALUES;

}  // namespace zel::zelbin
