// tag!: a text written between "<" and ">", formed and molded alike,
// without quotes or escapes.
#include "runtime/datatypes/tag.h"
#include "runtime/datatypes/emit.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "runtime/stack.h"

namespace zel::tag {

namespace {

// Writes a tag as its text between angle brackets and registers the type as a child of string!.
// The part budget is passed from one piece to the next, and mold simply calls form, so both give
// the same text. init starts from an inherited row, replaces the two writers and then blanks the
// slots a tag does not support.
int32_t form(Cell* value, Cell* buffer, Cell* /*arg*/, int32_t part) {
    part = emit::character(buffer, '<', part);
    int32_t len = string::rs_length_q(value);
    string::concatenate(buffer, value, part >= 0 && part < len ? part : -1, 0, true, 0);
    part -= len;
    return emit::character(buffer, '>', part);
}

int32_t mold(Cell* value, Cell* buffer, bool, bool, bool, Cell* arg, int32_t part, int32_t) {
    return form(value, buffer, arg, part);
}

}  // namespace

datatypes::Row& empty_text_slots(datatypes::Row& row) {
    row.empty(ACT_RANDOM).empty(ACT_SET_PATH).empty(ACT_SORT).empty(ACT_TRIM);
    // Runs over consecutive action numbers, so it relies on every action from ACT_ABSOLUTE to
    // ACT_XOR_T being one that these texts leave empty.
    for (int slot = ACT_ABSOLUTE; slot <= ACT_XOR_T; ++slot) row.empty(slot);
    for (int slot : {ACT_CREATE, ACT_CLOSE, ACT_DELETE, ACT_OPEN, ACT_OPEN_Q, ACT_QUERY, ACT_READ, ACT_RENAME,
                     ACT_UPDATE, ACT_WRITE})
        row.empty(slot);
    return row;
}

Cell* push(const Cell* tag) { return stack::push(tag); }

void init() {
    datatypes::Row row = datatypes::inherited_row();
    row.set<ACT_FORM>(&form).set<ACT_MOLD>(&mold);
    empty_text_slots(row).register_as(TYPE_TAG, TYPE_STRING, "tag!", {series::mark_text, datatype::NOTHING_TO_FREE});
}

}  // namespace zel::tag
