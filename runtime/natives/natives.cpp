// The native table: positions, names and entries, from the native list.
#include "runtime/natives/natives.h"
#include <cstring>
#include <iterator>
#include <string_view>
#include "runtime/natives/natives_list.h"
#include "runtime/parse/parse.h"

namespace zel::natives {

namespace {

constexpr const char* NAMES[] = {
#define ZEL_NATIVE_NAME(n, word, ...) word,
    ZEL_NATIVES(ZEL_NATIVE_NAME, ZEL_NATIVE_NAME)
#undef ZEL_NATIVE_NAME
};

// The list numbers its positions 1, 2, 3 ... in order.
constexpr bool numbered_in_order() {
    uint32_t k = 0;
#define ZEL_NATIVE_NUMBER(n, ...) if (n != ++k) return false;
    ZEL_NATIVES(ZEL_NATIVE_NUMBER, ZEL_NATIVE_NUMBER)
#undef ZEL_NATIVE_NUMBER
    return true;
}
static_assert(numbered_in_order() && std::size(NAMES) == NATIVE_COUNT && NATIVE_COUNT <= TABLE_SIZE);

// The position of a word in the list, or 0.
constexpr uint32_t listed(std::string_view name) {
    for (uint32_t i = 0; i < NATIVE_COUNT; ++i)
        if (NAMES[i] == name) return i + 1;
    return 0;
}
// Each word has one position, and the positions the interpreter knows by
// number are the list's.
constexpr bool words_unique() {
    for (uint32_t i = 0; i < NATIVE_COUNT; ++i)
        if (listed(NAMES[i]) != i + 1) return false;
    return true;
}
static_assert(words_unique());
static_assert(listed("if") == NATIVE_IF && listed("unless") == NATIVE_UNLESS && listed("either") == NATIVE_EITHER &&
              listed("equal?") == NATIVE_EQUAL && listed("greater-or-equal?") == NATIVE_GREATER_EQUAL);

}  // namespace

NativeFn table[TABLE_SIZE];

const char* name_of(uint32_t position) {
    return position >= 1 && position <= NATIVE_COUNT ? NAMES[position - 1] : nullptr;
}

uint32_t position_of(const char* name) {
    // The first byte is compared inline: start-up looks up every native.
    for (uint32_t i = 0; i < NATIVE_COUNT; ++i)
        if (NAMES[i][0] == name[0] && std::strcmp(NAMES[i], name) == 0) return i + 1;
    return 0;
}

void init() {
    std::memset(table, 0, sizeof table);
#define ZEL_NATIVE_ENTRY(n, word, fn) table[n - 1] = fn;
#define ZEL_NATIVE_LATER(n, word)
    ZEL_NATIVES(ZEL_NATIVE_ENTRY, ZEL_NATIVE_LATER)
#undef ZEL_NATIVE_ENTRY
#undef ZEL_NATIVE_LATER
    parse::init();
}

}  // namespace zel::natives
