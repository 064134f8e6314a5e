/*
 * Turns conditions, wrong arguments and blocks into the results or errors natives need.
 * reduce_into makes a fresh block for reduce_to, which evaluates one expression at a time and
 * hands the values left on the stack to add_reduced. False from either means interpreter::pending
 * was set.
 */
#include "runtime/evaluator/natives_support.h"
#include "runtime/actions.h"
#include "runtime/memory/collector.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/string.h"
#include "runtime/memory/memory.h"

namespace zel::natives {

bool truthy_checked(const Cell* v) {
    if (cell::type(v) == TYPE_UNSET) fire(ERR_SCRIPT, "no-return");
    return truthy(v);
}

void expect_arg(int n, const Cell* value) {
    Cell fn_word, type_cell, arg_word;
    errors::caller_word(&fn_word);
    set_datatype(&type_cell, cell::type(value));
    errors::caller_arg_word(n, &arg_word);
    fire(ERR_SCRIPT, "expect-arg", &fn_word, &type_cell, &arg_word);
}

void form_into(const Cell* value, Cell* out) {
    // Copied before `out` is written, so `value` and `out` may be the same cell.
    Cell v = *value;
    collector::Root keep(&v);
    string::rs_make_at(out, 16);
    actions::form(&v, out, nullptr, NO_LIMIT);
}

void add_reduced(Cell* target, const Cell* value, bool insert) {
    Cell v = *value;
    // Cleared on the copy, so the caller's cell keeps its flag.
    cell::clear_new_line(&v);
    if (insert) block::insert_value(target, &v, true, false); else block::append_copy(target, &v);
}

bool reduce_to(const Cell* blk_in, Cell* target, bool insert) {
    Cell blk = *blk_in;
    collector::Root keep(&blk);
    Pin pin(&blk);
    Cell* cursor = block::rs_head(&blk);
    Cell* tail = block::rs_tail(&blk);
    // Each value goes into the target as soon as it is made and leaves the
    // stack: a block of any length reduces without filling the stack.
    Cell* start = stack::top;
    while (cursor < tail) {
        cursor = interpreter::eval_expression(cursor, tail, &blk, false, true, false);
        // Values of earlier expressions stay in `target`, and the stack is not cut back to
        // `start`.
        if (interpreter::pending) return false;
        for (Cell* v = start; v < stack::top; ++v) add_reduced(target, v, insert);
        stack::top = start;
        tail = pin.end_within(tail);  // the block may have lost values meanwhile
    }
    return true;
}

bool reduce_into(const Cell* blk, Cell* out) {
    Cell result;
    // Sized by source cells: `[1 + 2 4]` asks for four and yields two values, 3 and 4.
    block::make_at(&result, block::rs_length_q(blk));
    collector::Root keep_result(&result);
    // On false `out` is left unwritten.
    if (!reduce_to(blk, &result, false)) return false;
    *out = result;
    return true;
}

}  // namespace zel::natives
