// Natives of words, contexts and blocks: compose, bind, in, value?, unset,
// context?, construct, extend, new-line and new-line?.
#include "runtime/actions.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/map.h"
#include "runtime/datatypes/native.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/word.h"
#include "runtime/natives/natives_list.h"
#include "runtime/natives/natives_support.h"
#include "runtime/memory/collector.h"
#include "runtime/memory/cycles.h"

namespace zel::natives {

namespace {

// Adds one value to the target: a copy at its tail, or inserted at its
// position (which moves past it).
void add(Cell* target, const Cell* value, bool insert) {
    Cell v = *value;
    if (insert) block::insert_value(target, &v, true, false); else block::append_copy(target, &v);
}

// Copies the block into the target, evaluating its parens; with `deep`
// nested blocks are composed into new blocks first. False when an exit is
// pending. Indexes, not pointers, walk the block: a paren may change it.
bool compose_into(const Cell* blk_in, Cell* target, bool deep, bool only, bool insert,
                  uint32_t base) {
    // A block that holds itself would be composed without end with /deep.
    // Only this compose's own descent counts: a paren may call a function
    // that composes the same block again, which is recursion, not a cycle.
    Node node = series::node(blk_in);
    if (cycles::find_since(node, base)) fire(ERR_INTERNAL, "stack-overflow");
    cycles::Guard guard(node);
    Cell blk = *blk_in;
    collector::Root keep(&blk);
    for (int32_t i = 0; i < block::rs_length_q(&blk); ++i) {
        Cell v = block::rs_head(&blk)[i];
        uint32_t t = cell::type(&v);
        if (t == TYPE_BLOCK && deep) {
            Cell inner;
            collector::Root keep_inner(&inner);
            block::make_at(&inner, block::rs_length_q(&v));
            if (!compose_into(&v, &inner, true, only, false, base)) return false;
            inner.header |= v.header & FLAG_NEW_LINE;
            add(target, &inner, insert);
        } else if (t == TYPE_PAREN) {
            if (block::rs_length_q(&v) == 0) continue;
            Cell* start = stack::top;
            interpreter::eval_block(&v, false);
            if (interpreter::pending) return false;
            Cell r = *stack::top_cell();
            stack::top = start;
            collector::Root keep_r(&r);
            uint32_t rt = cell::type(&r);
            if (rt == TYPE_UNSET) continue;
            if (rt == TYPE_BLOCK && !only) {
                for (int32_t k = 0; k < block::rs_length_q(&r); ++k) {
                    Cell e = block::rs_head(&r)[k];
                    add(target, &e, insert);
                }
            } else {
                add(target, &r, insert);
            }
        } else {
            add(target, &v, insert);
        }
    }
    return true;
}

// The context the second argument of bind names.
Node context_of(const Cell* v) {
    uint32_t t = cell::type(v);
    if (word::any_word_q(t)) return word::context(v);
    return context::owner_context(v);
}

}  // namespace

void compose_(const int32_t* refs) {
    Cell value = *arg(0);
    if (cell::type(&value) != TYPE_BLOCK) {
        Cell expected, got;
        set_datatype(&expected, TYPE_BLOCK);
        set_datatype(&got, cell::type(&value));
        fire(ERR_SCRIPT, "expect-val", &expected, &got);
    }
    collector::Root keep(&value);
    bool into = ref(refs, 2);
    Cell out;
    collector::Root keep_out(&out);
    if (into) out = *arg(refs[2]);
    else block::make_at(&out, block::rs_length_q(&value));
    bool insert = into && block::rs_length_q(&out) > 0;
    if (!compose_into(&value, &out, ref(refs, 0), ref(refs, 1), insert, cycles::depth())) return;
    result(&out);
}

void bind_(const int32_t* refs) {
    Cell target = *arg(0);
    collector::Root keep(&target);
    const Cell* ctx_arg = arg(1);
    Node ctx = context_of(ctx_arg);
    if (!ctx) {
        result(&target);
        return;
    }
    if (word::any_word_q(cell::type(&target))) {
        context::bind_word(ctx, &target);
        result(&target);
        return;
    }
    bool self = cell::type(ctx_arg) == TYPE_OBJECT;
    if (ref(refs, 0)) {
        target = *block::clone(&target, true, true);
        stack::pop(1);
    }
    context::bind(&target, ctx, self);
    result(&target);
}

void in_(const int32_t*) {
    const Cell* owner = arg(0);
    uint32_t t = cell::type(owner);
    Node ctx;
    if (t == TYPE_NATIVE || t == TYPE_ACTION) ctx = native::spec_context(owner);
    else if (context::owner_type(t)) ctx = context::owner_context(owner);
    else ctx = owner->w1;  // error! and port! keep their context where objects do
    Cell w = *arg(1);
    if (!ctx || context::bind_word(ctx, &w) < 0) {
        result_none();
        return;
    }
    if (cell::type(&w) == TYPE_REFINEMENT) cell::set_type(&w, TYPE_WORD);
    result(&w);
}

void value_q(const int32_t*) {
    Cell v = *arg(0);
    uint32_t t = cell::type(&v);
    if (t == TYPE_WORD || t == TYPE_SET_WORD || t == TYPE_GET_WORD || t == TYPE_LIT_WORD) v = *context::get(&v);
    result_logic(cell::type(&v) != TYPE_UNSET);
}

void unset_(const int32_t*) {
    Cell target = *arg(0);
    collector::Root keep(&target);
    Cell none;
    set_unset(&none);
    if (cell::type(&target) == TYPE_WORD) {
        word::set(&target, &none);
    } else {
        for (int32_t i = 0; i < block::rs_length_q(&target); ++i) {
            Cell w = block::rs_head(&target)[i];
            if (cell::type(&w) == TYPE_WORD) word::set(&w, &none);
        }
    }
    result_unset();
}

void context_q(const int32_t*) {
    Node ctx = word::context(arg(0));
    if (!ctx) {
        result_none();
        return;
    }
    Cell owner = *context::owner_cell(ctx);
    result(&owner);
}

// construct block /with object /only: an object from the block unevaluated.
void construct_(const int32_t* refs) {
    Cell spec = *arg(0);
    const Cell* proto = ref(refs, 0) ? arg(refs[0]) : nullptr;
    result(object::construct(&spec, proto, ref(refs, 1)));
}

void extend_(const int32_t* refs) {
    Cell* target = arg(0);
    if (cell::type(target) != TYPE_MAP) fire(ERR_INTERNAL, "not-done");
    Cell spec = *arg(1);
    collector::Root keep(&spec);
    // A map gives its live pairs, never the dead ones its block still holds.
    if (cell::type(&spec) == TYPE_MAP) spec = *actions::reflect(&spec, symbol::make("body"));
    map::extend(target, &spec, ref(refs, 0));
    stack::keep();
}

void new_line_(const int32_t* refs) {
    Cell pos = *arg(0);
    bool value = logic::get(arg(1));
    bool all = ref(refs, 0), skip = ref(refs, 1);
    int32_t n = block::rs_length_q(&pos);
    if (n > 0) stamp_changed(series::buffer_of(&pos));
    if (!all && !skip) {
        if (n > 0) {
            Cell* c = block::rs_head(&pos);
            if (value) c->header |= FLAG_NEW_LINE; else cell::clear_new_line(c);
        }
        result(&pos);
        return;
    }
    int32_t step = 1;
    if (skip) {
        Cell size = *arg(refs[1]);
        step = cell::get_int(&size);
        if (step <= 0) fire(ERR_SCRIPT, "out-of-range", &size);
    }
    Cell* head = block::rs_head(&pos);
    for (int32_t i = 0; i < n; ++i) {
        bool on = (i % step == 0) ? value : !value;
        if (on) head[i].header |= FLAG_NEW_LINE; else cell::clear_new_line(head + i);
    }
    result(&pos);
}

void new_line_q(const int32_t*) {
    Cell pos = *arg(0);
    result_logic(block::rs_length_q(&pos) > 0 && cell::new_line(block::rs_head(&pos)));
}

}  // namespace zel::natives
