// event!: one user-interface event on its way from the view backend (or a
// script's make) to the event functions and the face actors. A single cell:
// word 1 the event type code (0 when a script gave none), word 2 the node
// of a script-made event's four-cell data series (face, window, offset,
// picked; 0 when none was given) or, for a backend event, the backend's
// own reference to its event record, word 3 the modifier and button bits
// with a script-made event's key code point in the low 16 bits. Header bit
// 12 marks an event made by a script.
#pragma once
#include <cstdint>
#include "runtime/cell.h"

namespace zel::event {

constexpr uint32_t SCRIPT_MADE = 0x1000u;
constexpr int TYPE_COUNT = 38;
constexpr int FIELD_COUNT = 15;

enum Field : int {
    F_TYPE = 1, F_FACE, F_WINDOW, F_OFFSET, F_KEY, F_PICKED, F_FLAGS, F_AWAY_Q, F_DOWN_Q, F_MID_DOWN_Q,
    F_ALT_DOWN_Q, F_AUX_DOWN_Q, F_CTRL_Q, F_SHIFT_Q, F_ORIENTATION,
};

inline bool script_made(const Cell* e) { return (e->header & SCRIPT_MADE) != 0; }

// The field number (1-15) of a word; -1 for no field, except that a word
// that is no field raises cannot-use when `value` is an event.
int field_of_word(const Cell* word, const Cell* value);
// Pushes the value of field n.
Cell* get_field(const Cell* e, int n);
// The bit of a flag word, 0 for any other word.
uint32_t flag_bit(const Cell* word);
// Pushes the word of the event's type code (none for code 0).
Cell* get_type(const Cell* e);
// Stores the code of an event type word; not-event-type for another word.
void type_from_word(Cell* e, const Cell* word);
Cell* push_cell(const Cell* e);

// The backend answers face, window, offset, key and picked of its own
// events (it keeps the record word 2 names alive while it dispatches):
// the function pushes the field's value. Without a backend they are none.
using BackendField = Cell* (*)(const Cell* e, int field);
void set_backend_field(BackendField fn);

void init();

}  // namespace zel::event
