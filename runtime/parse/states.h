// The engine's states and the steps that move between them, shared by the
// engine's loop (engine.cpp) and the keywords (keywords.cpp). Internal to
// runtime/parse/.
#pragma once
#include "runtime/datatypes/word.h"
#include "runtime/parse/machine.h"
#include "runtime/words.h"

namespace zel::parse {

enum State {
    S_NEXT,      // step to the next rule element
    S_ARG,       // the element at the rule pointer is the argument of the command on top
    S_AFTER,     // a match attempt ended: a command on top is told, else go on or backtrack
    S_PENDING,   // the command on top has its rule's outcome
    S_FIND_ALT,  // the current alternative failed: backtrack and try the next
    S_POP_BLOCK, // the current rules block is done
    S_END,       // the top-level rules are done
    S_STOP,      // the trace callback asked to stop
};

// The element at an index of the current rules (a copy).
inline Cell rule_at(const Machine& m, int32_t i) { return *(series::buffer_of(&m.rules)->head_cell() + i); }
inline int32_t rules_tail(const Machine& m) {
    const SeriesBuffer* b = series::buffer_of(&m.rules);
    return static_cast<int32_t>((b->tail - b->head) / sizeof(Cell));
}

// Keywords: the canonical symbol's keyword, or KW_NONE.
enum Keyword : uint8_t {
    KW_NONE, KW_BAR, KW_SKIP, KW_ANY, KW_SOME, KW_OPT, KW_WHILE, KW_COPY, KW_SET, KW_TO, KW_THRU,
    KW_REMOVE, KW_BREAK, KW_REJECT, KW_FAIL, KW_KEEP, KW_AHEAD, KW_INTO, KW_INSERT, KW_CHANGE,
    KW_END, KW_IF, KW_NOT, KW_QUOTE, KW_COLLECT, KW_CASE, KW_NONE_WORD,
    KW_UNKNOWN = 0xFF,  // (keyword_ids: not looked up yet)
};
// The keyword of each symbol id met so far, KW_UNKNOWN for the others (a
// symbol's canonical id never changes): a small table that stays in the
// cache, where the symbols' own cells would be read from all over memory.
extern const uint8_t* keyword_ids;
extern uint32_t keyword_ids_size;
// The keyword of a symbol id not in keyword_ids yet, which it enters.
Keyword keyword_of_new(uint32_t id);
inline Keyword keyword_of(const Cell* word) {
    uint32_t id = word::symbol(word);
    if (id < keyword_ids_size && keyword_ids[id] != KW_UNKNOWN) return static_cast<Keyword>(keyword_ids[id]);
    return keyword_of_new(id);
}

// to end and thru end: the input goes to its end. From past a /part limit
// (where a mark or an insert can put it) it stays: going back would make
// the rule's range run backwards, and a remove or change over it would
// take what lies before the position.
inline void to_end(Machine& m) {
    int32_t e = end_of(m);
    if (m.pos < e) m.pos = e;
}

// Steps of the engine (engine.cpp).
State push_block(Machine& m, const Cell* blk);
State push_command(Machine& m, Code code, int32_t arg_index);
State dispatch(Machine& m, const Cell* v, bool via_word);
// Commands finishing (commands.cpp): the command on top learns its rule's
// outcome; the command on top is dropped; the innermost loop ends at once
// (break: ok, reject: not ok).
State pending(Machine& m);
State pop_command(Machine& m);
State break_loop(Machine& m, bool ok);
// The keyword cell just before a command's argument, for error reports.
Cell command_word(const Machine& m, const Entry& e);
// Fires an event; false when the trace callback asked to stop. (In line:
// without a callback, it is one test.)
inline bool event(Machine& m, const Cell* word) {
    return cell::type(&m.callback) != TYPE_FUNCTION || call_trace(m, word);
}
// A match attempt's event, then after-match.
inline State matched(Machine& m, bool ok) {
    m.match = ok;
    return event(m, &words::_match) ? S_AFTER : S_STOP;
}

// Rules matched in one step, without entries (leaves.cpp); both answer
// false, changing nothing, for any other rule, and whenever a trace callback
// is set. `leaf`: the command argument at index i (a value, a datatype or
// typeset, skip, to or thru, a block of one-step alternatives);
// `to_thru_leaf`: the to or thru at index i. When they answer true,
// `ok` holds the match and the rule pointer is on the rule's last element.
bool leaf(Machine& m, int32_t i, bool* ok);
bool to_thru_leaf(Machine& m, int32_t i, bool thru, bool* ok);
// A block whose alternatives are each one element matched in one step
// (`['a | 'b | <c>]`, `[string! | char!]`): `ok` holds the match of the
// first that matches; false, changing nothing, for any other block and
// whenever a trace callback is set.
bool alternatives_leaf(Machine& m, const Cell* blk, bool* ok);

// Acts on a keyword `kw` (KW_NONE: a word standing for its value) at the
// rule pointer; `as_arg` when it is a command's argument (keywords.cpp).
State keyword(Machine& m, const Cell* w, bool as_arg, Keyword kw);

}  // namespace zel::parse
