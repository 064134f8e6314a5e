// The condition reader: the condition of if, unless and case read in
// place where nothing in it can fail or run code (one value taken as it
// is, or an operand chain from it), its truth told with no frame and no
// walk. Any other condition (a call, a paren, a path) goes its native's
// general way, which evaluates it. A rule of which conditions are read in
// place changes here; a rule of how operands combine, in operand_chain.h.
#pragma once
#include "runtime/datatypes/logic.h"
#include "runtime/evaluator/calls_internal.h"
#include "runtime/evaluator/operand_chain.h"

namespace zel::interpreter {

// A condition's operand taken as it is, as plain_operand takes it: the
// cell itself when it is a literal a condition accepts without a check
// (is_value_type: the two type tests made as one), else a word's value,
// its type not tested yet: an integer operator after it tests it, and
// condition_truth the value alone. Null for any other operand. A word is
// looked up as the running function's first.
constexpr uint64_t LITERAL_CONDITIONS = VALUE_TYPES & ~ACTIVE_TYPES;
constexpr uint64_t WORD_CONDITIONS = VALUE_TYPES & ~NOT_PLAIN_TYPES;
[[gnu::always_inline]] inline const Cell* condition_operand(const Cell* cursor, const Cell* top) {
    uint32_t t = cell::type(cursor);
    if (t == TYPE_WORD) [[likely]]
        return lookup<LOOKUP_ANY | LOOKUP_RUNNING_FIRST>(cursor, top);
    return t < 64 && ((LITERAL_CONDITIONS >> t) & 1) ? cursor : nullptr;
}

// The truth of the value `v` of a condition with no operator after it, in
// `yes`; false (a value a word's condition may not take as it is) when
// the condition must go the general way. A logic, the commonest, is tested
// first: its truth is its check. (A literal condition is tested again: one
// of the rare types only a literal gives goes the general way.)
[[gnu::always_inline]] inline bool condition_truth(const Cell* v, bool& yes) {
    uint32_t t = cell::type(v);
    if (t == TYPE_LOGIC) [[likely]] {
        yes = logic::get(v);
        return true;
    }
    yes = t != TYPE_NONE;
    return t < 64 && ((WORD_CONDITIONS >> t) & 1);
}

// A condition's operand chain: its first value `v`, then the operator `op`
// at `at` and the operators after it, combined at `base`, the stack's top
// (comparisons, the commonest, tested first: operator_step), with HOW's
// lookups and operands. Returns the cursor after the chain, or null where
// the condition must go the general way (nothing changed but `base`).
template <unsigned HOW>
[[gnu::always_inline]] inline Cell* condition_chain(const Cell* v, Cell* at, Cell* end, Cell* base, const Cell* op) {
    // (Copied without copy_cell's test: the value is a code cell or a
    // word's slot, below the top, never the cell at `base`. The first
    // operator takes only an integer: a value a condition accepts.)
    *base = *v;
    for (;;) {
        const Cell* read;
        bool far;
        at = operator_step<HOW | CHAIN_COMPARE_FIRST>(at, end, base, op, base, base, read, far);
        if (!at || at >= end || cell::type(at) != TYPE_WORD) return at;
        op = lookup<HOW & CHAIN_LOOKUP>(at, base);
        if (!op || cell::type(op) != TYPE_OP) return at;
    }
}

// The way of the condition a native reads: a case's condition, which ends
// where its chain ends.
constexpr unsigned CASE_CONDITION = CHAIN_DIVIDE_CALL;

// A condition read from `head`, before `end`: one value, or an operand
// chain from it (with HOW's lookups and operands), combined at `base`, the
// stack's top, which the caller has made sure has room. Its truth is left
// in `yes` and the cursor after it returned, where its chain ends (a
// case's condition, its body after it). Null where the condition must go
// the general way, nothing changed but `base`.
template <unsigned HOW>
[[gnu::always_inline]] inline Cell* read_condition(Cell* head, Cell* end, Cell* base, bool& yes) {
    const Cell* v = condition_operand(head, base);
    if (!v) return nullptr;
    Cell* at = head + 1;
    const Cell* op = at < end && cell::type(at) == TYPE_WORD ? lookup<HOW & CHAIN_LOOKUP>(at, base) : nullptr;
    if (op && cell::type(op) == TYPE_OP) {
        at = condition_chain<HOW>(v, at, end, base, op);
        v = base;
        if (!at) return nullptr;
    }
    return condition_truth(v, yes) ? at : nullptr;
}

}  // namespace zel::interpreter
