// The datatype registry: each datatype registers its id, its parent, its
// name and one entry per action slot; every operation on a value is then
// dispatched through the action table by the value's type id.
#pragma once
#include <cstdint>
#include "runtime/cell.h"

namespace zel {

constexpr int ACTION_SLOTS = 62;
// Entries per row; slots 63-64 stay empty. No wider: every row is written at
// start-up, and each page the rows span costs a page fault.
constexpr int ACTION_ROW = 64;

// An action entry, type-erased: each slot has its own signature, fixed by the
// action dispatch; the table only stores and copies entries.
using ActionFn = void (*)();

namespace datatype {

// The type id a datatype! value names (word 1).
inline uint32_t type_of(const Cell* dt) {
    ZEL_PAYLOAD_CHECK(dt, cell::type(dt) == TYPE_DATATYPE, "datatype::type_of");
    return dt->w1;
}

// The marker for "inherit this slot from the parent" in a registration list.
void inherit_marker();
inline ActionFn INHERIT = &inherit_marker;

// What the collector needs of a type, given when it registers. `mark`
// visits the references a value of the type holds (the nodes of its series,
// its context); `free` gives back what a dead node of the type owns outside
// the collected heap (an operating-system handle). A type says it needs
// neither with the named values below.
using MarkFn = void (*)(const Cell* value);
using FreeFn = void (*)(Node node);
struct Hooks {
    MarkFn mark;
    FreeFn free;
};
// The marking entry of a type whose values hold no references. (A null
// entry is refused at registration: a type must say what it marks.)
void no_references(const Cell* value);
inline constexpr MarkFn NO_REFERENCES = &no_references;
inline constexpr FreeFn NOTHING_TO_FREE = nullptr;
inline constexpr Hooks NO_HOOKS{NO_REFERENCES, NOTHING_TO_FREE};

struct TypeEntry {
    const char* name;    // "block!"
    uint32_t name_len;   // length without the "!"
    Node word;           // the global word naming the type (0 until words exist)
    uint32_t word_index; // its index in the global context
    Hooks hooks;
};

// Allocates the type table and the action table.
void init_tables();
// Registers a type. A list that does not hold exactly 62 entries is a fatal
// error of the build: the report is printed and the process ends with 1.
void register_type(uint32_t id, uint32_t parent, const char* name, Hooks hooks, const ActionFn* entries, int count);

// Makes the global word of every registered name (once words exist).
using MakeNameWord = void (*)(uint32_t type_id, const char* name);
void make_names(MakeNameWord make);

uint32_t highest_id();
const TypeEntry& entry(uint32_t id);
const char* name_of(uint32_t id);
uint32_t parent_of(uint32_t id);
// The collector's hooks of a type (NO_HOOKS for an unregistered id).
inline const Hooks& hooks(uint32_t id) { return entry(id).hooks; }
extern ActionFn* action_entries;  // the action table, row by type id
inline ActionFn action(uint32_t type_id, int slot) { return action_entries[type_id * ACTION_ROW + slot - 1]; }  // slot 1-62
ActionFn* action_table();

// Pushes a datatype! cell on the argument stack and returns it.
Cell* push(uint32_t type_id);

}  // namespace datatype
}  // namespace zel
