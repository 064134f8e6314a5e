// What the plain call route (calls_plain.cpp) and the route of the control
// natives (calls_control.cpp) share: the one fetcher of leading arguments,
// driven by a list's summary and its prepared types, and the ways between
// the two files. The control route
// lives apart so that its code does not compete with the function calls'
// for GCC's inlining budget.
#pragma once
#include <bit>
#include <cstddef>
#include <cstring>
#include "runtime/cell.h"
#include "runtime/memory/collector.h"
#include "runtime/datatypes/function.h"
#include "runtime/datatypes/typeset.h"
#include "runtime/evaluator/call_dispatch.h"
#include "runtime/evaluator/calls_internal.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/evaluator/lookup.h"
#include "runtime/natives/natives.h"
#include "runtime/evaluator/values.h"
#include "runtime/memory/memory.h"
#include "runtime/stack.h"

// GCC's noipa: not put in line, not cloned, its arguments left as the
// callers pass them, so that calls to it stay plain jumps. Clang has no
// such attribute; noinline is the nearest it has.
#if defined(__clang__)
#define ZEL_NOIPA gnu::noinline
#else
#define ZEL_NOIPA gnu::noipa
#endif

namespace zel::interpreter {

// What pins `list` for a scope when ON: PinIf for a descriptors' buffer,
// PathKept for a PathKeep.
template <bool ON, class L>
struct KeepOf {
    using type = PinIf<ON>;
};
template <bool ON>
struct KeepOf<ON, PathKeep> {
    using type = PathKept<ON>;
};
template <bool ON, class L>
using KeepIf = typename KeepOf<ON, L>::type;

// Where operators_rest stopped, and the code's end as an operator applied
// the general way left it (null when all were integer ones).
struct AfterOperators {
    Cell* cursor;
    Cell* end;
};
// operators_on's work past its first integer operator, out of line: the
// operators after it, or one it could not combine. `read` is UNTRIED, or
// `op` is that one, found no integer one (it goes the general way at once),
// and `read` the value of its right operand's word as operator_step
// read it (null when none was): not looked up again.
inline const Cell* const UNTRIED = reinterpret_cast<const Cell*>(alignof(Cell));
[[gnu::always_inline]] inline AfterOperators operators_rest_in(Cell* cursor, Cell* end, const Cell* code, Cell* slot,
                                                               const Cell* op, const Cell* read) {
    if (read == UNTRIED) {
        while (Cell* next = operator_step(cursor, end, slot, op, read)) {
            cursor = next;
            if (!(op = infix_follows(cursor, end))) return {cursor, nullptr};
        }
    }
    cursor = apply_infix_read(cursor, end, code, slot, op, read);
    return {cursor, end_now(code, end)};
}
[[gnu::noinline]] inline AfterOperators operators_rest(Cell* cursor, Cell* end, const Cell* code, Cell* slot,
                                                       const Cell* op, const Cell* read) {
    return operators_rest_in(cursor, end, code, slot, op, read);
}
// The same with the buffer `list` pinned meanwhile, or what a PathKeep
// holds kept (out of line, as is the pin's way out on an error).
[[gnu::noinline]] inline AfterOperators operators_rest_pinned(SeriesBuffer* list, Cell* cursor, Cell* end,
                                                              const Cell* code, Cell* slot, const Cell* op,
                                                              const Cell* read) {
    Pin pin(list);
    return operators_rest_in(cursor, end, code, slot, op, read);
}
[[gnu::noinline]] inline AfterOperators operators_rest_pinned(const PathKeep& keep, Cell* cursor, Cell* end,
                                                              const Cell* code, Cell* slot, const Cell* op,
                                                              const Cell* read) {
    PathKept<true> kept(keep);
    return operators_rest_in(cursor, end, code, slot, op, read);
}

// The operators that follow an argument pushed at `slot`, the top cell
// (as infix_from); `stop` is set when one applied the general way leaves an
// exit pending. The integer ones, combined here, never do: their callers
// then need not look at the pending code again. They leave the result in
// the top cell, as they found it. One integer operator, the commonest
// case, is combined in line. `list` as for the argument fetcher (below).
// `general` is set when an operator was applied the general way. Untraced,
// as the fetcher is: tracing cannot begin meanwhile (a traced run, and a
// function's own switch of it, begin and end within one call).
template <bool PIN, class L>
[[gnu::always_inline]] inline Cell* operators_on(Cell* cursor, Cell*& end, const Cell* code, Cell* slot,
                                                 const Cell* op, bool& stop, L list, bool& general) {
    const Cell* read;
    if (Cell* next = operator_step<CHAIN_INTRINSIC>(cursor, end, slot, op, read)) {
        cursor = next;
        if (!(op = infix_follows(cursor, end))) [[likely]] return cursor;
        read = UNTRIED;
    }
    AfterOperators after = PIN ? operators_rest_pinned(list, cursor, end, code, slot, op, read)
                               : operators_rest(cursor, end, code, slot, op, read);
    if (after.end) {
        end = after.end;
        stop = pending != 0;
        general = true;
    }
    return after.cursor;
}

// An argument evaluated (eval_expression, its value pushed), but for a
// get-word whose value is plain with no operator after it (`append b :v`):
// its value pushed as a word's is, with none of the general step's cost.
// (Out of line, as eval_expression is: the fetcher's code stays as it was.)
[[gnu::noinline]] inline Cell* eval_argument(Cell* cursor, Cell* end, const Cell* code, bool infix) {
    if (FRONTS && cell::type(cursor) == TYPE_GET_WORD && stack::top < stack::args_end) {
        const Cell* v = got_value(cursor);
        Cell* next = cursor + 1;
        if (v && (infix || next >= end || !infix_op(next))) {
            *stack::top++ = *v;
            return next;
        }
    }
    return eval_expression(cursor, end, code, infix, true, false);
}

[[gnu::always_inline]] inline bool in_types(uint64_t types, uint32_t t) { return t < 64 && ((types >> t) & 1); }

// Raises expect-arg unless typeset `ts` takes datatype `t`: the slow way,
// for types above 63 and for the error.
[[gnu::cold, gnu::noinline]] inline void check_wide(const Cell* ts, const Cell* name, const Cell* fn, const Cell* v,
                                                    int argn) {
    if (!typeset::contains(ts, cell::type(v))) expect_arg(name, fn, v, argn);
}
// Whether the argument typeset `ts` takes datatype `t` below 64 (as
// typeset::contains): the set's first eight bytes, read at once most
// significant first, hold it as bit 63 - t (t ^ 63, t being below 64).
[[gnu::always_inline]] inline bool takes_narrow(const Cell* ts, uint32_t t) {
    static_assert(std::endian::native == std::endian::little, "the set's bytes are swapped to be read in order");
    uint64_t bits;
    std::memcpy(&bits, typeset::bits_of(ts), sizeof bits);
    return (__builtin_bswap64(bits) >> (t ^ 63)) & 1u;
}
// Raises expect-arg, naming argument `argn` (from 1), unless `ts` takes `v`.
[[gnu::always_inline]] inline void check_type(const Cell* ts, const Cell* v, const Cell* name, const Cell* fn,
                                              int argn) {
    // (The header's low byte, the type id, read alone: the machine is
    // little-endian, as takes_narrow asserts.)
    uint8_t t;
    std::memcpy(&t, v, sizeof t);
    if (!(t < 64 && takes_narrow(ts, t))) [[unlikely]] check_wide(ts, name, fn, v, argn);
}

// Raises no-arg for argument `argn` (from 1) of `fn`, called by `name`:
// the code ended before it.
[[noreturn, gnu::cold, gnu::noinline]] inline void no_argument(const Cell* fn, const Cell* name, int argn) {
    Cell word;
    function::arg_word(fn, argn, &word);
    fire(ERR_SCRIPT, "no-arg", name, &word);
}

// The prepared types of an argument that takes every datatype of
// ARG_TYPES (PLAN_ANY_FIRST): its plain operands, all of them.
constexpr PlainArgTypes ANY_OPERAND_TYPES = {{ARG_TYPES & ~ACTIVE_TYPES & ~NOT_PLAIN_TYPES}};

// The one argument fetcher (fetch_arguments, below) pushes the leading
// arguments of an untraced call, each by one rule:
//  - an operand taken as it is (a literal, or a word's plain value) is
//    pushed, and the operators that follow it apply to it where it lies
//    (operators_on), unless the call is an operator's (`infix`);
//  - any other argument is evaluated: a word naming a callable calls it
//    (call_named), the rest goes to eval_expression;
//  - its value is checked against its descriptor, save a value of a type
//    its argument's prepared types hold (`takes`, plan_types): those are
//    known to be taken.
// The arguments from the first are read by a run unrolled for their count
// (fetch_prepared_run) while they are operands of a prepared type, the
// commonest; the rest by a loop that takes every shape (fetch_rest).
// Common to both: `first` is the first leading argument's descriptor, from
// which reports count positions; `end` becomes the code's end as the
// arguments' evaluation left it. `roomy`: the stack has room for all the
// arguments (an argument's evaluation leaves the top where its push
// would), so that they are pushed without checks; else each push meets a
// full stack where it always did. `stop` is set when an argument's
// evaluation leaves an exit pending (the cursor is then where it stopped);
// it is left alone otherwise, for the pending code can only be set where
// an argument is evaluated. The descriptors are read by address: with PIN,
// their buffer `list` is pinned here while an argument's code runs, the
// only time it could move (those taken as they are run none: no pin then);
// without, the caller keeps it pinned. (`list` may also be a PathKeep,
// whose buffers are kept the same way.) Untraced: tracing cannot begin
// meanwhile (a traced run, and a function's own switch of it, begin and end
// within one call).

// The operand `v` pushed, at the top cell, and the operators after it
// applied to it there. Returns the cursor after them; `ahead` is the value
// of the word there, read looking for an operator, when none was found (null
// otherwise); `combined` tells whether operators were applied.
template <bool PIN, class L>
[[gnu::always_inline]] inline Cell* push_operand(const Cell* v, bool roomy, Cell* cursor, Cell*& end,
                                                 const Cell* code, bool infix, bool& stop, L list,
                                                 const Cell*& ahead, bool& combined) {
    Cell* slot = stack::top;
    if (roomy) {
        *slot = *v;
        stack::top = slot + 1;
    } else {
        stack::push(v);
    }
    ++cursor;
    ahead = nullptr;
    combined = false;
    if (!infix && cursor < end && cell::type(cursor) == TYPE_WORD) {
        const Cell* next = lookup(cursor, stack::top);
        if (next && cell::type(next) == TYPE_OP) [[unlikely]] {
            bool general = false;
            combined = true;
            return operators_on<PIN>(cursor, end, code, slot, next, stop, list, general);
        }
        ahead = next;
    }
    return cursor;
}

// The arguments from the k-th (0-based) up to the n-th, by the rule above,
// `ahead` the value of the word at `cursor` when it was read with no code
// run since (null otherwise).
template <bool PIN, class L>
[[gnu::always_inline]] inline Cell* fetch_rest(const Cell* fn, const Cell* first, uint32_t k, uint32_t n,
                                               Cell* cursor, Cell*& end, const Cell* code, const Cell* name,
                                               bool infix, bool& stop, L list, const uint64_t* takes, bool roomy,
                                               const Cell* ahead) {
    for (; k < n; ++k) {
        uint64_t prepared = k < PLAIN_NATIVE_ARGS ? takes[k] : 0;
        const Cell* v = ahead;
        uint32_t t = TYPE_WORD;
        if (!v) {
            if (cursor >= end) no_argument(fn, name, static_cast<int>(k) + 1);
            t = cell::type(cursor);
            v = t == TYPE_WORD ? lookup(cursor, stack::top) : cursor;
        }
        // (A literal's own type, or a word's value's: the prepared types
        // are neither words nor any other active type.)
        uint32_t vt = v ? cell::type(v) : TYPE_NULL;
        const Cell* slot;
        if (v && (in_types(prepared, vt) || (t == TYPE_WORD ? is_plain_value(vt) : is_literal(vt)))) {
            slot = stack::top;
            bool combined;
            cursor = push_operand<PIN>(v, roomy, cursor, end, code, infix, stop, list, ahead, combined);
            if (stop) return cursor;
            if (combined) vt = cell::type(slot);
        } else {
            {
                KeepIf<PIN, L> pin_list(list);
                cursor = t == TYPE_WORD && v && is_callable(vt) ? call_named(cursor, v, end, code, infix)
                                                                 : eval_argument(cursor, end, code, infix);
            }
            if (pending) {
                stop = true;
                return cursor;
            }
            end = end_now(code, end);
            ahead = nullptr;
            slot = stack::top_cell();
            vt = cell::type(slot);
        }
        if (!in_types(prepared, vt)) check_type(first + k, slot, name, fn, static_cast<int>(k) + 1);
    }
    return cursor;
}

// The first N arguments (N the count n, at most PLAIN_NATIVE_ARGS) while
// they are operands of a prepared type, by code unrolled for N, with no
// type check and no call (operators after such an operand apply to it as
// the rule says, their result checked unless of a prepared type). The
// first argument of another shape, and those after it, go to fetch_rest,
// which starts over at that argument with nothing changed that it would
// see. GOT: a native's call (`append b :v`), whose get-words are taken in
// the run too (kept out of the functions' calls, whose code grew for
// nothing).
template <uint32_t N, bool PIN, bool GOT = false, class L>
[[gnu::always_inline]] inline Cell* fetch_prepared_run(const Cell* fn, const Cell* first, uint32_t n, Cell* cursor,
                                                       Cell*& end, const Cell* code, const Cell* name, bool& stop,
                                                       L list, const uint64_t* takes, bool roomy) {
    const Cell* ahead = nullptr;
    // The value of the word at `cursor` when the argument there was found
    // of another shape (fetch_rest then takes it as read).
    const Cell* seen = nullptr;
    uint32_t k = 0;
#pragma GCC unroll 4
    for (; k < N; ++k) {
        const Cell* v = ahead;
        if (!v) {
            if (cursor >= end) break;
            v = cell::type(cursor) == TYPE_WORD ? lookup(cursor, stack::top) : cursor;
            if (!v) break;
        }
        if (!in_types(takes[k], cell::type(v))) {
            // (With GOT, a get-word whose value is plain and of a prepared
            // type is taken as that value, looked at only where the run
            // ends.)
            if (v != cursor) seen = v;
            else if (GOT && cell::type(cursor) == TYPE_GET_WORD && (v = got_value(cursor)) &&
                     in_types(takes[k], cell::type(v)))
                goto taken;
            break;
        }
    taken:
        Cell* slot = stack::top;
        bool combined;
        cursor = push_operand<PIN>(v, roomy, cursor, end, code, false, stop, list, ahead, combined);
        if (combined) [[unlikely]] {
            if (stop) return cursor;
            if (!in_types(takes[k], cell::type(slot))) check_type(first + k, slot, name, fn, static_cast<int>(k) + 1);
        }
    }
    if (k == n) [[likely]] return cursor;
    // (Past the N-th, the word after it as read.)
    return fetch_rest<PIN>(fn, first, k, n, cursor, end, code, name, false, stop, list, takes, roomy,
                           k == N ? ahead : seen);
}

// Pushes the leading arguments of list `descs`.
// The stack is known to have room for ROOM of them (the caller's own
// check); for more, it is looked at here once. An operator's call
// (`infix`) finds its left operand in the frame's first cell already,
// checked here. PIN, `list` and `stop` as above. (In line but in the
// sanitized builds, where every local of each way put in line keeps a
// slot of its own with its red zones: a function's call would then take
// more of the machine stack than a level of calls has.) KIND: the callable is a
// native, an action or a routine of a call kind (CALL_NATIVE,
// CALL_INTRINSIC, CALL_ROUTINE), whose leading arguments start right after
// the summary.
#ifdef ZEL_SANITIZED
#define ZEL_FETCH_INLINE gnu::noinline
#else
#define ZEL_FETCH_INLINE gnu::always_inline
#endif
template <bool PIN, uint32_t ROOM = 0, bool KIND = false, class L = SeriesBuffer*>
[[ZEL_FETCH_INLINE]] inline Cell* fetch_arguments(const Cell* fn, const Cell* descs, Cell* cursor, Cell*& end,
                                                    const Cell* code, const Cell* name, bool& stop, L list = nullptr,
                                                    bool infix = false) {
    uint32_t plan = plan_bits(descs);
    // One argument right after the summary, the commonest list of a
    // function, which mostly takes any value: its prepared types are then
    // known here. (A native's count is told by the switch below.)
    if (!KIND && !infix && (plan & 0xFFFF) == (1u | 1u << 8)) [[likely]] {
        if (plan & PLAN_ANY_FIRST)
            return fetch_prepared_run<1, PIN>(fn, descs + 1, 1, cursor, end, code, name, stop, list,
                                              ANY_OPERAND_TYPES.takes, ROOM >= 1 || stack::top < stack::args_end);
        return fetch_prepared_run<1, PIN>(fn, descs + 1, 1, cursor, end, code, name, stop, list, plan_types(descs),
                                          ROOM >= 1 || stack::top < stack::args_end);
    }
    const Cell* first = KIND ? descs + 1 : descs + plan_first(descs);
    uint32_t n = plan_count(descs);
    const uint64_t* takes = plan_types(descs);
    uint32_t from = 0;
    if (infix) {
        ++stack::top;
        if (from < n) {
            check_type(first, stack::arguments, name, fn, 1);
            ++from;
        }
    }
    auto room = [n] { return stack::top + n <= stack::args_end; };
    if (!infix) {
        switch (n) {
            case 0: return cursor;
            case 1:
                return fetch_prepared_run<1, PIN, KIND>(fn, first, 1, cursor, end, code, name, stop, list, takes,
                                                  ROOM >= 1 || room());
            case 2:
                return fetch_prepared_run<2, PIN, KIND>(fn, first, 2, cursor, end, code, name, stop, list, takes,
                                                  ROOM >= 2 || room());
            case 3:
                return fetch_prepared_run<3, PIN, KIND>(fn, first, 3, cursor, end, code, name, stop, list, takes,
                                                  ROOM >= 3 || room());
            default:
                return fetch_prepared_run<4, PIN, KIND>(fn, first, n, cursor, end, code, name, stop, list, takes,
                                                  ROOM >= 4 && n <= 4 ? true : room());
        }
    }
    return fetch_rest<PIN>(fn, first, from, n, cursor, end, code, name, infix, stop, list, takes, room(), nullptr);
}
static_assert(PLAIN_NATIVE_ARGS == 4, "fetch_arguments has a way for each count");

}  // namespace zel::interpreter
