// email!: a text written bare, with the fields `user` (before the first
// "@") and `host` (after it).
#include "runtime/actions.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/string_actions.h"
#include "runtime/datatypes/tag.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/names.h"
#include "runtime/stack.h"

namespace zel::email {

namespace {

// Gives email! its bare mold and its `user` and `host` path fields, and registers the type. An
// integer in a path goes to the string code, while a word is turned into a range of code points
// around the first "@". Reading copies that range into a new string!, and writing replaces it in
// the text's own buffer.
int32_t mold(Cell* value, Cell* buffer, bool, bool, bool, Cell* arg, int32_t part, int32_t) {
    return string::form(value, buffer, arg, part);
}

// A new string! of n code points from index `from` (counted from the buffer start).
Cell* substring(const Cell* text, uint32_t from, uint32_t n) {
    Cell src = *text;
    src.w1 = from;
    Cell* out = string::push_new(n);
    string::concatenate(out, &src, static_cast<int32_t>(n), 0, true, 0);
    return out;
}

Cell* eval_path(Cell* parent, Cell* element, Cell* value, Cell* path, Cell* gparent, Cell* p_item, int32_t index,
                bool case_, bool get, bool tail, bool evt) {
    if (cell::type(element) == TYPE_INTEGER)
        return string::eval_path(parent, element, value, path, gparent, p_item, index, case_, get, tail, evt);
    uint32_t sym = cell::type(element) == TYPE_WORD ? word::symbol(element) : 0;
    bool user = sym && sym == names::symbol("user"), host = sym && sym == names::symbol("host");
    if (!user && !host) fire(ERR_SCRIPT, "invalid-path", path, element);
    uint32_t head = string::head_index(parent);
    uint32_t len = static_cast<uint32_t>(string::rs_length_q(parent));
    int32_t at = string::find_char(parent, '@');
    // Without an "@" the split falls at the end, so `user` is the whole text and `host` is empty.
    uint32_t split = at < 0 ? len : static_cast<uint32_t>(at);
    // The min keeps the step over the "@" inside the text. With 12 code points and the "@" at
    // offset 3, `user` is 3 from the head and `host` is 8 from head + 4.
    uint32_t from = user ? head : head + std::min(split + 1, len);
    uint32_t count = user ? split : len - std::min(split + 1, len);
    if (!value) return substring(parent, from, count);
    // The copied cell still refers to the parent's buffer and only its index moves, so the change
    // lands in the email itself.
    Cell target = *parent;
    target.w1 = from;
    string::change(&target, value, static_cast<int32_t>(count), false, 1);
    return value;
}

}  // namespace

void init() {
    datatypes::Row row = datatypes::inherited_row();
    row.set<ACT_MOLD>(&mold).set<ACT_EVAL_PATH>(&eval_path);
    tag::empty_text_slots(row).register_as(TYPE_EMAIL, TYPE_STRING, "email!",
                                           {series::mark_text, datatype::NOTHING_TO_FREE});
}

}  // namespace zel::email
