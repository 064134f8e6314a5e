#include "console/console_object.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/word.h"

namespace zel::console::console_object {

namespace {

// The value cell of a field of an object, or null.
Cell* field_of(const Cell* object, const char* name) {
    if (!object || cell::type(object) != TYPE_OBJECT) return nullptr;
    Node ctx = context::owner_context(object);
    Cell w;
    word::load(name, &w);
    if (context::find_word(ctx, word::symbol(&w), true) < 0) return nullptr;
    return context::get_in_symbol(word::symbol(&w), ctx);
}

}  // namespace

Cell* field(const char* name) {
    Cell w;
    word::load("system", &w);
    return field_of(field_of(context::get(&w), "console"), name);
}

}  // namespace zel::console::console_object
