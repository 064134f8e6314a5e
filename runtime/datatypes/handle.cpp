// handle!: form ("000000FFh"), mold ("handle!", or with /all the
// construction "#[handle! 000000FFh window]") and comparison by value.
#include "runtime/datatypes/handle.h"
#include <cstdio>
#include "runtime/actions.h"
#include "runtime/datatypes/emit.h"
#include "runtime/datatypes/row.h"
#include "runtime/memory/handles.h"
#include "runtime/stack.h"

namespace zel::handle {

namespace {

constexpr const char* CLASS_NAMES[] = {"null", "fd", "monitor", "window", "font", "rich-text"};

int32_t form(Cell* v, Cell* buffer, Cell* /*arg*/, int32_t part) {
    char text[16];
    std::snprintf(text, sizeof text, "%08Xh", static_cast<uint32_t>(value(v)));
    return emit::literal(buffer, text, part);
}

int32_t mold(Cell* v, Cell* buffer, bool, bool all, bool, Cell* arg, int32_t part, int32_t) {
    if (!all) return emit::literal(buffer, "handle!", part);
    part = emit::literal(buffer, "#[handle! ", part);
    part = form(v, buffer, arg, part);
    uint32_t cls = class_of(v);
    if (cls > 0 && cls < std::size(CLASS_NAMES)) {
        part = emit::character(buffer, ' ', part);
        part = emit::literal(buffer, CLASS_NAMES[cls], part);
    }
    return emit::character(buffer, ']', part);
}

// Values compared as signed numbers; the class takes no part.
int32_t compare(Cell* a, Cell* b, int32_t /*op*/) {
    if (cell::type(b) != TYPE_HANDLE) return 1;
    int32_t x = value(a), y = value(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// A handle that names an entry of the handle table keeps that entry.
void mark(const Cell* v) {
    if (static_cast<int32_t>(v->w3) >= 0) handles::mark(static_cast<int32_t>(v->w3));
}

}  // namespace

Cell* box(int32_t v, uint32_t cls) {
    cell::set(stack::arguments, TYPE_HANDLE, cls, static_cast<uint32_t>(v), 0xFFFFFFFFu);
    stack::keep();
    return stack::arguments;
}

Cell* push(int32_t v) { return cell::set(stack::push_new(), TYPE_HANDLE, 0, static_cast<uint32_t>(v), 0xFFFFFFFFu); }

void init() {
    datatypes::empty_row()
        .set<ACT_FORM>(&form)
        .set<ACT_MOLD>(&mold)
        .set<ACT_COMPARE>(&compare)
        .register_as(TYPE_HANDLE, TYPE_INTEGER, "handle!", {mark, datatype::NOTHING_TO_FREE});
}

}  // namespace zel::handle
