// The string! action implementations. string! registers them; url!, file!,
// tag!, email! and ref! inherit them or call them directly.
//
// Results: an action that answers the series itself changes the argument
// cell's head index in place and returns it; a new value (a made string, a
// selected char!) is pushed on the argument stack; `none` is a shared cell.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>
#include "runtime/cell.h"

namespace zel::string {

// The escape mode under which control characters, the double quote and the
// caret mold with their caret escapes.
constexpr int ESCAPE_MODE = 253;

Cell* make(Cell* proto, Cell* spec, uint32_t type);
Cell* to(Cell* proto, Cell* spec, uint32_t type);
int32_t form(Cell* value, Cell* buffer, Cell* arg, int32_t part);
int32_t mold(Cell* value, Cell* buffer, bool only, bool all, bool flat, Cell* arg, int32_t part, int32_t indent);
Cell* eval_path(Cell* parent, Cell* element, Cell* value, Cell* path, Cell* gparent, Cell* p_item, int32_t index,
                bool case_, bool get, bool tail, bool evt);
int32_t compare(Cell* a, Cell* b, int32_t op);
// append (append set) and insert (clear) share one implementation.
Cell* append(Cell* series, Cell* value, int32_t part, bool only, int32_t dup, bool append);
// An integer appended once, without /part, at the tail of a text no owner
// watches: its digits go straight in, as forming it writes them. False,
// having changed nothing, for anything else (append then adds it).
bool append_integer(Cell* target, const Cell* value);
// A whole value appended at the tail of a text with room left for it, no
// owner to tell and nothing to widen: a text of the target's unit (not the
// target itself), a char the unit holds, an integer's digits in a unit-1
// text. The target's cell is left as it is (append's result is the text at
// its head). False, having changed nothing, for anything else; never
// allocates, never fails.
bool append_fitting(const Cell* target, const Cell* value);
Cell* change(Cell* series, Cell* value, int32_t part, bool only, int32_t dup);
Cell* find(Cell* series, Cell* value, Cell* part, bool only, bool case_, bool same, bool any, Cell* with,
           Cell* skip, bool last, bool reverse, bool tail, bool match);
// The indexes (from the buffer start) of the matches of a value from the
// head on, each search starting after the previous match, as find run again
// from there would give them; key_length is the length of a match. They
// replace what `found` held; its room is kept, so that a caller using one
// list again has no fresh memory to fault in.
void find_every(Cell* series, Cell* value, bool case_, uint32_t* key_length, std::vector<uint32_t>* found);
// The same matches found a batch at a time into the caller's room, with no
// list of them all: each call is given the text's units (from the buffer
// start, `len` of them), so that the caller may move or rewrite what lies
// before the end of the last match between calls.
class MatchScan {
public:
    MatchScan(Cell* series, Cell* value, bool case_);
    ~MatchScan();
    uint32_t key_length() const { return plen_; }
    // Up to `room` positions into `out`, from the end of the last match
    // found on (the series' position the first time); 0 once all are found.
    size_t next(const uint8_t* base, uint64_t len, uint32_t* out, size_t room);
    // How many matches next would still hand, all found (as next finds them).
    uint64_t count(const uint8_t* base, uint64_t len);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    uint32_t plen_ = 0;
    uint32_t unit_;
    uint64_t from_;
};
// Replaces every match of a text or char (as find_every gives them) by the
// text or char `value` in one pass. False, having changed nothing, for any
// other pattern or value, or a text an owner watches.
bool replace_all(Cell* series, Cell* pattern, Cell* value, bool case_);
// The pieces of the text between the matches of a text, char or bitset
// delimiter (case ignored, as find without /case matches), each a copy of
// the text's type, into a new block at `out`; the piece after a delimiter
// that ends the text is an empty string!. False, `out` untouched, for an
// empty text delimiter or another value.
bool split_all(Cell* series, Cell* delimiter, Cell* out);
Cell* select(Cell* series, Cell* value, Cell* part, bool only, bool case_, bool same, bool any, Cell* with,
             Cell* skip, bool last, bool reverse);
Cell* sort(Cell* series, bool case_, Cell* skip, Cell* comparator, Cell* part, bool all, bool reverse,
           bool stable);
Cell* swap(Cell* a, Cell* b);
Cell* take(Cell* series, Cell* part, bool deep, bool last);
Cell* trim(Cell* series, bool head, bool tail, bool auto_, bool lines, bool all, Cell* with);

// Appends one code point as mold writes it (caret escapes in ESCAPE_MODE;
// with `all`, every code point above 7Fh in the ^(hex) form).
void append_escaped_char(Cell* buffer, uint32_t cp, int mode, bool all);

// Set operations on the two texts at the arguments base (8 unique, 9 union,
// 10 intersect, 11 exclude, 12 difference); the result replaces the first.
void do_set_op(bool case_, Cell* skip, int op);

// The text of a value as `form` writes it, appended to the buffer; used
// wherever a value is joined into a text (append, to, paths).
void form_into(Cell* buffer, Cell* value);

}  // namespace zel::string
