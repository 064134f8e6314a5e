// object!: a context seen as a value. The cell: header bit 16 set while the
// object owns its series; word 1 the node of its context (kind object, self
// flag); word 2 its class id, new for each object whose word set is new;
// word 3 the node of its events block, 0 when it has neither handler.
//
// The events block holds two integer! cells: the positions of `on-change*`
// and `on-deep-change*` in the context, -1 when absent. The context's owner
// cell holds a copy of the object cell, refreshed whenever the cell changes
// (`self` and the handlers read it).
#pragma once
#include "runtime/cell.h"

namespace zel::object {

constexpr uint32_t FLAG_OWNER = 1u << 16;

inline Node context(const Cell* obj) {
    ZEL_PAYLOAD_CHECK(obj, cell::type(obj) == TYPE_OBJECT || cell::type(obj) == TYPE_ERROR || cell::type(obj) == TYPE_PORT,
                      "object::context");
    return obj->w1;
}
inline uint32_t class_id(const Cell* obj) { return obj->w2; }
inline Node events(const Cell* obj) { return obj->w3; }
inline bool reports_changes(const Cell* obj) {
    ZEL_PAYLOAD_CHECK(obj, cell::type(obj) == TYPE_OBJECT, "object::reports_changes");
    return obj->w3 != 0;
}

// A new class id from the runtime's counter.
uint32_t new_class_id();
// A fresh empty object in the target (class id 0, no events).
Cell* make_at(Cell* target, uint32_t slots);
// Copies the object into the target: a new context of the same words, the
// values copied as they are, series values copied too with deep (only
// those of the typeset `types` when given), functions rebound to the copy.
void copy_into(const Cell* obj, Cell* target, bool deep, const Cell* types);
// Computes the events block, and refreshes the owner cell.
void finish(Cell* obj);
// The value cell of a field (case-insensitive), or null when absent.
Cell* field(const Cell* obj, uint32_t symbol);
// Word count and value cell i (valid until the next allocation).
uint32_t size(const Cell* obj);
Cell* value_at(const Cell* obj, uint32_t i);

// Calls the object's on-change* with the word, the old and the new value.
void fire_on_change(Cell* obj, Cell* word, Cell* old_value, Cell* new_value);

// The `set` native with an object target: a block sets the fields in
// order (none past its end), an object the fields of the same names, any
// other value (or /only) every field; /some leaves a field whose value is
// none alone; an unset value raises need-value before anything is set,
// unless /any.
void set_many(Cell* obj, Cell* value, bool any, bool only, bool some);

// Calls the owner's on-deep-change* with the owner, the field word, the
// series changed, the action's event word, the new value, the index and
// the part (the ownership check's call).
void fire_on_deep_change(Cell* owner, Cell* word, Cell* target, Cell* action, Cell* new_value, int32_t index,
                         int32_t part);

// Actions.
Cell* make(Cell* proto, Cell* spec, uint32_t type);
// An object from an unevaluated spec block, on a copy of the prototype when
// one is given; pushed on the argument stack.
Cell* construct(Cell* spec, const Cell* proto, bool only);
Cell* copy(Cell* value, Cell* result, Cell* part, bool deep, Cell* types);
Cell* reflect(Cell* value, uint32_t field_symbol);
Cell* eval_path(Cell* parent, Cell* element, Cell* value, Cell* path, Cell* gparent, Cell* p_item, int32_t index,
                bool case_, bool get, bool tail, bool evt);
int32_t form(Cell* value, Cell* buffer, Cell* arg, int32_t part);
int32_t mold(Cell* value, Cell* buffer, bool only, bool all, bool flat, Cell* arg, int32_t part, int32_t indent);
// The pairs of an object (the body of its mold and its form).
int32_t mold_body(Cell* value, Cell* buffer, bool only, bool all, bool flat, Cell* arg, int32_t part,
                  int32_t indent, bool molding);
int32_t compare(Cell* value1, Cell* value2, int32_t op);
void mark(const Cell* value);
void init();

}  // namespace zel::object
