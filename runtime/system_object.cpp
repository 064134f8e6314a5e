#include "runtime/system_object.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/words.h"

namespace zel::system_object {

bool get(std::initializer_list<const char*> path, Cell* out) {
    if (!context::global) return false;
    int32_t i = context::find_word(context::global, words::system_, true);
    if (i < 0) return false;
    Cell value = *context::local(context::global, static_cast<uint32_t>(i));
    for (const char* name : path) {
        if (cell::type(&value) != TYPE_OBJECT) return false;
        // The boot library interned every field name it sets, so looking
        // one up allocates nothing.
        const Cell* field = object::field(&value, symbol::make(name));
        if (!field) return false;
        value = *field;
    }
    *out = value;
    return true;
}

}  // namespace zel::system_object
