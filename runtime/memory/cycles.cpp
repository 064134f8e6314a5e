#include "runtime/memory/cycles.h"
#include "runtime/datatypes/emit.h"
#include "runtime/errors.h"
#include "runtime/memory/heap.h"

namespace zel::cycles {

namespace detail {
Node* entries = nullptr;
uint32_t used = 0;

void overflow() {
    // Emptied first so that the error report can mold values again.
    used = 0;
    fire(ERR_INTERNAL, "too-deep");
}
}  // namespace detail

void init() {
    if (!detail::entries) detail::entries = static_cast<Node*>(sys::alloc(CAPACITY * sizeof(Node)));
    detail::used = 0;
}

bool mold_placeholder(const Cell* value, Cell* buffer, int32_t* part, bool mold) {
    if (!find(node_of(value))) return false;
    const char* text = "...";
    if (mold) {
        switch (cell::type(value)) {
            case TYPE_BLOCK:
            case TYPE_HASH: text = "[...]"; break;
            case TYPE_PAREN: text = "(...)"; break;
            case TYPE_MAP: text = "#[...]"; break;
            case TYPE_OBJECT: text = "make object! [...]"; break;
            case TYPE_PORT: text = "make port! [...]"; break;
            default: break;  // paths, and values molded through object code
        }
    }
    *part = emit::literal(buffer, text, *part);
    return true;
}

}  // namespace zel::cycles
