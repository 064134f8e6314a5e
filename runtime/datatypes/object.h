// object!: a context with an owner cell of its own. Its actions are not
// built yet, but its cells already carry word 1 the node of the object's
// context and word 3 non-zero when changes of its fields are reported to it
// (its change handler is called; see context::set_in).
#pragma once
#include "runtime/cell.h"

namespace zel::object {

inline Node context(const Cell* obj) {
    ZEL_PAYLOAD_CHECK(obj, cell::type(obj) == TYPE_OBJECT, "object::context");
    return obj->w1;
}
inline bool reports_changes(const Cell* obj) {
    ZEL_PAYLOAD_CHECK(obj, cell::type(obj) == TYPE_OBJECT, "object::reports_changes");
    return obj->w3 != 0;
}

}  // namespace zel::object
