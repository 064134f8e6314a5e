// The engine's state: the machine of one parse call, the rule stack's
// entries and the input stack. Internal to runtime/parse/.
//
// Every Cell held here is marked by the collector (stacks.cpp), so a value
// the engine keeps across user code stays alive; positions are indexes, so
// a buffer the collector moves is found again through its node.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>
#include "runtime/cell.h"
#include "runtime/datatypes/series.h"

namespace zel::parse {

// How the input's units are read.
enum Family : uint8_t { TEXT, BYTES, CELLS };

// What a rule stack entry stands for: a sub-rule block being walked, or a
// command waiting for the rule it governs.
enum Code : uint8_t {
    C_BLOCK, C_REPEAT, C_WHILE, C_TO, C_THRU, C_COPY, C_SET, C_NOT, C_INTO, C_REMOVE,
    C_COLLECT, C_KEEP, C_AHEAD, C_CHANGE, C_CASE,
};

// Entry flags.
constexpr uint8_t F_ONLY = 1;      // change only
constexpr uint8_t F_PICK = 2;      // keep pick
constexpr uint8_t F_COPIED = 4;    // keep: its rule was a copy, whose value is in `arg`
constexpr uint8_t F_TOP = 8;       // the call's own rules block
constexpr uint8_t F_INTO = 16;     // collect into (insert at the target's position)
constexpr uint8_t F_AFTER = 32;    // collect after (append at the target's tail)
constexpr uint8_t F_SET = 64;      // collect set word

struct Entry {
    Code code;
    uint8_t flags;
    // BLOCK: the enclosing rules' element index to go back to; a command:
    // the index of its argument in the current rules (a loop fetches it again).
    int32_t rule_pos;
    int32_t start;    // the input index when the entry (or the loop's run) began
    int32_t left;     // units left then: progress is the input left getting shorter
    int32_t min, max; // repeat bounds (max -1: none); case keeps the outer op in min
    int32_t count;    // repeat: the run, from 1; to/thru: the index being tried
    int32_t idle;     // while: runs in a row that consumed nothing
    int32_t outer;    // collect: the enclosing collect's entry, or -1
    Cell rules;       // BLOCK: the enclosing rules block
    Cell arg;         // copy/set: the word; collect: the target; keep: a copy's value
    Cell word;        // collect set: the word
};

// An input the engine left for `into`, to come back to.
struct Saved {
    Cell input;
    int32_t pos;
    int32_t limit;
    Family family;
};

// One parse call.
struct Machine {
    Cell input;         // the series matched (its own index is not used)
    int32_t pos = 0;    // the current input index
    int32_t limit = -1; // an end before the tail (/part), or -1
    Family family = TEXT;
    Cell rules;         // the rules block walked now
    int32_t ri = 0;     // the current element's index in it
    bool match = true;
    bool strict = false;
    bool brk = false;   // break or reject met: the innermost loop ends
    Cell callback;      // the trace function, or none
    Cell result;        // the block of a top-level collect, or none
    int32_t collect_top = -1;
    size_t rule_base = 0, input_base = 0;
    Cell scratch[2];    // values held across user code
    Machine* prev = nullptr;
};

// The rule stack: its room is made once, at its limit, so that an entry's
// address holds while nested calls push above it, and a push writes only
// the fields its entry uses.
class RuleStack {
public:
    void reserve(size_t n) { room_.reset(new Entry[n]); }
    size_t size() const { return size_; }
    Entry& operator[](size_t i) { return room_[i]; }
    Entry& back() { return room_[size_ - 1]; }
    Entry& push() { return room_[size_++]; }
    void pop_back() { --size_; }
    void resize(size_t n) { size_ = n < size_ ? n : size_; }
    const Entry* begin() const { return room_.get(); }
    const Entry* end() const { return room_.get() + size_; }

private:
    std::unique_ptr<Entry[]> room_;
    size_t size_ = 0;
};

// The stacks, shared by nested calls: each call works above its bases.
extern RuleStack rule_stack;
extern std::vector<Saved> input_stack;
extern Machine* machines;

// Pushes an entry (parse-stack past the limit) and returns its index.
size_t push_entry(Machine& m, Code code);
void push_input(Machine& m);
inline Entry& top() { return rule_stack.back(); }

// ---- the input (match.cpp) ----
Family family_of(uint32_t type);
// The tail of a series cell in units from its buffer's head.
inline int32_t tail_of(const Cell* s) { return static_cast<int32_t>(series::length_of_buffer(s)); }
// Where matching must stop: the tail, or the /part limit when nearer.
inline int32_t end_of(const Machine& m) {
    int32_t t = tail_of(&m.input);
    return m.limit >= 0 && m.limit < t ? m.limit : t;
}
// Units left from the position to the end.
inline int32_t left_of(const Machine& m) {
    int32_t e = end_of(m);
    return e > m.pos ? e - m.pos : 0;
}
// Matches one rule value at the position; on success moves past it.
bool match_value(Machine& m, const Cell* v);
// Matches a datatype or typeset at the position (block and binary input).
bool match_type(Machine& m, const Cell* v);
// Matches the value between min and max times (max -1: no limit).
bool loop_value(Machine& m, const Cell* v, int32_t min, int32_t max);
// Finds the value from the position on: to leaves the input at it, thru past it.
bool find_value(Machine& m, const Cell* v, bool thru);
// to and thru with a block of alternatives that are each one char, text or
// bitset, found in one scan; `simple` tells whether the block was such.
bool find_alternatives(Machine& m, const Cell* blk, bool thru, bool* simple);
// The unit at an index as a value (integer! byte, char!, or the cell).
void unit_value(const Machine& m, int32_t index, Cell* out);
// A copy of the input between two indexes, of the input's type.
void copy_range(const Machine& m, int32_t from, int32_t to, Cell* out);
// The input series at an index.
inline Cell input_at(const Machine& m, int32_t index) {
    Cell c = m.input;
    c.w1 = static_cast<uint32_t>(index);
    return c;
}

// ---- user code and events (user_code.cpp) ----
// Evaluates a paren; its value goes to `out` (rooted by the caller).
void eval_paren(Machine& m, const Cell* paren, Cell* out);
// Calls the trace callback with an event; false when it asks to stop.
bool call_trace(Machine& m, const Cell* event);
// Sets a word (its value held by the machine meanwhile).
void set_word(Machine& m, const Cell* word, const Cell* value);
// The value of a word used in rules: parse-rule when it has none.
Cell word_value(const Cell* word);

// ---- modifying rules (modify.cpp) ----
void remove_range(Machine& m, int32_t from, int32_t to);
// Replaces from..to with the value (insert when equal); the input then
// continues after it.
void change_range(Machine& m, int32_t from, int32_t to, const Cell* value, bool only);
// Inserts at an index; the position keeps its element.
void insert_at(Machine& m, int32_t at, const Cell* value, bool only);
// The value after insert or change: a paren's result, a word's value, or the literal.
void replacement(Machine& m, const Cell* element, Cell* out);
// A word or get-word whose value is the input series (a mark): its index, else -1.
int32_t mark_index(const Machine& m, const Cell* element);

// ---- collect and keep (collect.cpp) ----
// Reads the collect's options at the rule pointer and pushes its entry.
void begin_collect(Machine& m);
// The collect's rule ended.
void end_collect(Machine& m, Entry& e);
// Keeps the matched range (keep's rule ended) or a paren's value.
void keep_range(Machine& m, const Entry& e);
void keep_value(Machine& m, const Cell* value, bool pick);

}  // namespace zel::parse
