// triple!: the text "make triple! [a b c]" for form and mold; no other slot.
#include "runtime/datatypes/triple.h"
#include <cstdio>
#include "runtime/actions.h"
#include "runtime/datatypes/emit.h"
#include "runtime/datatypes/row.h"

namespace zel::triple {

namespace {

int32_t form(Cell* value, Cell* buffer, Cell*, int32_t part) {
    char text[64];
    int n = std::snprintf(text, sizeof text, "make triple! [%d %d %d]", static_cast<int32_t>(value->w1),
                          static_cast<int32_t>(value->w2), static_cast<int32_t>(value->w3));
    return emit::bytes(buffer, text, static_cast<uint32_t>(n), part);
}

int32_t mold(Cell* value, Cell* buffer, bool, bool, bool, Cell* arg, int32_t part, int32_t) {
    return form(value, buffer, arg, part);
}

}  // namespace

void init() {
    datatypes::empty_row().set<ACT_FORM>(form).set<ACT_MOLD>(mold)
        .register_as(TYPE_TRIPLE, 0, "triple!", datatype::NO_HOOKS);
}

}  // namespace zel::triple
