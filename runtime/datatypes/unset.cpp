// unset! actions: make and to give unset whatever the spec; form is empty.
#include "runtime/datatypes/unset.h"
#include "runtime/actions.h"
#include "runtime/datatypes/emit.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/row.h"
#include "runtime/memory/memory.h"
#include "runtime/stack.h"

namespace zel::unset {

namespace {

// One cell shared by make and value. Each of them sets it to unset again before returning it,
// which undoes anything a caller wrote through an earlier pointer.
Cell unset_cell = {TYPE_UNSET, 0, 0, 0};

// Returns the shared cell and pushes nothing on the stack.
Cell* make(Cell*, Cell*, uint32_t) { return set_unset(&unset_cell); }

// No text is written, so the budget comes back unchanged.
int32_t form(Cell*, Cell*, Cell*, int32_t part) { return part; }

int32_t mold(Cell*, Cell* buffer, bool, bool all, bool, Cell*, int32_t part, int32_t) {
    return emit::literal(buffer, all ? "#(unset)" : "unset", part);
}

// unset equals unset; it has no order.
int32_t compare(Cell*, Cell* value2, int32_t op) { return logic::compare_singleton(value2, TYPE_UNSET, op); }

}  // namespace

Cell* value() { return set_unset(&unset_cell); }
// The result cell is the first argument's cell, so that argument is overwritten; read it before
// this call.
Cell* set_last() { return set_unset(stack::arguments); }
Cell* make_in(const Cell* parent) { return set_unset(block::alloc_tail(parent)); }
Cell* push() { return set_unset(stack::push_new()); }

void init() {
    datatypes::empty_row()
        .set<ACT_MAKE>(make)
        .set<ACT_TO>(make)
        .set<ACT_FORM>(form)
        .set<ACT_MOLD>(mold)
        .set<ACT_COMPARE>(compare)
        .register_as(TYPE_UNSET, 0, "unset!", datatype::NO_HOOKS);
}

}  // namespace zel::unset
