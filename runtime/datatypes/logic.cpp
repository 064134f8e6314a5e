// logic! actions and the truth tests.
#include "runtime/datatypes/logic.h"
#include "runtime/actions.h"
#include "runtime/datatypes/emit.h"
#include "runtime/datatypes/row.h"
#include "runtime/datatypes/unset.h"
#include "runtime/errors.h"
#include "runtime/memory/memory.h"
#include "runtime/random_hook.h"
#include "runtime/stack.h"

namespace zel::logic {

namespace {

// Both cells are shared by the whole runtime. true_value and false_value set the type and value
// again on each call, so a change made through a returned pointer lasts only until the next call.
Cell true_cell = {TYPE_LOGIC, 1, 0, 0};
Cell false_cell = {TYPE_LOGIC, 0, 0, 0};

// Zero, an empty string and even unset count as true here. Callers that must refuse unset test for
// it first.
inline bool falsy(const Cell* c) {
    uint32_t t = cell::type(c);
    return t == TYPE_NONE || (t == TYPE_LOGIC && c->w1 == 0);
}

Cell* constant(bool b) { return b ? true_value() : false_value(); }

// Only none and false convert to false.
Cell* to(Cell*, Cell* spec, uint32_t) {
    if (cell::type(spec) == TYPE_LOGIC) return spec;
    return constant(!falsy(spec));
}

// Numbers are false when zero (NaN is not zero); anything else as `to`.
Cell* make(Cell* proto, Cell* spec, uint32_t type) {
    switch (cell::type(spec)) {
        case TYPE_INTEGER: return constant(cell::get_int(spec) != 0);
        case TYPE_FLOAT:
        // Minus zero equals 0.0, so it gives false as well.
        case TYPE_PERCENT: return constant(!(cell::get_float(spec) == 0.0));
        default: return to(proto, spec, type);
    }
}

// With `seed` nothing is drawn: the value picks one of two seeds, 1 or 0, and the answer is unset.
// Otherwise a draw of 0x3FFFFFFF or less gives false and a larger one true.
Cell* random(Cell* value, bool seed, bool secure, bool) {
    if (seed) {
        random_hook::seed(get(value) ? 1 : 0);
        return unset::value();
    }
    return constant(random_hook::next(secure) > 0x3FFFFFFF);
}

int32_t form(Cell* value, Cell* buffer, Cell*, int32_t part) {
    return emit::literal(buffer, get(value) ? "true" : "false", part);
}

int32_t mold(Cell* value, Cell* buffer, bool, bool all, bool, Cell*, int32_t part, int32_t) {
    if (all) return emit::literal(buffer, get(value) ? "#(true)" : "#(false)", part);
    return form(value, buffer, nullptr, part);
}

// Equal or not; true and false have no order.
int32_t compare(Cell* value1, Cell* value2, int32_t op) {
    // The op is tested before the subtraction, so an ordering op never sees the difference. Under
    // the accepted ops true against false gives 1, false against true -1, and equal values 0.
    if (cell::type(value2) != TYPE_LOGIC || !equality_or_sort_op(op)) return NOT_COMPARABLE;
    return static_cast<int32_t>(value1->w1 != 0) - static_cast<int32_t>(value2->w1 != 0);
}

// Flips the cell it is given, in place, and returns that same cell.
Cell* complement(Cell* value) {
    value->w1 = get(value) ? 0 : 1;
    return value;
}

// and~, or~ and xor~ on the two arguments; the result replaces the first.
void bitwise(int32_t op) {
    Cell* a = stack::arguments;
    Cell* b = a + 1;
    // Only the second operand is checked. The error names the calling function, the type found and
    // the function's second argument.
    if (cell::type(b) != TYPE_LOGIC) {
        Cell fn_word, type_cell, arg_word;
        errors::caller_word(&fn_word);
        set_datatype(&type_cell, cell::type(b));
        errors::caller_arg_word(2, &arg_word);
        fire(ERR_SCRIPT, "expect-arg", &fn_word, &type_cell, &arg_word);
    }
    // Both operands are read before set_logic overwrites the first. An op other than OP_AND and
    // OP_OR is taken as xor: true with false gives false, true and true for and, or and xor.
    bool x = get(a), y = get(b);
    bool r = op == OP_AND ? (x && y) : op == OP_OR ? (x || y) : (x != y);
    set_logic(a, r);
}

void and_t() { bitwise(OP_AND); }
void or_t() { bitwise(OP_OR); }
void xor_t() { bitwise(OP_XOR); }

}  // namespace

Cell* true_value() { return set_logic(&true_cell, true); }
Cell* false_value() { return set_logic(&false_cell, false); }

// This overwrites the first argument, so a caller must have finished reading that cell.
Cell* box(bool b) { return set_logic(stack::arguments, b); }
Cell* push(bool b) { return set_logic(stack::push_new(), b); }
Cell* make_in(const Cell* parent, bool b) { return set_logic(block::alloc_tail(parent), b); }

// Without `check` an unset value passes as true and `word` is not used.
bool value_true(const Cell* value, bool check, const Cell* word) {
    if (check && cell::type(value) == TYPE_UNSET) fire(ERR_SCRIPT, "no-value", word);
    return !falsy(value);
}

bool true_q() {
    if (cell::type(stack::arguments) == TYPE_UNSET) fire(ERR_SCRIPT, "no-return");
    return !falsy(stack::arguments);
}

// Unlike true_q this does not raise on unset: it answers false, because unset is not falsy.
bool false_q() { return falsy(stack::arguments); }

bool top_false_q() {
    // stack::top lies one past the last value, hence the step back by one.
    const Cell* last = stack::top > stack::arguments ? stack::top - 1 : stack::arguments;
    return falsy(last);
}

void init() {
    datatypes::empty_row()
        .set<ACT_MAKE>(make)
        .set<ACT_RANDOM>(random)
        .set<ACT_TO>(to)
        .set<ACT_FORM>(form)
        .set<ACT_MOLD>(mold)
        .set<ACT_COMPARE>(compare)
        .set<ACT_AND_T>(and_t)
        .set<ACT_COMPLEMENT>(complement)
        .set<ACT_OR_T>(or_t)
        .set<ACT_XOR_T>(xor_t)
        .register_as(TYPE_LOGIC, 0, "logic!", datatype::NO_HOOKS);
}

}  // namespace zel::logic
