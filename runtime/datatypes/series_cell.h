// The payload every series value shares: word 1 the head index in units
// from the buffer's head, word 2 the node; word 3 is the type's own (the
// node of a string's conversion buffer, where its UTF-8 or UTF-16 form is
// made; a hash!'s table). The memory manager reads the node through here,
// so this header stands below the series engine.
#pragma once
#include <cstdint>
#include "runtime/cell.h"

namespace zel {

// The block family: block!, paren!, the four paths and hash!. (One test of
// a bit: the interpreter asks it of its code at every operator.)
inline bool any_block(uint32_t t) {
    constexpr uint64_t family = uint64_t{1} << TYPE_BLOCK | uint64_t{1} << TYPE_PAREN | uint64_t{1} << TYPE_HASH |
                                uint64_t{1} << TYPE_PATH | uint64_t{1} << TYPE_LIT_PATH | uint64_t{1} << TYPE_SET_PATH |
                                uint64_t{1} << TYPE_GET_PATH;
    static_assert(TYPE_GET_PATH - TYPE_PATH == 3 && TYPE_HASH < 64, "the family's bits");
    return t < 64 && ((family >> t) & 1);
}
inline bool any_path(uint32_t t) { return t >= TYPE_PATH && t <= TYPE_GET_PATH; }
// The string family: string!, file!, url!, tag!, email!, ref!.
inline bool any_string(uint32_t t) {
    return t == TYPE_STRING || t == TYPE_FILE || t == TYPE_URL || t == TYPE_TAG || t == TYPE_EMAIL || t == TYPE_REF;
}
// Every type whose values are series.
inline bool any_series(uint32_t t) {
    return any_block(t) || any_string(t) || t == TYPE_BINARY || t == TYPE_VECTOR || t == TYPE_IMAGE;
}

namespace series {

// The cells these read: every series, and map!, which keeps its pairs block
// in the same two words (head index 0) so that the series engine serves it.
inline bool series_payload(uint32_t t) { return any_series(t) || t == TYPE_MAP; }

[[gnu::always_inline]] inline uint32_t index(const Cell* s) {
    ZEL_PAYLOAD_CHECK(s, series_payload(cell::type(s)), "series::index");
    return s->w1;
}
[[gnu::always_inline]] inline void set_index(Cell* s, uint32_t i) {
    ZEL_PAYLOAD_CHECK(s, series_payload(cell::type(s)), "series::set_index");
    s->w1 = i;
}
[[gnu::always_inline]] inline Node node(const Cell* s) {
    ZEL_PAYLOAD_CHECK(s, series_payload(cell::type(s)), "series::node");
    return s->w2;
}
[[gnu::always_inline]] inline void set_node(Cell* s, Node n) {
    ZEL_PAYLOAD_CHECK(s, series_payload(cell::type(s)), "series::set_node");
    s->w2 = n;
}
// Word 3, whose meaning is the type's own (0 where a type gives it none;
// map! keeps its hash table there).
inline uint32_t extra(const Cell* s) {
    ZEL_PAYLOAD_CHECK(s, series_payload(cell::type(s)), "series::extra");
    return s->w3;
}
inline void set_extra(Cell* s, uint32_t v) {
    ZEL_PAYLOAD_CHECK(s, series_payload(cell::type(s)), "series::set_extra");
    s->w3 = v;
}

}  // namespace series
}  // namespace zel
