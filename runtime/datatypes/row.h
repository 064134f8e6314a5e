// Building a datatype's registration row: every slot starts empty (or
// inherited), the type names the slots it implements, then registers.
// `set<ACT_MAKE>(make)` takes only a function of the slot's signature
// (actions::SlotFn), so an overloaded or templated implementation resolves
// to the right one and a wrong one does not compile.
#pragma once
#include <cstdint>
#include "runtime/actions.h"
#include "runtime/datatype.h"

namespace zel::datatypes {

class Row {
public:
    explicit Row(ActionFn fill) {
        for (auto& s : slots) s = fill;
    }
    template <int Slot>
    Row& set(actions::SlotFn<Slot> fn) {
        slots[Slot - 1] = actions::erased<Slot>(fn);
        return *this;
    }
    Row& empty(int slot) {
        slots[slot - 1] = nullptr;
        return *this;
    }
    // The parent's implementation, copied at registration.
    Row& inherit(int slot) {
        slots[slot - 1] = datatype::INHERIT;
        return *this;
    }
    // The collector's hooks are required: a type that holds no references
    // and owns nothing says so with datatype::NO_HOOKS.
    void register_as(uint32_t id, uint32_t parent, const char* name, datatype::Hooks hooks) const {
        datatype::register_type(id, parent, name, hooks, slots, ACTION_SLOTS);
    }

private:
    ActionFn slots[ACTION_SLOTS];
};

// A row whose slots are all empty, or all inherited from the parent.
inline Row empty_row() { return Row(nullptr); }
inline Row inherited_row() { return Row(datatype::INHERIT); }

}  // namespace zel::datatypes
