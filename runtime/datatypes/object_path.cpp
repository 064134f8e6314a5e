// Paths through objects: reading a field, and setting one (its change
// handler told), with the errors of a missing or unset field.
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/memory/collector.h"
#include "runtime/stack.h"
#include "runtime/words.h"

namespace zel::object {

Cell* eval_path(Cell* parent, Cell* element, Cell* value, Cell* path, Cell*, Cell*, int32_t, bool, bool get,
                bool tail, bool) {
    static Cell unset_result = {TYPE_UNSET, 0, 0, 0};
    uint32_t et = cell::type(element);
    // Set-words and other types inside the word range are accepted; refinement lies in that range
    // too and has to be excluded by name.
    if (et < TYPE_WORD || et > TYPE_GET_WORD || et == TYPE_REFINEMENT)
        fire(ERR_SCRIPT, "invalid-path", path, element);
    Node ctx = context(parent);
    int32_t index = static_cast<int32_t>(word::index(element));
    // A binding is used as it stands only if it belongs to this very context. The same path run on
    // another object therefore looks the word up again.
    if (word::context(element) != ctx || index < 0) {
        index = context::find_word(ctx, word::symbol(element), true);
        // The path's own element keeps the binding found.
        if (index >= 0) {
            word::set_context(element, ctx);
            word::set_index(element, static_cast<uint32_t>(index));
        }
    }
    bool is_self = word::symbol(element) == words::self;
    // Assigning to self is refused like a missing field. A get-path read ending here yields unset;
    // otherwise the error is invalid-path at the last element and unset-path before it.
    if (index < 0 || (value && is_self)) {
        if (get && tail && !value) return &unset_result;
        if (tail) fire(ERR_SCRIPT, "invalid-path", path, element);
        fire(ERR_SCRIPT, "unset-path", path, element);
    }
    if (value) {
        Cell obj = *parent;
        Cell w = *element;
        // The old value must be taken before the set overwrites it, and both values stay rooted
        // while the handler runs.
        collector::RootedCell old(*context::local(ctx, static_cast<uint32_t>(index)));
        collector::RootedCell now(*value);
        context::set_in(&w, now.get(), ctx, false);
        // A non-zero events node means at least one handler exists, not on-change* in particular.
        if (events(&obj)) fire_on_change(&obj, &w, old.get(), now.get());
        return value;
    }
    Cell* slot = context::local(ctx, static_cast<uint32_t>(index));
    if (cell::type(slot) == TYPE_UNSET) {
        if (get && tail) return &unset_result;
        if (tail) fire(ERR_SCRIPT, "invalid-path", path, element);
        fire(ERR_SCRIPT, "unset-path", path, element);
    }
    // The result is the context's own cell, not a copy, so later path steps work on the stored
    // value.
    return slot;
}

}  // namespace zel::object
