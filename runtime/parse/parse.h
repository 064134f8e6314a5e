// PARSE: the dialect engine that matches a block of rules against a series.
//
// The engine is a state machine with stacks of its own (engine.cpp): nested
// rule blocks, loops and commands are entries of the rule stack, never
// frames of the machine stack, so no rule, however deep, can overflow it.
// Positions are indexes into the input and the rules, so the collector may
// move either while user code (paren actions, the trace callback, change
// handlers of modified series) runs.
#pragma once
#include <cstdint>
#include "runtime/cell.h"

namespace zel::parse {

// Runs `rules` over `input` (binary!, any-string or any-block, at its
// index). `strict` compares case-sensitively (/case); `limit` is an absolute
// end index in the input (0: none); `callback`, when not null, is the trace
// function. The result (logic!, or the block of a top-level collect) is
// written to `out`. Raises the engine's script errors; every way out leaves
// the stacks as the call found them.
void process(const Cell* input, const Cell* rules, bool strict, int32_t limit, const Cell* callback, Cell* out);

// Registers the stacks with the collector (runtime start).
void init();

// Entries on the rule stack, and its limit (for tests).
size_t rule_depth();
constexpr size_t MAX_RULE_ENTRIES = 3333;
constexpr size_t MAX_INPUT_ENTRIES = 10000;

}  // namespace zel::parse
