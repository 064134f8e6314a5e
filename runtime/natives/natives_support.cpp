#include "runtime/natives/natives_support.h"
#include "runtime/actions.h"
#include "runtime/memory/collector.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/string.h"
#include "runtime/evaluator/fronts.h"
#include "runtime/evaluator/values.h"
#include "runtime/memory/memory.h"

namespace zel::natives {

void no_return() { fire(ERR_SCRIPT, "no-return"); }

void expect_arg(int n, const Cell* value) {
    Cell fn_word, type_cell, arg_word;
    errors::caller_word(&fn_word);
    set_datatype(&type_cell, cell::type(value));
    errors::caller_arg_word(n, &arg_word);
    fire(ERR_SCRIPT, "expect-arg", &fn_word, &type_cell, &arg_word);
}

void form_into(const Cell* value, Cell* out) {
    Cell v = *value;
    collector::Root keep(&v);
    string::rs_make_at(out, 16);
    actions::form(&v, out, nullptr, NO_LIMIT);
}

void add_reduced(Cell* target, const Cell* value, bool insert) {
    Cell v = *value;
    cell::clear_new_line(&v);
    if (insert) {
        block::insert_value(target, &v, true, false);
        return;
    }
    // At the tail, into room the target has (reduce makes its result with
    // room for every value of its source): written in place.
    SeriesBuffer* buf = series::buffer_of(target);
    if (interpreter::FRONTS && uint64_t{buf->tail} + sizeof(Cell) <= buf->size) {
        stamp_changed(buf);
        *buf->tail_cell() = v;
        buf->tail += sizeof(Cell);
        memory::note_changed(buf);
        return;
    }
    block::append_copy(target, &v);
}

bool reduce_to(const Cell* blk_in, Cell* target, bool insert) {
    Cell blk = *blk_in;  // (its cell rooted by the caller)
    Pin pin(&blk);
    Cell* cursor = block::rs_head(&blk);
    Cell* tail = block::rs_tail(&blk);
    // Each value goes into the target as soon as it is made and leaves the
    // stack: a block of any length reduces without filling the stack.
    Cell* start = stack::top;
    while (cursor < tail) {
        // Untraced, a value taken as it is with no operator after it goes
        // into the target at once, and a word naming a callable is called
        // as a block's walk calls it (values.h); the rest is evaluated the
        // general way.
        const Cell* v = interpreter::FRONTS && !interpreter::tracing ? interpreter::plain_operand(cursor) : nullptr;
        if (v && !interpreter::infix_follows(cursor + 1, tail)) {
            Cell value = *v;  // (a word's value may move as the target grows)
            add_reduced(target, &value, insert);
            ++cursor;
            tail = pin.end_within(tail);
            continue;
        }
        Cell* after = nullptr;
        if (interpreter::FRONTS && !v && !interpreter::tracing) {
            stack::check_machine_stack();
            after = interpreter::call_word(cursor, tail, &blk, false);
        }
        cursor = after ? after : interpreter::eval_expression(cursor, tail, &blk, false, true, false);
        if (interpreter::pending) return false;
        for (Cell* v = start; v < stack::top; ++v) add_reduced(target, v, insert);
        stack::top = start;
        tail = pin.end_within(tail);  // the block may have lost values meanwhile
    }
    return true;
}

namespace {

// Writes into the new `result` (with room for `length` values, none yet)
// the values the block `blk` starts with that are taken as they are, as
// reduce_to takes them (a literal, or a word naming a plain value, with no
// operator after it), their own line breaks dropped, up to the first that
// needs evaluating; answers how many. (Nothing is evaluated meanwhile, and
// making the result has moved no buffer: both are read where they are.)
int32_t write_plain(const Cell* blk, int32_t length, const Cell* result) {
    const SeriesBuffer* b = series::buffer_of(blk);
    const Cell* cursor = reinterpret_cast<const Cell*>(b->data() + b->head) + series::index(blk);
    SeriesBuffer* made = series::buffer_of(result);
    Cell* to = made->head_cell();
    int32_t n = 0;
    for (; n < length; ++n) {
        const Cell* v = interpreter::plain_operand(cursor + n);
        if (!v) break;
        to[n] = *v;
        cell::clear_new_line(&to[n]);
    }
    // A value written last with an operator after it is the operator's left
    // operand. (An operator's word is no plain value: that is where the
    // writing stops.)
    if (n > 0 && n < length && interpreter::infix_op(cursor + n)) --n;
    made->tail = made->head + static_cast<uint32_t>(n) * static_cast<uint32_t>(sizeof(Cell));
    return n;
}

}  // namespace

bool reduce_into(const Cell* blk, Cell* out) {
    int32_t length = block::rs_length_q(blk);
    Cell result;
    block::make_at(&result, length);
    // The values taken as they are come first, written at once; a block of
    // nothing else is then done, its result at its final size.
    int32_t written = 0;
    if (interpreter::FRONTS && !interpreter::tracing && length > 0) {
        written = write_plain(blk, length, &result);
        if (written == length) {
            *out = result;
            return true;
        }
    }
    collector::Root keep_result(&result);
    Cell rest = *blk;  // (its node kept by the caller's cell)
    series::set_index(&rest, series::index(blk) + static_cast<uint32_t>(written));
    if (!reduce_to(&rest, &result, false)) return false;
    series::fit(series::node(&result));  // a few values from a long block keep no spare room
    *out = result;
    return true;
}

}  // namespace zel::natives
