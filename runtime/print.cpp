// The two hook lists, grown by five entries when full.
#include "runtime/print.h"
#include <cstdio>
#include <cstring>
#include "runtime/memory/heap.h"
#include "runtime/memory/memory.h"
#include "runtime/stdout.h"

namespace zel::print {

namespace {

constexpr size_t GROW_BY = 5;

template <typename Hook>
struct HookList {
    Hook* items = nullptr;
    size_t count = 0;
    size_t capacity = 0;

    void reset() {
        items = static_cast<Hook*>(sys::alloc(GROW_BY * sizeof(Hook)));
        count = 0;
        capacity = GROW_BY;
    }
    void add(Hook h) {
        // The sixth hook moves the five present into an array of ten. The old array is freed, so
        // no pointer into items may be kept across an add.
        if (count == capacity) {
            auto* bigger = static_cast<Hook*>(sys::alloc((capacity + GROW_BY) * sizeof(Hook)));
            std::memcpy(bigger, items, count * sizeof(Hook));
            sys::free(items);
            items = bigger;
            capacity += GROW_BY;
        }
        items[count++] = h;
    }
    // Drops the first match only, so a hook added twice must be removed twice; an unknown one
    // changes nothing. The remaining hooks keep their calling order.
    void remove(Hook h) {
        for (size_t i = 0; i < count; ++i) {
            if (items[i] == h) {
                std::memmove(items + i, items + i + 1, (count - i - 1) * sizeof(Hook));
                --count;
                return;
            }
        }
    }
};

HookList<ValueHook> value_hooks;
HookList<TextHook> text_hooks;
bool ready = false;
GuiHook gui_begin = nullptr;
GuiHook gui_end = nullptr;

}  // namespace

// The default hook goes in first and so runs ahead of value hooks added later. The text list
// starts empty.
void init() {
    value_hooks.reset();
    text_hooks.reset();
    value_hooks.add(default_hook);
    ready = true;
}

bool initialised() { return ready; }

// Either argument may be null, to register one kind alone.
void add_hooks(ValueHook vh, TextHook th) {
    if (vh) value_hooks.add(vh);
    if (th) text_hooks.add(th);
}

void remove_hooks(ValueHook vh, TextHook th) {
    if (vh) value_hooks.remove(vh);
    if (th) text_hooks.remove(th);
}

// The items pointer is also read anew on each pass, since an add may replace the array.
void call_hooks(const Cell* str, bool new_line) {
    // A hook may add or remove hooks; index against the live count.
    for (size_t i = 0; i < value_hooks.count; ++i) value_hooks.items[i](str, new_line);
}

// Text arriving before init is dropped.
void call_text_hooks(const char* text, size_t length, int flag) {
    if (!ready) return;
    for (size_t i = 0; i < text_hooks.count; ++i) text_hooks.items[i](text, length, flag);
}

void default_hook(const Cell* str, bool new_line) {
    on_print_begin();
    SeriesBuffer* buf = series::buffer_of(str);
    uint32_t unit = buf->unit();
    if (unit == 1 || unit == 2 || unit == 4) {
        // A byte offset: index 3 in 2-byte units starts 6 bytes after the head.
        uint64_t start = uint64_t{buf->head} + uint64_t{series::index(str)} * unit;
        // An index beyond the tail writes nothing; the unsigned subtraction would otherwise wrap
        // to a huge length.
        uint64_t bytes = start < buf->tail ? buf->tail - start : 0;
        std_out::write(buf->data() + start, bytes, static_cast<int>(unit), new_line);
    } else {
        char msg[64];
        std::snprintf(msg, sizeof msg, "Error: unknown string encoding: %u", unit);
        std_out::print_c_string(msg);
    }
    // Flushed before the end hook, so that hook runs once the text has left the stdio buffer.
    std::fflush(stdout);
    on_print_end();
}

size_t value_hook_count() { return value_hooks.count; }
size_t value_hook_capacity() { return value_hooks.capacity; }

// Null for either one turns that notification off.
void set_gui_hooks(GuiHook begin, GuiHook end) {
    gui_begin = begin;
    gui_end = end;
}
void on_print_begin() {
    if (gui_begin) gui_begin();
}
void on_print_end() {
    if (gui_end) gui_end();
}

const char* build_date() {
    // __DATE__ is "Mmm dd yyyy"; the language's own date form is dd-Mmm-yyyy/hh:mm:ss.
    static char text[32];
    // Static storage starts zeroed, so an empty first character means the text is not built yet.
    // Later calls return the same buffer, which callers must not free.
    if (!text[0]) {
        const char* d = __DATE__;
        // __DATE__ pads a one-digit day with a space, which counts as zero tens: "Jan  5" gives 0
        // * 10 + 5 = 5, while "Jan 15" gives 15.
        int day = (d[4] == ' ' ? 0 : d[4] - '0') * 10 + (d[5] - '0');
        std::snprintf(text, sizeof text, "%d-%.3s-%.4s/%s", day, d, d + 7, __TIME__);
    }
    return text;
}

}  // namespace zel::print
