/*
 * Gathers the arguments of a series or port action into one flat list of cells and hands it, with
 * the action's slot number, to call_actor. The Args builder fixes the layout, and small functions
 * with the slots' signatures feed it, so a refinement has the same place in the list whether it
 * was used or not. read and write instead chain the local open, append and copy with a close,
 * holding the answer of copy until the close is done. forwarding_row binds the functions to their
 * slots, ready for registration.
 */
#include "runtime/datatypes/port_actions.h"
#include <vector>
#include "runtime/cells.h"
#include "runtime/datatypes/port.h"
#include "runtime/memory/collector.h"
#include "runtime/stack.h"

namespace zel::port {

namespace {

// The arguments an actor's function takes after the port, in the order of
// the action's spec: each refinement's state, then its arguments (none when
// it was not used).
class Args {
public:
    // Stores a copy of the cell, or none for a null pointer, so an omitted argument still takes
    // its place and those after it do not shift.
    Args& value(const Cell* v) {
        Cell c;
        if (v) c = *v;
        else set_none(&c);
        cells_.push_back(c);
        return *this;
    }
    Args& flag(bool on) {
        Cell c;
        cells_.push_back(*set_logic(&c, on));
        return *this;
    }
    // Two cells whether used or not: take/part with 3 builds true, 3, false, false, and a plain
    // take builds false, none, false, false.
    Args& ref(const Cell* v) { return flag(v != nullptr).value(v); }
    // A count the stack entry has worked out: -1 (or `unused`) when absent.
    Args& count(int32_t n, int32_t unused) {
        // The absent mark is compared by value, so a /dup of 1 given explicitly arrives as unused,
        // while a /part of 0 arrives as true, 0.
        if (n == unused) return flag(false).value(nullptr);
        Cell c;
        return flag(true).value(set_integer(&c, n));
    }
    Cell* call(int slot, const Cell* port) const { return call_actor(slot, port, cells_); }

private:
    std::vector<Cell> cells_;
};

Cell* alone(int slot, Cell* port) { return Args().call(slot, port); }

// The actions that work on the argument stack: the port, and the second
// argument of at and skip.
template <int Slot>
void on_stack() {
    Cell* base = stack::arguments;
    Args a;
    // Only at and skip have an offset in the cell after the port; for the other slots that cell is
    // no argument of theirs.
    if (Slot == ACT_AT || Slot == ACT_SKIP) a.value(base + 1);
    // These slots return nothing, so the actor's result goes out through the stack.
    stack::set_last(a.call(Slot, base));
}

// The slot number is a template argument because the function receives the port alone and could
// not tell which action it serves.
template <int Slot>
Cell* unary(Cell* port) {
    return alone(Slot, port);
}

Cell* append(Cell* port, Cell* value, int32_t part, bool only, int32_t dup, bool at_tail) {
    // One function fills two slots, and at_tail alone tells append from insert; the cells are the
    // same for both.
    return Args().value(value).count(part, -1).flag(only).count(dup, 1).call(at_tail ? ACT_APPEND : ACT_INSERT,
                                                                              port);
}

Cell* change(Cell* port, Cell* value, int32_t part, bool only, int32_t dup) {
    return Args().value(value).count(part, -1).flag(only).count(dup, 1).call(ACT_CHANGE, port);
}

Cell* copy(Cell* port, Cell*, Cell* part, bool deep, Cell* types) {
    return Args().ref(part).flag(deep).ref(types).call(ACT_COPY, port);
}

Cell* find(Cell* port, Cell* value, Cell* part, bool only, bool case_, bool same, bool any, Cell* with, Cell* skip,
           bool last, bool reverse, bool tail, bool match) {
    // The cells carry no names, so this order is the contract with the actor: 15 cells, /part in
    // the second and third, /match last.
    return Args()
        .value(value).ref(part).flag(only).flag(case_).flag(same).flag(any).ref(with).ref(skip)
        .flag(last).flag(reverse).flag(tail).flag(match)
        .call(ACT_FIND, port);
}

// An answer that is not an integer is none.
int32_t length_q(Cell* port) {
    Cell* r = alone(ACT_LENGTH_Q, port);
    // The slot returns a plain integer, so -1 stands for the none answer.
    return cell::type(r) == TYPE_INTEGER ? cell::get_int(r) : -1;
}

Cell* move(Cell* port, Cell* target, Cell* part) { return Args().value(target).ref(part).call(ACT_MOVE, port); }
// The integer index is dropped in favour of the index cell, so the actor receives the index with
// its own type.
Cell* pick(Cell* port, int32_t, Cell* index) { return Args().value(index).call(ACT_PICK, port); }

Cell* poke(Cell* port, int32_t, Cell* value, Cell* index) {
    // The slot passes the value before the index, but the actor's list has the index first.
    return Args().value(index).value(value).call(ACT_POKE, port);
}

Cell* put(Cell* port, Cell* key, Cell* value, bool case_) {
    return Args().value(key).value(value).flag(case_).call(ACT_PUT, port);
}

Cell* remove(Cell* port, Cell* part, Cell* key) { return Args().ref(part).ref(key).call(ACT_REMOVE, port); }
Cell* reverse(Cell* port, Cell* part, Cell* skip) { return Args().ref(part).ref(skip).call(ACT_REVERSE, port); }

Cell* select(Cell* port, Cell* value, Cell* part, bool only, bool case_, bool same, bool any, Cell* with,
             Cell* skip, bool last, bool reverse) {
    // Laid out as for find up to /reverse, where it ends: 13 cells, with no /tail or /match.
    return Args()
        .value(value).ref(part).flag(only).flag(case_).flag(same).flag(any).ref(with).ref(skip)
        .flag(last).flag(reverse)
        .call(ACT_SELECT, port);
}

Cell* sort(Cell* port, bool case_, Cell* skip, Cell* comparator, Cell* part, bool all, bool reverse, bool stable) {
    return Args()
        .flag(case_).ref(skip).ref(comparator).ref(part).flag(all).flag(reverse).flag(stable)
        .call(ACT_SORT, port);
}

Cell* swap(Cell* port, Cell* other) { return Args().value(other).call(ACT_SWAP, port); }

Cell* take(Cell* port, Cell* part, bool deep, bool last) {
    return Args().ref(part).flag(deep).flag(last).call(ACT_TAKE, port);
}

Cell* trim(Cell* port, bool head, bool tail, bool auto_, bool lines, bool all, Cell* with) {
    return Args().flag(head).flag(tail).flag(auto_).flag(lines).flag(all).ref(with).call(ACT_TRIM, port);
}

Cell* modify(Cell* port, Cell* field, Cell* value, bool case_) {
    return Args().value(field).value(value).flag(case_).call(ACT_MODIFY, port);
}

Cell* open(Cell* port, bool new_, bool read, bool write, bool seek, Cell* allow) {
    return Args().flag(new_).flag(read).flag(write).flag(seek).ref(allow).call(ACT_OPEN, port);
}

Cell* rename(Cell* port, Cell* to) { return Args().value(to).call(ACT_RENAME, port); }

// read is open, copy and close: the answer is what copy gave.
Cell* read(Cell* port, Cell* part, Cell* seek, bool, bool, bool, Cell*) {
    // seek reaches open as a flag only; its argument is not passed on.
    open(port, false, false, false, seek != nullptr, nullptr);
    // Rooted because close runs actor code again, and a collection during it could free what the
    // answer refers to.
    collector::RootedCell answer(*copy(port, nullptr, part, false, nullptr));
    alone(ACT_CLOSE, port);
    // close has pushed a result of its own, so the answer is pushed again to be on top.
    return stack::push(answer.get());
}

// write is open for writing, insert of the data (/part when its length is
// an integer), copy and close: the answer is what copy gave.
Cell* write(Cell* port, Cell* data, bool, bool, bool, bool, Cell* part, Cell* seek, Cell*, Cell*) {
    open(port, false, false, true, seek != nullptr, nullptr);
    bool counted = part && cell::type(part) == TYPE_INTEGER;
    // Here -1 and 1 are the absent marks of count: insert sees /part only for an integer length,
    // and /dup as unused.
    append(port, data, counted ? cell::get_int(part) : -1, false, 1, false);
    collector::RootedCell answer(*copy(port, nullptr, part, false, nullptr));
    alone(ACT_CLOSE, port);
    return stack::push(answer.get());
}

}  // namespace

datatypes::Row forwarding_row() {
    // Starting empty means that an action not named below has no implementation for a port,
    // instead of silently taking the parent's.
    datatypes::Row row = datatypes::empty_row();
    row.inherit(ACT_REFLECT).inherit(ACT_EVAL_PATH).inherit(ACT_COMPARE);
    row.set<ACT_APPEND>(&append).set<ACT_INSERT>(&append).set<ACT_CHANGE>(&change);
    row.set<ACT_AT>(&on_stack<ACT_AT>).set<ACT_SKIP>(&on_stack<ACT_SKIP>);
    row.set<ACT_BACK>(&on_stack<ACT_BACK>).set<ACT_HEAD>(&on_stack<ACT_HEAD>);
    row.set<ACT_HEAD_Q>(&on_stack<ACT_HEAD_Q>).set<ACT_INDEX_Q>(&on_stack<ACT_INDEX_Q>);
    row.set<ACT_NEXT>(&on_stack<ACT_NEXT>).set<ACT_TAIL>(&on_stack<ACT_TAIL>);
    row.set<ACT_TAIL_Q>(&on_stack<ACT_TAIL_Q>);
    row.set<ACT_CLEAR>(&unary<ACT_CLEAR>).set<ACT_CREATE>(&unary<ACT_CREATE>);
    row.set<ACT_CLOSE>(&unary<ACT_CLOSE>).set<ACT_DELETE>(&unary<ACT_DELETE>);
    row.set<ACT_QUERY>(&unary<ACT_QUERY>).set<ACT_UPDATE>(&unary<ACT_UPDATE>);
    row.set<ACT_COPY>(&copy).set<ACT_FIND>(&find).set<ACT_LENGTH_Q>(&length_q).set<ACT_MOVE>(&move);
    row.set<ACT_PICK>(&pick).set<ACT_POKE>(&poke).set<ACT_PUT>(&put).set<ACT_REMOVE>(&remove);
    row.set<ACT_REVERSE>(&reverse).set<ACT_SELECT>(&select).set<ACT_SORT>(&sort).set<ACT_SWAP>(&swap);
    row.set<ACT_TAKE>(&take).set<ACT_TRIM>(&trim).set<ACT_MODIFY>(&modify).set<ACT_OPEN>(&open);
    row.set<ACT_READ>(&read).set<ACT_RENAME>(&rename).set<ACT_WRITE>(&write);
    return row;
}

}  // namespace zel::port
