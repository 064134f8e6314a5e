// What the plain call route (calls_plain.cpp) and the route of the control
// natives (calls_control.cpp) share: the fetch of leading arguments by a
// list's summary, and the ways between the two files. The control route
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
// case, is combined in line. `list` as for fetch_leading. `general` is set
// when an operator was applied the general way. Untraced, as fetch_leading
// is: tracing cannot begin meanwhile (a traced run, and a function's own
// switch of it, begin and end within one call).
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

// The operands taken as they are whose datatypes are among ARG_TYPES, which
// an argument flagged PLAN_ANY_FIRST takes with no check: literals, and
// words' plain values. Integer operators after them leave values of
// ARG_TYPES too. (One test for both the operand's shape and its type.)
constexpr uint64_t LITERAL_ARGS = ARG_TYPES & ~ACTIVE_TYPES;
constexpr uint64_t WORD_ARGS = ARG_TYPES & ~NOT_PLAIN_TYPES;
static_assert((~ARG_TYPES & (type_bit(TYPE_INTEGER) | type_bit(TYPE_FLOAT) | type_bit(TYPE_LOGIC))) == 0,
              "integer operators make integers, floats and logic values");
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
// ANY: `ts` takes every datatype of ARG_TYPES (PLAN_ANY_FIRST), which are
// then told from a constant, not from the set.
template <bool ANY = false>
[[gnu::always_inline]] inline void check_type(const Cell* ts, const Cell* v, const Cell* name, const Cell* fn,
                                              int argn) {
    // (The header's low byte, the type id, read alone: the machine is
    // little-endian, as takes_narrow asserts.)
    uint8_t t;
    std::memcpy(&t, v, sizeof t);
    bool taken = ANY ? in_types(ARG_TYPES, t) : t < 64 && takes_narrow(ts, t);
    if (!taken) [[unlikely]] check_wide(ts, name, fn, v, argn);
}

// Pushes the leading arguments of an untraced call from descriptor `d`
// (those before it are pushed already) up to `fixed_end`; `first` is the
// first leading descriptor, from which reports count positions. Returns
// the cursor after them; `end` becomes the code's end as the arguments'
// evaluation left it.
// `stop` is set when an argument's evaluation leaves an exit pending (the
// cursor is then where it stopped); it is left alone otherwise, for the
// pending code can only be set where an argument is evaluated. The
// descriptors are read by address: with PIN, their buffer `list` is pinned
// here while an argument's code runs, the only time it could move (those
// taken as they are, the commonest, run none: no pin then); without, the
// caller keeps it pinned. (`list` may also be a PathKeep, whose buffers
// are kept the same way.) `roomy`: the caller has made sure the stack has
// room for all the arguments (an argument's evaluation leaves the top where
// its push would), so that they are pushed without checks. ANY: the one
// argument fetched is flagged PLAN_ANY_FIRST (check_type). `seen`: the
// value of the word at `cursor`, when the caller has read it with no code
// run since (null otherwise).
template <bool PIN = false, bool ANY = false, class L = SeriesBuffer*>
[[gnu::always_inline]] inline Cell* fetch_leading(const Cell* fn, const Cell* first, const Cell* d,
                                                  const Cell* fixed_end, Cell* cursor, Cell*& end, const Cell* code,
                                                  const Cell* name, bool infix, bool& stop, L list = nullptr,
                                                  bool roomy = false, const Cell* seen = nullptr) {
    if (infix) {
        // The left operand already sits in the frame's first cell.
        ++stack::top;
        if (d < fixed_end) {
            check_type(d, stack::arguments, name, fn, 1);
            ++d;
        }
    }
    // The value of the word at `cursor`, when the test for an operator
    // after the argument before read it (nothing has run since), else null;
    // at first `seen`, the value of that word when the caller read it.
    const Cell* ahead = seen;
    for (; d < fixed_end; ++d) {
        // A plain operand (a literal, or a word whose value is plain) is
        // pushed as it is; a word naming a callable calls it.
        uint32_t t;
        const Cell* simple = nullptr;
        const Cell* value = ahead;
        if (value) {
            // The word at `cursor` (so before the end) was read already.
            t = TYPE_WORD;
        } else {
            if (cursor >= end) {
                Cell word;
                function::arg_word(fn, static_cast<int>(d - first) + 1, &word);
                fire(ERR_SCRIPT, "no-arg", name, &word);
            }
            t = cell::type(cursor);
            if (t == TYPE_WORD) value = lookup(cursor, stack::top);
        }
        // (With ANY, only those of ARG_TYPES: the others, none of which
        // code mostly holds, are evaluated and checked.)
        if (t == TYPE_WORD) {
            if (value && (ANY ? in_types(WORD_ARGS, cell::type(value)) : is_plain_value(cell::type(value))))
                simple = value;
        } else if (ANY ? in_types(LITERAL_ARGS, t) : is_literal(t)) {
            simple = cursor;
        }
        ahead = nullptr;
        const Cell* v;
        if (simple) {
            // The operators that follow apply to it where it was pushed,
            // and leave their result there.
            Cell* slot = stack::top;
            if (roomy) *stack::top++ = *simple; else stack::push(simple);
            ++cursor;
            bool general = false;
            if (!infix && cursor < end && cell::type(cursor) == TYPE_WORD) {
                const Cell* next = lookup(cursor, stack::top);
                if (next && cell::type(next) == TYPE_OP) {
                    cursor = operators_on<PIN>(cursor, end, code, slot, next, stop, list, general);
                    if (stop) return cursor;
                } else {
                    ahead = next;
                }
            }
            // With ANY, a value of ARG_TYPES, or what integer operators
            // made of it, needs no check.
            if (ANY && !general) continue;
            v = slot;
        } else {
            bool named = value && is_callable(cell::type(value));
            {
                KeepIf<PIN, L> pin_list(list);
                cursor = named ? call_named(cursor, value, end, code, infix)
                               : eval_expression(cursor, end, code, infix, true, false);
            }
            if (pending) {
                stop = true;
                return cursor;
            }
            end = end_now(code, end);
            v = stack::top_cell();
        }
        check_type<ANY>(d, v, name, fn, static_cast<int>(d - first) + 1);
    }
    return cursor;
}

// The leading arguments (`n`, at most PLAIN_NATIVE_ARGS) of a native's, an
// action's or a routine's plain call whose list has its operand types
// prepared (`takes`, plan_types), as fetch_leading fetches them with the
// stack's room made sure of (roomy). The run of arguments from the first
// that are operands taken as they are, of a type prepared for their
// argument, is pushed first by code unrolled for the count N, with no
// type check and no loop (operators after such an operand apply to it as
// fetch_leading applies them, their result checked). The first argument
// of another shape, and those after it, go to fetch_leading, which starts
// over at that argument with nothing changed that it would see. PIN,
// `list`, `stop` as for fetch_leading.
template <uint32_t N, bool PIN, class L>
[[gnu::always_inline]] inline Cell* fetch_prepared_n(const Cell* fn, const Cell* first, Cell* cursor, Cell*& end,
                                                     const Cell* code, const Cell* name, bool& stop, L list,
                                                     const uint64_t* takes) {
    // The value of the word at `cursor`, read looking for an operator after
    // the argument before (nothing has run since).
    const Cell* ahead = nullptr;
    // The value of the word at `cursor` when the argument there was found
    // of another shape (fetch_leading then takes it as read).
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
        // (A literal's own type, or a word's value's: the prepared types
        // are neither words nor any other active type.)
        if (!in_types(takes[k], cell::type(v))) {
            if (v != cursor) seen = v;
            break;
        }
        Cell* slot = stack::top;
        *slot = *v;
        stack::top = slot + 1;
        ++cursor;
        ahead = nullptr;
        if (cursor < end && cell::type(cursor) == TYPE_WORD) {
            const Cell* next = lookup(cursor, stack::top);
            if (next && cell::type(next) == TYPE_OP) [[unlikely]] {
                // The operators after it apply where it was pushed, and
                // their result is checked, as fetch_leading does.
                bool general = false;
                cursor = operators_on<PIN>(cursor, end, code, slot, next, stop, list, general);
                if (stop) return cursor;
                check_type(first + k, slot, name, fn, static_cast<int>(k) + 1);
                continue;
            }
            ahead = next;
        }
    }
    if (k == N) [[likely]] return cursor;
    return fetch_leading<PIN>(fn, first, first + k, first + N, cursor, end, code, name, false, stop, list, true,
                              seen);
}
template <bool PIN, class L>
[[gnu::always_inline]] inline Cell* fetch_prepared(const Cell* fn, const Cell* first, uint32_t n, Cell* cursor,
                                                   Cell*& end, const Cell* code, const Cell* name, bool& stop,
                                                   L list, const uint64_t* takes) {
    switch (n) {
        case 0: return cursor;
        case 1: return fetch_prepared_n<1, PIN>(fn, first, cursor, end, code, name, stop, list, takes);
        case 2: return fetch_prepared_n<2, PIN>(fn, first, cursor, end, code, name, stop, list, takes);
        case 3: return fetch_prepared_n<3, PIN>(fn, first, cursor, end, code, name, stop, list, takes);
        default: return fetch_prepared_n<4, PIN>(fn, first, cursor, end, code, name, stop, list, takes);
    }
}
static_assert(PLAIN_NATIVE_ARGS == 4, "fetch_prepared has a way for each count");

// The control natives a plain call knows ahead: 2 either, 1 if or unless,
// 0 none.
inline int control_of(const Cell* fn) {
    if (cell::type(fn) != TYPE_NATIVE) return 0;
    if (native::position(fn) == natives::NATIVE_EITHER) return 2;
    return native::position(fn) == natives::NATIVE_IF || native::position(fn) == natives::NATIVE_UNLESS ? 1 : 0;
}

// The way of a control native of no kind yet (CONTROL its control_of, 1 or
// 2): given its kind first when its list has the shape.
template <int CONTROL>
Cell* call_control_first(const Cell* fn, Cell* cursor, Cell* end, const Cell* code, bool sub, const Cell* name);
// Fetches the arguments of control native `fn` (`control` its control_of)
// by its list's summary `descs` (pinned by the caller), in its marked
// frame, and calls it. Returns the cursor.
Cell* fetch_control(int control, const Cell* fn, const Cell* descs, Cell* cursor, Cell* end, const Cell* code,
                    const Cell* name);
// The general way for a native whose leading arguments before the one at
// `from` (0-based) are pushed: the others fetched, then the native called.
Cell* finish_control(const Cell* fn, const Cell* descs, int from, Cell* cursor, Cell* end, const Cell* code,
                     const Cell* name);

}  // namespace zel::interpreter
