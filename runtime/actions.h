// Action dispatch.
//
// Every datatype operation is one of 62 actions (the slot list is
// action_slots.h). A datatype's row of the action table holds, per slot, its
// implementation, its parent's, or none; the typed entries below look the
// implementation up by the first value's type and call it.
#pragma once
#include <cstdint>
#include "runtime/action_slots.h"
#include "runtime/cell.h"
#include "runtime/datatype.h"

namespace zel {

static_assert(std::size(actions::SLOT_NAMES) == ACTION_SLOTS + 1);

// Comparison operation codes shared by every compare implementation.
enum CompareOp : int32_t {
    COMP_EQUAL = 0, COMP_NOT_EQUAL, COMP_STRICT_EQUAL, COMP_LESSER, COMP_LESSER_EQUAL,
    COMP_GREATER, COMP_GREATER_EQUAL, COMP_SORT, COMP_CASE_SORT, COMP_SAME,
    COMP_EQUAL_WORD, COMP_NOT_EQUAL_WORD, COMP_FIND,
};
// A compare implementation's answer for values it cannot compare.
constexpr int32_t NOT_COMPARABLE = -2;

// Math op codes passed to every datatype's arithmetic.
enum MathOp : int32_t { OP_ADD = 0, OP_SUB, OP_MUL, OP_DIV, OP_REM, OP_OR, OP_AND, OP_XOR };

constexpr int32_t NO_LIMIT = 0x7FFFFFFF;

namespace actions {

// A slot's implementation as the action table stores it: only a function of
// the slot's own signature is taken.
template <int Slot>
inline ActionFn erased(SlotFn<Slot> fn) {
    return reinterpret_cast<ActionFn>(fn);
}

// Set by port!: for a port whose actor is a handle!, the handle type's
// action of the slot, with `handled` set; `handled` false for other ports.
using PortActorLookup = ActionFn (*)(const Cell* port, int slot, bool* handled);
void set_port_actor_lookup(PortActorLookup lookup);

// The implementation for a type and slot; an empty slot raises expect-arg
// (or no-port-action for a port whose actor lacks it). Never returns null.
ActionFn get_action(uint32_t type, const Cell* value, int slot);
inline ActionFn get_action_by_value(const Cell* value, int slot) { return get_action(cell::type(value), value, slot); }
// The implementation for the first argument of the current call.
ActionFn get_action_first_arg(int slot);
// The eval-path implementation of the parent's type; an empty slot raises
// bad-path-type2 (no path) or bad-path-type (with the path cut at `index`).
ActionFn get_action_for_path(const Cell* parent, int slot, const Cell* path, const Cell* element, int32_t index);
// The integer index of the current call's second argument (pick, poke).
int32_t index_arg();

template <typename Fn>
inline Fn typed(ActionFn f) {
    return reinterpret_cast<Fn>(f);
}

// Generic comparison: the compare implementation of value1's type, then the
// op decides; values that cannot be ordered raise invalid-compare.
bool compare(Cell* value1, Cell* value2, int32_t op);
// The raw answer of the compare implementation (-1, 0, 1 or -2).
int32_t compare_int(Cell* value1, Cell* value2, int32_t op);

// Typed entries: look the implementation up by the first value and call it.
Cell* make(Cell* proto, Cell* spec);
Cell* to(Cell* proto, Cell* spec);
int32_t form(Cell* value, Cell* buffer, Cell* arg, int32_t part);
int32_t mold(Cell* value, Cell* buffer, bool only, bool all, bool flat, Cell* arg, int32_t part, int32_t indent);
Cell* eval_path(Cell* parent, Cell* element, Cell* value, Cell* path, Cell* gparent, Cell* p_item,
                int32_t index, bool case_, bool get, bool tail, bool evt);
Cell* random(Cell* value, bool seed, bool secure, bool only);
Cell* reflect(Cell* value, uint32_t field_symbol);
Cell* negate(Cell* value);
Cell* complement(Cell* value);
Cell* clear(Cell* value);
Cell* round(Cell* value, Cell* scale, bool even, bool down, bool half_down, bool floor, bool ceiling,
            bool half_ceiling);
bool even_q(Cell* value);
bool odd_q(Cell* value);
Cell* append(Cell* series, Cell* value, int32_t part, bool only, int32_t dup);
Cell* insert(Cell* series, Cell* value, int32_t part, bool only, int32_t dup);
Cell* change(Cell* series, Cell* value, int32_t part, bool only, int32_t dup);
Cell* copy(Cell* value, Cell* result, Cell* part, bool deep, Cell* types);
Cell* find(Cell* series, Cell* value, Cell* part, bool only, bool case_, bool same, bool any, Cell* with,
           Cell* skip, bool last, bool reverse, bool tail, bool match);
int32_t length_q(Cell* value);
Cell* move(Cell* origin, Cell* target, Cell* part);
Cell* pick(Cell* series, int32_t index, Cell* index_cell);
Cell* poke(Cell* series, int32_t index, Cell* value, Cell* index_cell);
Cell* put(Cell* series, Cell* key, Cell* value, bool case_);
Cell* remove(Cell* series, Cell* part, Cell* key);
Cell* reverse(Cell* series, Cell* part, Cell* skip);
Cell* select(Cell* series, Cell* value, Cell* part, bool only, bool case_, bool same, bool any, Cell* with,
             Cell* skip, bool last, bool reverse);
Cell* sort(Cell* series, bool case_, Cell* skip, Cell* comparator, Cell* part, bool all, bool reverse,
           bool stable);
Cell* swap(Cell* series1, Cell* series2);
Cell* take(Cell* series, Cell* part, bool deep, bool last);
Cell* trim(Cell* series, bool head, bool tail, bool auto_, bool lines, bool all, Cell* with);
Cell* modify(Cell* target, Cell* field, Cell* value, bool case_);

// The word of a slot ("make" ... "write"; "eval-path", "set-path" and
// "compare" for the internal slots), null past the slots.
inline const char* slot_name(int slot) { return slot >= 1 && slot <= ACTION_SLOTS ? SLOT_NAMES[slot] : nullptr; }

}  // namespace actions
}  // namespace zel
