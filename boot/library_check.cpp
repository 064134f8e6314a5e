// The start-up check of the boot library against the native list and the
// action slot list. Both bind by number (`make native! [[spec] 23]`), so a
// boot line with the wrong number would quietly give a word another
// function; this holds the numbers and the words together.
#include <cstring>
#include <string>
#include "boot/library.h"
#include "runtime/actions.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/natives/natives.h"

namespace zel::boot {

namespace {

void mismatch(std::string& report, const char* kind, uint32_t number, const char* listed, const char* made) {
    report += std::string("*** Boot Error: ") + kind + " " + std::to_string(number) + " is " +
              (listed ? listed : "not") + " in the " + kind + " list but " + made + " in the boot library\n";
}

}  // namespace

std::string check_library() {
    std::string report;
    bool made_native[natives::TABLE_SIZE + 1] = {};
    // One pass over the global words: every native! and action! must be held
    // by the word its number has in the list.
    const Cell* words = context::word_entries(context::global);
    uint32_t count = context::word_count(context::global);
    for (uint32_t i = 0; i < count; ++i) {
        const Cell* value = context::global_slot(i);
        if (!value) break;
        uint32_t type = cell::type(value);
        if (type != TYPE_NATIVE && type != TYPE_ACTION) continue;
        uint32_t number = value->w1;
        bool native = type == TYPE_NATIVE;
        const char* listed = native ? natives::name_of(number) : actions::slot_name(static_cast<int>(number));
        uint32_t length;
        const uint8_t* name = symbol::name_bytes(words[i].w2, &length);
        if (native && number <= natives::TABLE_SIZE) made_native[number] = true;
        if (listed && std::strlen(listed) == length && std::memcmp(listed, name, length) == 0) continue;
        std::string made(reinterpret_cast<const char*>(name), length);
        mismatch(report, native ? "native" : "action", number, listed, made.c_str());
    }
    // And every native the list has a function for must be held by a word.
    for (uint32_t p = 1; p <= natives::NATIVE_COUNT; ++p)
        if (natives::entry(p) && !made_native[p])
            mismatch(report, "native", p, natives::name_of(p), "not made");
    return report;
}

}  // namespace zel::boot
