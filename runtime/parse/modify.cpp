// The rules that change the input: remove, insert and change. They go
// through the series actions, which may run an owner's change handler, so
// the input is re-read from its node afterwards and every length measured
// anew.
#include "runtime/actions.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/parse/machine.h"

namespace zel::parse {

// The bounds may come in either order. The position ends where the removed stretch began, since
// whatever followed it has slid down to that index. The series value waits in m.scratch[1], which
// the collector marks, while a change handler may run.
void remove_range(Machine& m, int32_t from, int32_t to) {
    if (to < from) std::swap(from, to);
    Cell at = input_at(m, from);
    m.scratch[1] = at;
    Cell part;
    set_integer(&part, to - from);
    actions::remove(&m.scratch[1], &part, nullptr);
    set_none(&m.scratch[1]);
    m.pos = from;
}

// The amount added is read from the tail's growth, because one value can insert several units. A
// position at or after the insertion point shifts with the content: inserting 3 units at 2 with
// the position at 5 leaves it at 8. One before the insertion point stays put.
void insert_at(Machine& m, int32_t at, const Cell* value, bool only) {
    int32_t before = tail_of(&m.input);
    m.scratch[1] = input_at(m, at);
    actions::insert(&m.scratch[1], const_cast<Cell*>(value), -1, only, 1);
    set_none(&m.scratch[1]);
    int32_t added = tail_of(&m.input) - before;
    if (at <= m.pos) m.pos += added;
}

void change_range(Machine& m, int32_t from, int32_t to, const Cell* value, bool only) {
    if (to < from) std::swap(from, to);
    int32_t before = tail_of(&m.input);
    m.scratch[1] = input_at(m, from);
    actions::change(&m.scratch[1], const_cast<Cell*>(value), to - from, only, 1);
    set_none(&m.scratch[1]);
    int32_t added = tail_of(&m.input) - before;
    // This is the end of the new content: changing 2 to 5 into a single cell shrinks the tail by
    // 2, so the position becomes 5 - 2 = 3.
    m.pos = to + added;
    // A handler that shortens the input further could put the sum before the range, so it is held
    // at the range's start.
    if (m.pos < from) m.pos = from;
}

// Parens are evaluated and words give their value; unbound and unset words both raise no-value,
// and paths are refused. Any other element stands for itself.
void replacement(Machine& m, const Cell* element, Cell* out) {
    uint32_t t = cell::type(element);
    if (any_path(t)) fire(ERR_SCRIPT, "parse-rule", element);
    if (t == TYPE_PAREN) {
        eval_paren(m, element, out);
        return;
    }
    if (t == TYPE_WORD) {
        if (word::context(element) == 0) fire(ERR_SCRIPT, "no-value", element);
        Cell v = *context::get(element);
        if (cell::type(&v) == TYPE_UNSET) fire(ERR_SCRIPT, "no-value", element);
        *out = v;
        return;
    }
    *out = *element;
}

// Gives -1 unless the word holds a position in this very input: both type and node must agree, so
// an index into another series is never taken for a mark.
int32_t mark_index(const Machine& m, const Cell* element) {
    uint32_t t = cell::type(element);
    if (t != TYPE_WORD && t != TYPE_GET_WORD) return -1;
    if (word::context(element) == 0) return -1;
    const Cell* v = context::get(element);
    if (cell::type(v) != cell::type(&m.input) || series::node(v) != series::node(&m.input)) return -1;
    return static_cast<int32_t>(series::index(v));
}

}  // namespace zel::parse
