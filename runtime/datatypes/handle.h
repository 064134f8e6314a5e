// handle!: an opaque reference to something the platform layer owns (a
// file descriptor, a monitor, a window, a font, a rich-text layout). Word 1
// the class, word 2 the value; word 3 an entry of the handle table when the
// runtime holds the resource there, else -1.
#pragma once
#include <cstdint>
#include "runtime/cell.h"

namespace zel::handle {

enum Class : uint32_t { NULL_CLASS = 0, FD, MONITOR, WINDOW, FONT, RICH_TEXT };

inline uint32_t class_of(const Cell* h) {
    ZEL_PAYLOAD_CHECK(h, cell::type(h) == TYPE_HANDLE, "handle::class_of");
    return h->w1;
}
inline int32_t value(const Cell* h) {
    ZEL_PAYLOAD_CHECK(h, cell::type(h) == TYPE_HANDLE, "handle::value");
    return static_cast<int32_t>(h->w2);
}

// Writes a handle of a value and class into the current call's result slot.
Cell* box(int32_t value, uint32_t cls);
// Pushes a new handle of the value (class 0).
Cell* push(int32_t value);

void init();

}  // namespace zel::handle
