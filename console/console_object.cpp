#include "console/console_object.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/word.h"

namespace zel::console::console_object {

Cell* field(const char* name) {
    Cell w;
    word::load("console-engine", &w);
    const Cell* object = context::get(&w);
    if (!object || cell::type(object) != TYPE_OBJECT) return nullptr;
    Node ctx = context::owner_context(object);
    word::load(name, &w);
    if (context::find_word(ctx, word::symbol(&w), true) < 0) return nullptr;
    return context::get_in_symbol(word::symbol(&w), ctx);
}

}  // namespace zel::console::console_object
