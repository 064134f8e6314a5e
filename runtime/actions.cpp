// Action lookup, generic comparison and the typed entries.
#include "runtime/actions.h"
#include "runtime/memory/collector.h"
#include "runtime/errors.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/function.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/native.h"
#include "runtime/datatype.h"
#include "runtime/stack.h"

namespace zel::actions {

namespace {

// Raises expect-arg with three cells: the caller's word, the datatype that has no implementation,
// and the word of the caller's argument 1. It does not return, which is what lets get_action
// promise a non-null result.
[[noreturn]] void raise_no_action(uint32_t type) {
    Cell fn_word, type_cell, arg_word;
    errors::caller_word(&fn_word);
    set_datatype(&type_cell, type);
    errors::caller_arg_word(1, &arg_word);
    fire(ERR_SCRIPT, "expect-arg", &fn_word, &type_cell, &arg_word);
}

// A port whose actor is a handle! takes append and later slots from the
// handle's table (port! sets the lookup when it registers).
PortActorLookup port_actor_lookup = nullptr;

}  // namespace

// Until this is called the pointer is null and get_action treats ports like any other type;
// passing null switches the lookup off again.
void set_port_actor_lookup(PortActorLookup lookup) { port_actor_lookup = lookup; }

ActionFn get_action(uint32_t type, const Cell* value, int slot) {
    // The slot number decides whether the hook is asked: pick (39) goes to it, while form (5) goes
    // straight to the port row. Reordering the slot list would therefore change which actions a
    // handle can take over.
    if (type == TYPE_PORT && slot >= ACT_APPEND && port_actor_lookup) {
        bool handled = false;
        ActionFn fn = port_actor_lookup(value, slot, &handled);
        // `handled` tells two kinds of null apart. Handled with no function means the actor lacks
        // the action and raises no-port-action; not handled means an ordinary port, which falls
        // through to the table.
        if (handled) {
            if (!fn) fire(ERR_ACCESS, "no-port-action");
            return fn;
        }
    }
    // The bound is checked before the table is indexed; a type past the last row is reported in
    // the same way as an empty slot.
    ActionFn fn = type < TYPE_TABLE_ROWS ? datatype::action(type, slot) : nullptr;
    if (!fn) raise_no_action(type);
    return fn;
}

ActionFn get_action_first_arg(int slot) { return get_action_by_value(stack::arguments, slot); }

// Reads the table directly and never asks the port hook. For eval-path this makes no difference,
// since slot 7 lies below append. `path`, `element` and `index` serve the error report only and
// play no part in the lookup.
ActionFn get_action_for_path(const Cell* parent, int slot, const Cell* path, const Cell* element, int32_t index) {
    uint32_t type = cell::type(parent);
    ActionFn fn = datatype::action(type, slot);
    if (fn) return fn;
    Cell type_cell;
    set_datatype(&type_cell, type);
    if (!path) fire(ERR_SCRIPT, "bad-path-type2", element, &type_cell);
    // The report also shows the part of the path that gave the value: a
    // copy of it that keeps its first index + 1 cells.
    Cell from = *path;
    // `from` is a local copy of the cell, so moving it to the head leaves the caller's path where
    // it was. The count runs from the head: with a/b/c and index 1, `part` is 2 and the cut holds
    // a/b.
    series::set_index(&from, 0);
    Cell part;
    set_integer(&part, index + 1);
    Cell cut;
    series::copy(&from, &cut, &part, false, nullptr);
    // The cut was made from the head, so it is given the position of `path` again to show the same
    // starting point.
    series::set_index(&cut, series::index(path));
    // The copied series is held by this local cell, so the cell is registered as a root to keep
    // the copy alive if raising the error triggers a collection.
    collector::Root keep_cut(&cut);
    fire(ERR_SCRIPT, "bad-path-type", path, &type_cell, &cut);
}

// Logic values count as positions, true being 1 and false 2. Any other type gives 0, which is why
// PickFn and PokeFn also carry the index cell itself.
int32_t index_arg() {
    const Cell* idx = stack::arguments + 1;
    switch (cell::type(idx)) {
        case TYPE_INTEGER:
        case TYPE_CHAR: return cell::get_int(idx);
        case TYPE_LOGIC: return logic::get(idx) ? 1 : 2;
        default: return 0;
    }
}

// Logic, native and function kinds are answered here without the action table, and `op` is ignored
// for them. Only the type of value1 is examined, so value2 must be of the same kind.
int32_t compare_int(Cell* value1, Cell* value2, int32_t op) {
    switch (cell::type(value1)) {
        case TYPE_LOGIC:
            return static_cast<int32_t>(logic::get(value1)) - static_cast<int32_t>(logic::get(value2));
        case TYPE_NATIVE:
        case TYPE_ACTION:
        case TYPE_OP:
            // Compared rather than subtracted: positions 3 and 5 would subtract to -2, which
            // callers read as NOT_COMPARABLE.
            return native::position(value1) == native::position(value2)
                       ? 0
                       : (native::position(value1) < native::position(value2) ? -1 : 1);
        case TYPE_FUNCTION:
        case TYPE_ROUTINE:
            return function::more(value1) == function::more(value2)
                       ? 0
                       : (function::more(value1) < function::more(value2) ? -1 : 1);
        default:
            return typed<CompareFn>(get_action_by_value(value1, ACT_COMPARE))(value1, value2, op);
    }
}

bool compare(Cell* value1, Cell* value2, int32_t op) {
    // Unlike compare_int, this goes through the table for every type.
    int32_t r = typed<CompareFn>(get_action_by_value(value1, ACT_COMPARE))(value1, value2, op);
    // The condition leaves codes 3 to 8, the ordering and sort operations. For those -2 must
    // raise, or the r < 0 test below would call incomparable values "lesser". Equality codes let
    // it through: -2 is not 0, so COMP_EQUAL answers false and COMP_NOT_EQUAL true.
    if (r == NOT_COMPARABLE && !(op <= COMP_STRICT_EQUAL || op >= COMP_SAME))
        fire(ERR_SCRIPT, "invalid-compare", value1, value2);
    switch (op) {
        case COMP_EQUAL:
        case COMP_STRICT_EQUAL:
        case COMP_SAME:
        case COMP_EQUAL_WORD:
        case COMP_NOT_EQUAL_WORD:
        case COMP_FIND: return r == 0;
        case COMP_NOT_EQUAL: return r != 0;
        case COMP_LESSER: return r < 0;
        case COMP_LESSER_EQUAL: return r <= 0;
        case COMP_GREATER: return r > 0;
        case COMP_GREATER_EQUAL: return r >= 0;
        // COMP_SORT and COMP_CASE_SORT have no yes-or-no meaning and end here; a caller that needs
        // the order itself uses compare_int.
        default: sys::runtime_error(101, ZEL_HERE());
    }
}

// Typed entries -------------------------------------------------------------

static uint32_t target_type(const Cell* proto) {
    // A datatype value stands for the type it names, any other value for its own type: the integer
    // datatype and the integer 5 both give TYPE_INTEGER.
    return cell::type(proto) == TYPE_DATATYPE ? datatype::type_of(proto) : cell::type(proto);
}

Cell* make(Cell* proto, Cell* spec) {
    uint32_t t = target_type(proto);
    // Looks up by `t` rather than by the type of `proto`, since a datatype value would otherwise
    // select the datatype row. `t` is also passed on, so an implementation inherited by several
    // types can tell which one is wanted.
    return typed<MakeFn>(get_action(t, proto, ACT_MAKE))(proto, spec, t);
}
Cell* to(Cell* proto, Cell* spec) {
    uint32_t t = target_type(proto);
    return typed<MakeFn>(get_action(t, proto, ACT_TO))(proto, spec, t);
}
int32_t form(Cell* value, Cell* buffer, Cell* arg, int32_t part) {
    return typed<FormFn>(get_action_by_value(value, ACT_FORM))(value, buffer, arg, part);
}
int32_t mold(Cell* value, Cell* buffer, bool only, bool all, bool flat, Cell* arg, int32_t part, int32_t indent) {
    return typed<MoldFn>(get_action_by_value(value, ACT_MOLD))(value, buffer, only, all, flat, arg, part, indent);
}
Cell* eval_path(Cell* parent, Cell* element, Cell* value, Cell* path, Cell* gparent, Cell* p_item, int32_t index,
                bool case_, bool get, bool tail, bool evt) {
    ActionFn fn = get_action_for_path(parent, ACT_EVAL_PATH, path, element, index);
    return typed<EvalPathFn>(fn)(parent, element, value, path, gparent, p_item, index, case_, get, tail, evt);
}
Cell* random(Cell* value, bool seed, bool secure, bool only) {
    // Here and in the other entries, the type given to `typed` must be the slot's signature in the
    // list. The cast is unchecked, and calling through a wrong signature is undefined behaviour.
    return typed<RandomFn>(get_action_by_value(value, ACT_RANDOM))(value, seed, secure, only);
}
Cell* reflect(Cell* value, uint32_t field) {
    return typed<ReflectFn>(get_action_by_value(value, ACT_REFLECT))(value, field);
}
Cell* negate(Cell* value) { return typed<UnaryFn>(get_action_by_value(value, ACT_NEGATE))(value); }
Cell* complement(Cell* value) { return typed<UnaryFn>(get_action_by_value(value, ACT_COMPLEMENT))(value); }
// Clear is slot 29, so a port may answer it through the hook, unlike negate (14) and complement
// (22).
Cell* clear(Cell* value) { return typed<UnaryFn>(get_action_by_value(value, ACT_CLEAR))(value); }
Cell* round(Cell* value, Cell* scale, bool even, bool down, bool half_down, bool floor, bool ceiling,
            bool half_ceiling) {
    return typed<RoundFn>(get_action_by_value(value, ACT_ROUND))(value, scale, even, down, half_down, floor,
                                                                   ceiling, half_ceiling);
}
bool even_q(Cell* value) { return typed<PredicateFn>(get_action_by_value(value, ACT_EVEN_Q))(value); }
bool odd_q(Cell* value) { return typed<PredicateFn>(get_action_by_value(value, ACT_ODD_Q))(value); }
// append and insert run in the tightest loops: the filled slot of a type
// other than port! is called straight away; the general lookup (which may
// raise) stays out of line, so that neither call needs saved registers.
[[gnu::noinline]] static Cell* append_looked_up(Cell* series, Cell* value, int32_t part, bool only, int32_t dup,
                                                bool at_tail) {
    // get_action covers what the fast path leaves out: ports, types past the table and empty
    // slots.
    ActionFn fn = get_action_by_value(series, at_tail ? ACT_APPEND : ACT_INSERT);
    // Both slots share AppendFn, and the flag is passed along so that one function can fill both
    // and still know which action was called.
    return typed<AppendFn>(fn)(series, value, part, only, dup, at_tail);
}
static inline Cell* append_entry(Cell* series, Cell* value, int32_t part, bool only, int32_t dup, bool at_tail) {
    uint32_t t = cell::type(series);
    int slot = at_tail ? ACT_APPEND : ACT_INSERT;
    // The range test must come before the table read. Ports are excluded even if their row is
    // filled, because the hook has to be asked first. Either exclusion gives null and leads to the
    // slow path.
    ActionFn fn = t != TYPE_PORT && t < TYPE_TABLE_ROWS ? datatype::action(t, slot) : nullptr;
    if (fn) return typed<AppendFn>(fn)(series, value, part, only, dup, at_tail);
    return append_looked_up(series, value, part, only, dup, at_tail);
}
Cell* append(Cell* series, Cell* value, int32_t part, bool only, int32_t dup) {
    return append_entry(series, value, part, only, dup, true);
}
Cell* insert(Cell* series, Cell* value, int32_t part, bool only, int32_t dup) {
    return append_entry(series, value, part, only, dup, false);
}
Cell* change(Cell* series, Cell* value, int32_t part, bool only, int32_t dup) {
    return typed<ChangeFn>(get_action_by_value(series, ACT_CHANGE))(series, value, part, only, dup);
}
Cell* copy(Cell* value, Cell* result, Cell* part, bool deep, Cell* types) {
    return typed<CopyFn>(get_action_by_value(value, ACT_COPY))(value, result, part, deep, types);
}
Cell* find(Cell* series, Cell* value, Cell* part, bool only, bool case_, bool same, bool any, Cell* with,
           Cell* skip, bool last, bool reverse, bool tail, bool match) {
    return typed<FindFn>(get_action_by_value(series, ACT_FIND))(series, value, part, only, case_, same, any, with,
                                                                 skip, last, reverse, tail, match);
}
int32_t length_q(Cell* value) { return typed<LengthFn>(get_action_by_value(value, ACT_LENGTH_Q))(value); }
Cell* move(Cell* origin, Cell* target, Cell* part) {
    // Dispatches on `origin` alone; the type of `target` is not checked here, so the
    // implementation has to deal with a target of another type.
    return typed<MoveFn>(get_action_by_value(origin, ACT_MOVE))(origin, target, part);
}
Cell* pick(Cell* series, int32_t index, Cell* index_cell) {
    // `index` is the number index_arg works out; `index_cell` keeps the original value for types
    // whose keys are not numbers.
    return typed<PickFn>(get_action_by_value(series, ACT_PICK))(series, index, index_cell);
}
Cell* poke(Cell* series, int32_t index, Cell* value, Cell* index_cell) {
    return typed<PokeFn>(get_action_by_value(series, ACT_POKE))(series, index, value, index_cell);
}
Cell* put(Cell* series, Cell* key, Cell* value, bool case_) {
    return typed<PutFn>(get_action_by_value(series, ACT_PUT))(series, key, value, case_);
}
Cell* remove(Cell* series, Cell* part, Cell* key) {
    return typed<RemoveFn>(get_action_by_value(series, ACT_REMOVE))(series, part, key);
}
Cell* reverse(Cell* series, Cell* part, Cell* skip) {
    return typed<ReverseFn>(get_action_by_value(series, ACT_REVERSE))(series, part, skip);
}
Cell* select(Cell* series, Cell* value, Cell* part, bool only, bool case_, bool same, bool any, Cell* with,
             Cell* skip, bool last, bool reverse) {
    return typed<SelectFn>(get_action_by_value(series, ACT_SELECT))(series, value, part, only, case_, same, any,
                                                                     with, skip, last, reverse);
}
Cell* sort(Cell* series, bool case_, Cell* skip, Cell* comparator, Cell* part, bool all, bool reverse,
           bool stable) {
    return typed<SortFn>(get_action_by_value(series, ACT_SORT))(series, case_, skip, comparator, part, all,
                                                                 reverse, stable);
}
Cell* swap(Cell* series1, Cell* series2) {
    // Only series1 selects the implementation, which must itself check that it can exchange with
    // series2.
    return typed<SwapFn>(get_action_by_value(series1, ACT_SWAP))(series1, series2);
}
Cell* take(Cell* series, Cell* part, bool deep, bool last) {
    return typed<TakeFn>(get_action_by_value(series, ACT_TAKE))(series, part, deep, last);
}
Cell* trim(Cell* series, bool head, bool tail, bool auto_, bool lines, bool all, Cell* with) {
    return typed<TrimFn>(get_action_by_value(series, ACT_TRIM))(series, head, tail, auto_, lines, all, with);
}
Cell* modify(Cell* target, Cell* field, Cell* value, bool case_) {
    // The type of `target` decides, so each datatype defines for itself which fields it accepts.
    return typed<ModifyFn>(get_action_by_value(target, ACT_MODIFY))(target, field, value, case_);
}

}  // namespace zel::actions
