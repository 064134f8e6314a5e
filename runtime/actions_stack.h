// The stack entries of the actions and the action entry table.
//
// The interpreter calls an action! value through the entry table by its
// slot, after pushing the arguments: the arguments base holds the first
// argument, the others follow, then in spec order one cell per refinement
// flag and one per refinement argument. A stack entry takes one integer per
// refinement: -1 when the refinement is not used, otherwise the position
// (counted in cells from the arguments base) of its flag cell, or of its
// argument cell for a refinement with an argument. It normalises what it
// must, calls the typed entry and leaves the result in the arguments base.
#pragma once
#include <array>
#include <cstdint>
#include "runtime/actions.h"
#include "runtime/datatype.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/series.h"

namespace zel::actions {

using StackEntry = void (*)(const int32_t* refs);

// 62 entries, entry k - 1 for slot k: the stack entries, slot 8 empty and
// slot 9 the generic compare (`actions::compare`, a different signature).
extern ActionFn* entry_table;
// A stack entry as the entry table stores it.
inline ActionFn stored(StackEntry e) { return reinterpret_cast<ActionFn>(e); }
// Allocates and fills the entry table.
void init();
// Copies count entries into the table, list item k into slot k + 1.
void table_fill(int count, const ActionFn* list);
// The stack entry of a slot (1-62), null for an empty slot (the table is
// filled on first use). Slot 9 holds the generic compare, which is not a
// stack entry. In line: every call of an action looks its entry up here.
inline StackEntry stack_entry(uint32_t slot) {
    if (!entry_table) [[unlikely]] init();
    if (slot - 1 >= static_cast<uint32_t>(ACTION_SLOTS)) return nullptr;  // slot 0 wraps around
    return reinterpret_cast<StackEntry>(entry_table[slot - 1]);
}

// The entries for calls that give no refinements, entry k - 1 for slot k:
// the stack entry, or one that skips reading the refinements (all absent)
// where a frequent call would pay for it. Kept in step with the entry table
// by table_fill; empty until then.
extern StackEntry plain_table[ACTION_SLOTS];
// The entry of a slot for a call that gives no refinements (the refinements
// passed are then all -1); otherwise as stack_entry.
inline StackEntry plain_entry(uint32_t slot) {
    if (slot - 1 < static_cast<uint32_t>(ACTION_SLOTS)) [[likely]] {
        if (StackEntry e = plain_table[slot - 1]) [[likely]] return e;
    }
    return stack_entry(slot);
}

// The actions a plain call may run with no frame, on its arguments' cells
// where it found them (literals of the code, values of words), when every
// argument is taken as it is: each computes the result into `out` and
// returns true, or returns false, having changed nothing, for any case it
// leaves to the action's entry (another type, a position out of range, an
// entry replaced). It raises no error, runs no code and allocates nothing.
// Each takes INTRINSIC_ARGS arguments; a slot without one is null.
constexpr uint32_t INTRINSIC_ARGS = 2;
using Intrinsic = bool (*)(const Cell* const* args, Cell* out);
extern const std::array<Intrinsic, ACTION_SLOTS> intrinsics;
// append's, for a call without refinements: a value that fits the room its
// series has left (its entry in the table declines).
bool append_in_place(const Cell* const* args, Cell* out);
// The count of arguments of the intrinsic way of action slot `slot`, 0 for
// a slot without one.
uint32_t intrinsic_count(uint32_t slot);

// Whether `to` of `proto` and `value` is a character or an integer made an
// integer!, the commonest, while integer!'s own entry makes it: no action
// looked up then. (In line: the plans' chains make it so, to_in_place's way.)
inline bool integer_of_char(const Cell* proto, const Cell* value) {
    uint32_t st = cell::type(value);
    return cell::type(proto) == TYPE_DATATYPE && datatype::type_of(proto) == TYPE_INTEGER &&
           (st == TYPE_CHAR || st == TYPE_INTEGER) &&
           datatype::action(TYPE_INTEGER, ACT_TO) == reinterpret_cast<ActionFn>(&integer::to);
}
// The cell of a block picked or poked by an integer, the commonest case,
// while block! keeps the series' own pick and poke (`entry` the one asked
// for): null when the case is another (a position out of range included,
// whose result or error the entry gives). (In line as integer_of_char.)
inline Cell* block_cell_at(const Cell* s, const Cell* index, int slot, ActionFn entry) {
    if (cell::type(s) != TYPE_BLOCK || cell::type(index) != TYPE_INTEGER || datatype::action(TYPE_BLOCK, slot) != entry)
        return nullptr;
    SeriesBuffer* b = series::buffer_of(s);
    int64_t n = cell::get_int(index);
    // As series' pick_position: n counts from 1 forwards, from -1 backwards.
    int64_t pos = n == 0 ? -1 : n > 0 ? int64_t{series::index(s)} + n - 1 : int64_t{series::index(s)} + n;
    if (pos < 0 || pos >= b->tail_cell() - b->head_cell()) return nullptr;
    return b->head_cell() + pos;
}
// poke's, which takes three (its entry in the table declines). It takes a
// block and an integer alone, values a word gives as they are. (In line:
// the plans' records make it.)
inline bool poke_in_place(const Cell* const* args, Cell* out) {
    // (A block an object owns tells the object, and a planned block's stamp
    // is cleared: series' poke does that.)
    Cell* c = block_cell_at(args[0], args[1], ACT_POKE, reinterpret_cast<ActionFn>(&series::poke));
    if (!c || (series::buffer_of(args[0])->flags & SERIES_WATCHED)) return false;
    // (The value is read once: its cell may be the one poked.)
    Cell value = *args[2];
    *c = value;
    *out = value;
    return true;
}

void make_stack(const int32_t* refs);
void random_stack(const int32_t* refs);
void reflect_stack(const int32_t* refs);
void to_stack(const int32_t* refs);
void form_stack(const int32_t* refs);
void mold_stack(const int32_t* refs);
// Setting when refs[0] is not -1: the value to set is the third argument.
void eval_path_stack(const int32_t* refs);
void absolute_stack(const int32_t* refs);
void add_stack(const int32_t* refs);
void divide_stack(const int32_t* refs);
void multiply_stack(const int32_t* refs);
void negate_stack(const int32_t* refs);
void power_stack(const int32_t* refs);
void remainder_stack(const int32_t* refs);
void round_stack(const int32_t* refs);
void subtract_stack(const int32_t* refs);
void even_q_stack(const int32_t* refs);
void odd_q_stack(const int32_t* refs);
void and_t_stack(const int32_t* refs);
void complement_stack(const int32_t* refs);
void or_t_stack(const int32_t* refs);
void xor_t_stack(const int32_t* refs);
void append_stack(const int32_t* refs);
// append_stack for a call without refinements.
void append_plain(const int32_t* refs);
void at_stack(const int32_t* refs);
void back_stack(const int32_t* refs);
void change_stack(const int32_t* refs);
void clear_stack(const int32_t* refs);
void copy_stack(const int32_t* refs);
// copy_stack for a call without refinements.
void copy_plain(const int32_t* refs);
// copy without refinements of the text `s` into `out` (which may be `s`'s
// own cell), as copy_plain makes it; false, nothing done, for any other
// value or a text whose copy is not the series engine's.
bool copy_text_plain(const Cell* s, Cell* out);
// Whether copy_text_plain copies `s` (and so cannot decline it). (In
// line: the plans' records look before they make anything.)
inline bool copies_text_plain(const Cell* s) {
    uint32_t t = cell::type(s);
    return any_string(t) && datatype::action(t, ACT_COPY) == erased<ACT_COPY>(series::copy);
}
void find_stack(const int32_t* refs);
void head_stack(const int32_t* refs);
void head_q_stack(const int32_t* refs);
void index_q_stack(const int32_t* refs);
void insert_stack(const int32_t* refs);
void length_q_stack(const int32_t* refs);
void move_stack(const int32_t* refs);
void next_stack(const int32_t* refs);
void pick_stack(const int32_t* refs);
void poke_stack(const int32_t* refs);
void put_stack(const int32_t* refs);
void remove_stack(const int32_t* refs);
void reverse_stack(const int32_t* refs);
void select_stack(const int32_t* refs);
void sort_stack(const int32_t* refs);
void skip_stack(const int32_t* refs);
void swap_stack(const int32_t* refs);
void tail_stack(const int32_t* refs);
void tail_q_stack(const int32_t* refs);
void take_stack(const int32_t* refs);
void trim_stack(const int32_t* refs);
void create_stack(const int32_t* refs);
void close_stack(const int32_t* refs);
void delete_stack(const int32_t* refs);
void modify_stack(const int32_t* refs);
void open_stack(const int32_t* refs);
void open_q_stack(const int32_t* refs);
void query_stack(const int32_t* refs);
void read_stack(const int32_t* refs);
void rename_stack(const int32_t* refs);
void update_stack(const int32_t* refs);
void write_stack(const int32_t* refs);

// The generic comparison of the first two arguments; the result cell
// becomes a logic!. The comparison natives call it.
void compare_to_logic(int32_t op);

// ---- fast paths for compiled code ----
// Each takes an operation code and the word naming the call; the word names
// a native call frame when the operation falls back to the generic entries.

// add (0), subtract (1), multiply (2), or (5), and (6), xor (7). Two
// integers combine inline (an overflowing add, subtract or multiply gives
// the exact float result), two floats for ops 0-2; the result is pushed.
void math_fast(int32_t op, const Cell* word, const Cell* value1, const Cell* value2);
void math_fast2(int32_t op, const Cell* word, const Cell* value, int32_t constant);
// Combine the last stacked value with the operand, in that value's cell.
void math_fast_top(int32_t op, const Cell* word, const Cell* value2);
void math_fast_top_int(int32_t op, const Cell* word, int32_t constant);
// Pushes the logic! outcome of a comparison (ops 0-6 inline for integers).
void compare_fast(int32_t op, const Cell* word, const Cell* value1, const Cell* value2);
void compare_int_fast(int32_t op, const Cell* word, const Cell* value1, int32_t constant);
// 1 when the outcome differs from the expected truth value.
int32_t compare_test(int32_t op, const Cell* word, const Cell* value1, const Cell* value2, bool expected);
int32_t compare_int_test(int32_t op, const Cell* word, const Cell* value1, int32_t constant, bool expected);
// Writes the logic! outcome into the call's result cell and returns it.
bool compare_to_result(int32_t op, const Cell* word, const Cell* value1, const Cell* value2);
bool compare_int_to_result(int32_t op, const Cell* word, const Cell* value1, int32_t constant);
// Compares the last stacked value with the operand; the logic! replaces it.
void compare_fast_top(int32_t op, const Cell* word, const Cell* value2);
void compare_fast_top_int(int32_t op, const Cell* word, int32_t constant);
// Pushes value/index: for a block! and an integer! the n-th value from the
// head (none out of range), otherwise through eval-path.
void path_pick_fast(const Cell* value, const Cell* index, const Cell* word);
// Series queries answered inline for block!: 1 length?, 2 index?, 3 head?,
// 4 tail?, 5 next, 6 back, 7 head, 8 tail; the result is pushed.
void series_query_fast(const Cell* value, int32_t query, const Cell* word);

}  // namespace zel::actions
