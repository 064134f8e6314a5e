// The header flags that let a call take its short way, read where the
// calls are made: apart from calls_internal.h, so that block_front.h can
// test them without that header's own in-line code coming first.
#pragma once
#include <cstdint>
#include "runtime/cell.h"

namespace zel::interpreter {

// A callable's call kind: the way a plain call of it takes, a field of its
// header (bits 12 to 16: none a callable's other flags take) set once, on
// the cell its list is built for, from what a plain call would otherwise
// test one by one. The list and the body never change once made, and every
// copy of the cell keeps the same more block, so the kind holds for every
// copy. call_plain dispatches on it (call_dispatch.h). The values are laid
// out so that each hot test reads one bit (with the type where kinds of
// other types hold it): a native's way (CALL_NATIVE's or CALL_INTRINSIC's bit), a control
// native's (CALL_EITHER's), a function's (CALL_FUNCTION's), a routine's
// (CALL_ROUTINE's).
constexpr uint32_t CALL_KIND_SHIFT = 12;
constexpr uint32_t CALL_KIND_MASK = 31u << CALL_KIND_SHIFT;
enum CallKind : uint32_t {
    // No list built yet, or none of the kinds below: each type's own way.
    CALL_GENERAL = 0,
    // A native or an action (no control native a plain call knows: if,
    // unless, either) whose summary is simple, with one to
    // PLAIN_NATIVE_ARGS leading arguments right after it (no return type
    // before them), its slot within its table; put back to CALL_GENERAL
    // when its spec turns out foreign.
    CALL_NATIVE = 1,
    // The same, an action with an intrinsic way (actions::intrinsics) for
    // its count of leading arguments: a plain call first tries that way.
    CALL_INTRINSIC = 2,
    // either, and if or unless, whose list has the shape their ways serve
    // (simple, PLAN_CONTROL, PLAN_ANY_CONDITION). (CALL_IF holds
    // CALL_EITHER's bit.)
    CALL_EITHER = 4,
    CALL_IF = 12,
    // A function whose summary is simple, with no trace attribute and a
    // block for its body; CALL_FUNCTION_REST (which holds CALL_FUNCTION's
    // bit) when the summary has PLAN_REST too. Either may hold
    // FUNCTION_ROUTINE_BIT as well (below).
    CALL_FUNCTION = 8,
    CALL_FUNCTION_REST = 9,
    // A routine whose summary is simple, with no more than
    // PLAIN_NATIVE_ARGS leading arguments right after it and no slots
    // after them (the type predicates' shape): set when it is made.
    CALL_ROUTINE = 16,
    // No kind a header holds: what a caller that has not told the kind
    // passes to dispatch_call (call_dispatch.h).
    CALL_UNKNOWN = 32,
};
constexpr uint32_t kind_bits(CallKind k) { return static_cast<uint32_t>(k) << CALL_KIND_SHIFT; }
inline CallKind call_kind(const Cell* v) { return static_cast<CallKind>((v->header & CALL_KIND_MASK) >> CALL_KIND_SHIFT); }
// Sets the kind of the cell a list is built for (its maker's, or the
// native's cell a word holds: marking it changes no value's meaning).
inline void set_call_kind(const Cell* v, CallKind k) {
    const_cast<Cell*>(v)->header = (v->header & ~CALL_KIND_MASK) | kind_bits(k);
}
// Whether the header's type is `type` and its kind `k`, or holds the bit
// of `k` when `k` has one only.
inline bool type_and_kind(const Cell* v, uint32_t type, CallKind k) {
    return (v->header & (CELL_TYPE_MASK | CALL_KIND_MASK)) == (type | kind_bits(k));
}
inline bool type_and_bit(const Cell* v, uint32_t type, CallKind k) {
    return (v->header & (CELL_TYPE_MASK | kind_bits(k))) == (type | kind_bits(k));
}
// The bit CALL_FUNCTION_REST adds to CALL_FUNCTION: on a function's cell,
// no other kind holds it.
constexpr uint32_t FUNCTION_REST_BIT = kind_bits(CALL_FUNCTION_REST) & ~kind_bits(CALL_FUNCTION);
// The bit CALL_INTRINSIC's kind holds, on a function's cell (no function
// has that kind): its body was made of one call of a routine that has a
// frame way (block_plan::one_routine_call), which its call through the
// dispatch then tries first (call_function_plain, routine_words in
// calls_plain.cpp). The body may have changed since:
// the call follows its plan only while the block's stamp holds.
constexpr uint32_t FUNCTION_ROUTINE_BIT = kind_bits(CALL_INTRINSIC);
// Whether `v` is a function of kind CALL_FUNCTION or CALL_FUNCTION_REST.
inline bool is_flagged_function(const Cell* v) { return type_and_bit(v, TYPE_FUNCTION, CALL_FUNCTION); }
// Whether `v` is an action of kind CALL_INTRINSIC.
inline bool is_intrinsic(const Cell* v) { return type_and_kind(v, TYPE_ACTION, CALL_INTRINSIC); }
// Whether `v` is a native or an action of kind CALL_NATIVE or CALL_INTRINSIC.
inline bool is_flagged_native(const Cell* v) {
    uint32_t t = cell::type(v);
    return (v->header & (kind_bits(CALL_NATIVE) | kind_bits(CALL_INTRINSIC))) && (t == TYPE_NATIVE || t == TYPE_ACTION);
}
// Whether `v` is an if or unless of kind CALL_IF.
inline bool is_plain_if(const Cell* v) { return type_and_kind(v, TYPE_NATIVE, CALL_IF); }

}  // namespace zel::interpreter
