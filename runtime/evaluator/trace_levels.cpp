// The guided tracer's bookkeeping of levels and calls for code it does not
// show, done as its collector would do it for such code (a tight loop of a
// few block edits, where calling the collector costs many Zel calls):
//   call    the callee's name (a path's head, <anon> for none) joins path;
//   return  hidden frames above the event's frame close, path loses its last
//           name; a level left above the frame (an error or a throw went by)
//           is the collector's to unroll;
//   enter   a block opened while the current level is out of scope too is
//           hidden (its frame base joins hidden), else the collector saves
//           a level for it;
//   exit    the last hidden frame closes, else the collector unrolls the
//           level; a path's enter and exit leave all as it is;
//   catch   nothing.
#include "runtime/evaluator/trace_levels.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/evaluator/trace.h"
#include "runtime/memory/memory.h"
#include "runtime/runtime.h"

namespace zel::trace_levels {

namespace {

// The state object lives in a cell of the runtime root block.
uint32_t state_index = 0;
Cell* state_cell() { return series::buffer_of(runtime::root)->head_cell() + state_index; }

enum Field { PATH, HIDDEN, STACK, PERIOD, IN_SCOPE, ANON, FIELD_COUNT };
const char* const FIELD_NAMES[FIELD_COUNT] = {"path", "hidden", "stack", "stack-period", "level-in-scope?", "anon"};
uint32_t field_index[FIELD_COUNT];
bool following = false;

Cell field(Field f) { return *object::value_at(state_cell(), field_index[f]); }

inline bool truthy(const Cell* c) {
    uint32_t t = cell::type(c);
    return t != TYPE_NONE && !(t == TYPE_LOGIC && c->w1 == 0);
}

// The block's cells from its position to its tail.
inline Cell* head(Cell* blk) { return block::rs_head(blk); }
inline Cell* tail(const Cell* blk) { return block::rs_tail(blk); }

// Whether a level saved above the frame's base is left: the base of the
// frame the top level was saved at.
bool level_above(int32_t base, bool* usable) {
    Cell stack = field(STACK);
    Cell period = field(PERIOD);
    if (cell::type(&stack) != TYPE_BLOCK || cell::type(&period) != TYPE_INTEGER || cell::get_int(&period) <= 0) {
        *usable = false;
        return false;
    }
    int32_t n = block::rs_length_q(&stack);
    int32_t p = cell::get_int(&period);
    if (n < p) return false;
    const Cell* frame = head(&stack) + (n - p);
    if (cell::type(frame) != TYPE_PAIR) {
        *usable = false;
        return false;
    }
    return base < pair::x(frame);
}

// The name a call adds to the path.
Cell call_name(const Cell* ref) {
    Cell name;
    if (ref) name = *ref; else set_none(&name);
    if (cell::type(&name) == TYPE_PATH && block::rs_length_q(&name) > 0) {
        Cell first = *head(&name);
        if (truthy(&first)) return first;
    }
    return truthy(&name) ? name : field(ANON);
}

bool call(const Cell* ref) {
    Cell path = field(PATH);
    if (cell::type(&path) != TYPE_BLOCK) return false;
    Cell name = call_name(ref);
    block::append_copy(&path, &name);
    return true;
}

bool ret(int32_t base) {
    Cell path = field(PATH);
    Cell hidden = field(HIDDEN);
    if (cell::type(&path) != TYPE_BLOCK || cell::type(&hidden) != TYPE_BLOCK) return false;
    bool usable = true;
    if (level_above(base, &usable) || !usable) return false;
    while (head(&hidden) < tail(&hidden)) {
        const Cell* last = tail(&hidden) - 1;
        if (cell::type(last) != TYPE_INTEGER) return false;
        if (base >= cell::get_int(last)) break;
        block::remove_last(&hidden);
    }
    if (head(&path) < tail(&path)) block::remove_last(&path);
    return true;
}

bool enter(int32_t base) {
    Cell hidden = field(HIDDEN);
    Cell in_scope = field(IN_SCOPE);
    if (cell::type(&hidden) != TYPE_BLOCK || truthy(&in_scope)) return false;
    Cell frame;
    set_integer(&frame, base);
    block::append_copy(&hidden, &frame);
    return true;
}

bool exit(int32_t base) {
    Cell hidden = field(HIDDEN);
    if (cell::type(&hidden) != TYPE_BLOCK || head(&hidden) == tail(&hidden)) return false;
    const Cell* last = tail(&hidden) - 1;
    if (cell::type(last) != TYPE_INTEGER || cell::get_int(last) != base) return false;
    block::remove_last(&hidden);
    return true;
}

}  // namespace

void init() {
    set_none(series::alloc_tail_cell(runtime::root));
    state_index = series::buffer_of(runtime::root)->length() - 1;
}

void set(const Cell* state) {
    if (interpreter::trace_run) return;
    clear();
    if (cell::type(state) != TYPE_OBJECT) return;
    for (int f = 0; f < FIELD_COUNT; ++f) {
        int32_t i = context::find_word(object::context(state), symbol::make(FIELD_NAMES[f]), true);
        if (i < 0) return;
        field_index[f] = static_cast<uint32_t>(i);
    }
    *state_cell() = *state;
    following = true;
}

void clear() {
    set_none(state_cell());
    following = false;
}

bool follow(uint32_t ev, const Cell* code, const Cell* ref, int32_t base) {
    if (!following) return false;
    bool path_code = cell::type(code) == TYPE_PATH;
    switch (ev) {
        case trace::EV_CALL: return call(ref);
        case trace::EV_RETURN: return ret(base);
        case trace::EV_ENTER: return path_code || enter(base);
        case trace::EV_EXIT: return path_code || exit(base);
        case trace::EV_CATCH: return true;
        default: return false;
    }
}

}  // namespace zel::trace_levels
