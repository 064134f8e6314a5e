// One dispatch for the calls made the plain way (untraced, no path, no
// apply mode): the callable's call kind (call_flags.h), set once when its
// argument list is built, picks the way its call takes, and each kind's way
// is one function, call_way<kind>. call_plain reads the kind and dispatches;
// a caller that has told a kind by its own test of the header (a body that
// starts with either, an operator whose right operand is a flagged
// function) names it (dispatch_call<kind>) and goes that way with no test
// again. Every way takes the same arguments, so that each dispatch is a
// plain jump.
#pragma once
#include "runtime/cell.h"
#include "runtime/evaluator/call_flags.h"

namespace zel::interpreter {

// The way of kind K: `fn` the callable (read before anything can move it),
// `cursor` the code after its word, up to `end`, in `code`; its value pushed
// (`sub`) or made the current result; `name` the word that named it (no
// new-line flag).
//   CALL_GENERAL   each type's own way: its frame marked, its arguments
//                  fetched by its list (calls_plain.cpp)
//   CALL_NATIVE    a native's or an action's entry on its leading
//                  arguments, fetched by their prepared types
//   CALL_INTRINSIC an action's intrinsic way where its arguments lie, else
//                  CALL_NATIVE's way
//   CALL_EITHER    either, its frame marked first, its literal branch
//                  run straight into its result (calls_control.cpp)
//   CALL_IF        if and unless, their condition and branch read in
//                  place; the branch not taken ends it
//   CALL_FUNCTION  a function's body run on its leading arguments (a call
//                  whose value is pushed: `sub` true); CALL_FUNCTION_REST
//                  goes the same way
//   CALL_ROUTINE   a routine's registered body run on its leading
//                  arguments, fetched by their prepared types
template <CallKind K>
Cell* call_way(const Cell* fn, Cell* cursor, Cell* end, const Cell* code, bool sub, const Cell* name);
template <>
Cell* call_way<CALL_GENERAL>(const Cell* fn, Cell* cursor, Cell* end, const Cell* code, bool sub, const Cell* name);
template <>
Cell* call_way<CALL_NATIVE>(const Cell* fn, Cell* cursor, Cell* end, const Cell* code, bool sub, const Cell* name);
template <>
Cell* call_way<CALL_INTRINSIC>(const Cell* fn, Cell* cursor, Cell* end, const Cell* code, bool sub, const Cell* name);
template <>
Cell* call_way<CALL_EITHER>(const Cell* fn, Cell* cursor, Cell* end, const Cell* code, bool sub, const Cell* name);
template <>
Cell* call_way<CALL_IF>(const Cell* fn, Cell* cursor, Cell* end, const Cell* code, bool sub, const Cell* name);
template <>
Cell* call_way<CALL_FUNCTION>(const Cell* fn, Cell* cursor, Cell* end, const Cell* code, bool sub, const Cell* name);
template <>
Cell* call_way<CALL_ROUTINE>(const Cell* fn, Cell* cursor, Cell* end, const Cell* code, bool sub, const Cell* name);

// The dispatch itself (calls_plain.cpp): the kind read from `fn`'s header,
// its way taken.
Cell* call_plain(const Cell* fn, Cell* cursor, Cell* end, const Cell* code, bool sub, const Cell* name);

// A plain call by what the caller knows of the callable's kind: KNOWN, told
// by the caller's own test, goes its way at once; CALL_UNKNOWN goes through
// call_plain.
template <CallKind KNOWN = CALL_UNKNOWN>
[[gnu::always_inline]] inline Cell* dispatch_call(const Cell* fn, Cell* cursor, Cell* end, const Cell* code, bool sub,
                                                  const Cell* name) {
    if constexpr (KNOWN == CALL_UNKNOWN) return call_plain(fn, cursor, end, code, sub, name);
    else return call_way<KNOWN>(fn, cursor, end, code, sub, name);
}

}  // namespace zel::interpreter
