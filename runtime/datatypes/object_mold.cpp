// The text of objects (mold as "make object! [...]", form as the pairs
// alone) and their comparison, field by field.
#include "runtime/actions.h"
#include "runtime/cells.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/emit.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/word.h"
#include "runtime/memory/collector.h"
#include "runtime/memory/cycles.h"
#include "runtime/words.h"

namespace zel::object {

namespace {

// Both sides go through resolve, so a spelling that resolves to the same symbol as a handler's
// name counts as that handler.
bool handler_word(uint32_t symbol) {
    uint32_t s = symbol::resolve(symbol);
    return s == symbol::resolve(word::symbol(&words::_on_change_s)) ||
           s == symbol::resolve(word::symbol(&words::_on_deep_change_s));
}

// The test relies on the order of the type numbers: whatever lies from TYPE_WORD to
// TYPE_REFINEMENT passes.
bool word_family(uint32_t t) { return t >= TYPE_WORD && t <= TYPE_REFINEMENT; }
bool number(uint32_t t) { return t == TYPE_INTEGER || t == TYPE_FLOAT || t == TYPE_PERCENT; }

}  // namespace

int32_t mold_body(Cell* value, Cell* buffer, bool only, bool all, bool flat, Cell* arg, int32_t part,
                  int32_t indent, bool molding) {
    Cell obj = *value;
    Node ctx = context(&obj);
    uint32_t n = size(&obj);
    // An empty object returns before the leading newline is written, so its mold is "make object!
    // []" on one line.
    if (n == 0) return part;
    // When indenting, a field ends its own line; otherwise a separator goes before each field but
    // the first, a space when flat and a newline when not.
    bool indenting = molding && !only && !flat;
    if (indenting) part = emit::character(buffer, '\n', part);
    bool first = true;
    for (uint32_t i = 0; i < n; ++i) {
        // The limit is tested between fields and only when arg is given, so part can come back
        // negative.
        if (arg && part <= 0) break;
        Cell w = context::word_entries(ctx)[i];
        // The skip comes before first is cleared, so a hidden handler at the head leaves no stray
        // separator: the form of on-change* followed by a: 1 is just "a: 1".
        if (!all && handler_word(word::symbol(&w))) continue;
        if (!first && !indenting) part = emit::character(buffer, flat ? ' ' : '\n', part);
        first = false;
        if (indenting) part = mold::indent(buffer, indent, part);
        uint32_t len = 0;
        const uint8_t* name = symbol::name_bytes(word::symbol(&w), &len);
        part = emit::bytes(buffer, reinterpret_cast<const char*>(name), len, part);
        part = emit::literal(buffer, ": ", part);
        // The value is copied and rooted because a pointer from value_at lasts only until the next
        // allocation, and the nested mold may allocate.
        collector::RootedCell v(*value_at(&obj, i));
        if (cell::type(v.get()) == 0) {
            part = emit::literal(buffer, "unset", part);
        } else {
            // The quote keeps a word held as a value apart from a word to evaluate: a: 'b, not a:
            // b.
            if (cell::type(v.get()) == TYPE_WORD) part = emit::character(buffer, '\'', part);
            part = actions::mold(v.get(), buffer, false, all, flat, arg, part, indent);
        }
        if (indenting) part = emit::character(buffer, '\n', part);
    }
    return part;
}

int32_t mold(Cell* value, Cell* buffer, bool only, bool all, bool flat, Cell* arg, int32_t part, int32_t indent) {
    // The cycle check has to come before the guard; once the guard has entered this context, the
    // object would look like a reference to itself.
    if (cycles::mold_placeholder(value, buffer, &part, true)) return part;
    cycles::Guard guard(context(value));
    if (!only) part = emit::literal(buffer, cell::type(value) == TYPE_PORT ? "make port! [" : "make object! [", part);
    part = mold_body(value, buffer, only, all, flat, arg, part, indent + 1, true);
    // The last field ended with a newline, so the closing bracket needs its own indent: at indent
    // 1 the fields stand at 2 and the bracket at 1. An empty body wrote no newline and gets none.
    if (!flat && indent > 0 && !only && size(value) > 0) part = mold::indent(buffer, indent, part);
    if (!only) part = emit::character(buffer, ']', part);
    return part;
}

// Only the outer object loses its wrapper: the values go through actions::mold, so a nested object
// still shows as "make object! [...]".
int32_t form(Cell* value, Cell* buffer, Cell* arg, int32_t part) {
    if (cycles::mold_placeholder(value, buffer, &part, false)) return part;
    cycles::Guard guard(context(value));
    return mold_body(value, buffer, false, false, false, arg, part, 0, false);
}

int32_t compare(Cell* value1, Cell* value2, int32_t op) {
    if (cell::type(value2) != cell::type(value1)) return NOT_COMPARABLE;
    Node c1 = context(value1), c2 = context(value2);
    if (c1 == c2) return 0;
    if (op == COMP_SAME) return -1;
    // An object that reaches itself would recurse without end, so a first context already under
    // comparison is answered here without walking its fields.
    if (cycles::find(c1)) return cycles::find(c2) ? 0 : -1;
    uint32_t n1 = size(value1), n2 = size(value2);
    if (n1 != n2) return n1 < n2 ? 1 : -1;
    cycles::Guard guard(c1);
    for (uint32_t i = 0; i < n1; ++i) {
        // Words are matched by position, so two objects with the same fields in a different order
        // are unequal.
        uint32_t s1 = symbol::resolve(word::symbol(&context::word_entries(c1)[i]));
        uint32_t s2 = symbol::resolve(word::symbol(&context::word_entries(c2)[i]));
        if (s1 != s2) return s1 < s2 ? -1 : 1;
        collector::RootedCell a(*value_at(value1, i));
        collector::RootedCell b(*value_at(value2, i));
        uint32_t ta = cell::type(a.get()), tb = cell::type(b.get());
        // Differing types are ordered by type number, except that two words or two numbers of
        // different types go on to the value comparison, as with 1 and 1.0.
        if (ta != tb && !(word_family(ta) && word_family(tb)) && !(number(ta) && number(tb)))
            return ta < tb ? -1 : 1;
        int32_t r = actions::compare_int(a.get(), b.get(), op);
        if (r != 0) return r;
    }
    return 0;
}

}  // namespace zel::object
