// ref!: a text written after an "@".
#include "runtime/datatypes/emit.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/string_actions.h"
#include "runtime/datatypes/tag.h"
#include "runtime/stack.h"

namespace zel::ref {

namespace {

int32_t mold(Cell* value, Cell* buffer, bool, bool, bool, Cell* arg, int32_t part, int32_t) {
    // The part that comes back from writing the "@" is the one string::form goes on with.
    part = emit::character(buffer, '@', part);
    return string::form(value, buffer, arg, part);
}

}  // namespace

Cell* push(const Cell* ref) { return stack::push(ref); }

void init() {
    // Starts from every string! slot, so only the differences are named. The mark_text hook fits
    // because word 3 may name a conversion buffer, as in the other string types.
    datatypes::Row row = datatypes::inherited_row();
    row.set<ACT_MOLD>(&mold).empty(ACT_EVAL_PATH).empty(ACT_APPEND).empty(ACT_PUT);
    tag::empty_text_slots(row).register_as(TYPE_REF, TYPE_STRING, "ref!",
                                           {series::mark_text, datatype::NOTHING_TO_FREE});
}

}  // namespace zel::ref
