/*
 * Looks up a field of system/console by name, afresh on each call, giving null when that value is
 * not an object.
 */
#include "console/console_object.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/system_object.h"

namespace zel::console::console_object {

Cell* field(const char* name) {
    Cell console;
    if (!system_object::get({"console"}, &console) || cell::type(&console) != TYPE_OBJECT) return nullptr;
    return object::field(&console, symbol::make(name));
}

}  // namespace zel::console::console_object
