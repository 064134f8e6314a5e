// The ownership check's installation point (see ownership.h).
#include "runtime/memory/ownership.h"

namespace zel::ownership {

namespace {
// Each forwarder tests its own pointer, so a Hooks with some members null is valid.
Hooks hooks = {nullptr, nullptr, nullptr, nullptr};
}  // namespace

const char* event_name(Event e) {
    static const char* const names[] = {
        "clear", "cleared", "poke", "poked", "remove", "removed", "take", "taken",
        "move", "moved", "reverse", "reversed", "random", "randomized", "append", "appended",
        "insert", "inserted", "change", "changed", "put", "put-ed", "sort", "sorted",
        "swap", "swaped", "trim", "trimmed",
    };
    // Event is unsigned, so one upper bound covers the whole range. The names must stay in the
    // enum's order.
    return e <= EV_TRIMMED ? names[e] : "?";
}

// Replaces all four pointers at once: a null member switches off a hook installed earlier.
void install(const Hooks& h) { hooks = h; }

bool check(Cell* value, Event action, const Cell* new_value, int32_t index, int32_t part) {
    // With no hook, false makes before() answer false, so after_if sends nothing.
    return hooks.check && hooks.check(value, action, new_value, index, part);
}

Cell* owner_of(Node node) { return hooks.owner_of ? hooks.owner_of(node) : nullptr; }

void bind(Cell* value, Cell* owner, Cell* word) {
    if (hooks.bind) hooks.bind(value, owner, word);
}

void unbind(Cell* value) {
    if (hooks.unbind) hooks.unbind(value);
}

}  // namespace zel::ownership
