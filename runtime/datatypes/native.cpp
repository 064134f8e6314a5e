// native!, action! and op!: making, reflection, form, mold and compare.
#include "runtime/datatypes/native.h"
#include "runtime/memory/mark.h"
#include <string>
#include "runtime/actions.h"
#include "runtime/actions_stack.h"
#include "runtime/datatypes/row.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/function.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/memory/collector.h"
#include "runtime/errors.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/natives/natives.h"
#include "runtime/evaluator/arith.h"
#include "runtime/memory/memory.h"
#include "runtime/stack.h"
#include "runtime/words.h"

namespace zel::native {

namespace {

inline bool same(uint32_t a, uint32_t b) { return symbol::resolve(a) == symbol::resolve(b); }

// Appends the whole text however small part is, and returns what remains of part, which may fall
// below zero: "?op?" with part 10 returns 6, "?native?" with part 3 returns -5.
int32_t literal(Cell* buffer, const char* text, int32_t part) {
    string::concatenate_literal(buffer, text);
    return part - static_cast<int32_t>(std::char_traits<char>::length(text));
}

bool has_entry(uint32_t type, int32_t slot) {
    if (type == TYPE_NATIVE) return slot >= 1 && slot <= natives::TABLE_SIZE && natives::entry(slot);
    // The generic compare's slot holds no stack entry: a call through it
    // would hand the comparison the wrong arguments.
    if (slot == ACT_COMPARE) return false;
    return slot >= 1 && slot <= ACTION_SLOTS && actions::stack_entry(static_cast<uint32_t>(slot));
}

}  // namespace

// Builds the context from the spec, then the more block holding a copy of the context cell, then
// the value that points at both. It takes slot and spec as given; make tests them beforehand.
Cell* make_value(Cell* out, const Cell* spec, int32_t slot, uint32_t type) {
    Cell s = *spec;
    // The allocations below may run the collector, so the spec copy is rooted here and the more
    // block as soon as it exists.
    collector::Root keep(&s);
    Cell more;
    set_series(&more, TYPE_BLOCK, series::alloc_cells(2));
    collector::Root keep_more(&more);
    Node ctx = context::make_from_words(&s, true, false, context::KIND_FUNCTION);
    Cell* m = series::alloc_tail_cell(series::node(&more));
    *m = *context::context_cell(ctx);
    m->w3 = ctx;
    set_none(series::alloc_tail_cell(series::node(&more)));
    cell::set(out, type, static_cast<uint32_t>(slot), series::node(&s), series::node(&more));
    *context::owner_cell(ctx) = *out;
    // Comes last because it works from the finished value: it gets only out, whose spec and more
    // nodes are set above.
    interpreter::build_arg_list(out);
    return out;
}

namespace {
// The refinements of a spec, /local and what follows it aside.
int refinement_count(const Cell* spec) {
    int n = 0;
    // From the series' head, whatever the spec value's position: the
    // argument list is built from there.
    SeriesBuffer* b = series::buffer_of(spec);
    // In [a /only /part n /local x] the loop counts /only and /part, then stops at /local, giving
    // 2.
    for (const Cell* p = b->head_cell(); p < b->tail_cell(); ++p) {
        if (cell::type(p) != TYPE_REFINEMENT) continue;
        if (same(word::symbol(p), word::symbol(&words::_local_ref))) break;
        ++n;
    }
    return n;
}
}  // namespace

Node spec_context(const Cell* value) { return series::buffer_of(value->w3)->head_cell()->w3; }

// Takes a block of exactly two values, shaped like [[a b] 5]: the spec and the slot. Shape, slot
// and refinement count are tested before anything is pushed; the argument check needs the built
// value, so it follows make_value.
Cell* make(Cell*, Cell* spec, uint32_t type) {
    Cell arg = *spec;
    Cell dt;
    set_datatype(&dt, type);
    if (cell::type(&arg) != TYPE_BLOCK || block::rs_length_q(&arg) != 2) fire(ERR_SCRIPT, "bad-make-arg", &dt, &arg);
    Cell* h = block::rs_head(&arg);
    if (cell::type(h) != TYPE_BLOCK || cell::type(h + 1) != TYPE_INTEGER) fire(ERR_SCRIPT, "bad-make-arg", &dt, &arg);
    int32_t slot = cell::get_int(h + 1);
    // A slot without an entry would be called through nothing.
    if (!has_entry(type, slot)) fire(ERR_SCRIPT, "bad-make-arg", &dt, &arg);
    Cell s = h[0];
    // Nor may a spec name more refinements than a call can hand over.
    if (refinement_count(&s) > natives::MAX_REFINEMENTS) fire(ERR_SCRIPT, "bad-make-arg", &dt, &arg);
    Cell* out = stack::push_new();
    // make_value allocates before it fills out, so the pushed cell gets a definite value first.
    set_unset(out);
    make_value(out, &s, slot, type);
    // Nor may it name fewer arguments than the entry reads.
    if (!interpreter::note_native_spec(out)) fire(ERR_SCRIPT, "bad-make-arg", &dt, &arg);
    return out;
}

Cell* reflect(Cell* value, uint32_t field) {
    Cell* result = stack::arguments;
    if (same(field, words::spec)) {
        set_series(result, TYPE_BLOCK, value->w2);
        return result;
    }
    if (same(field, words::body)) {
        // An op! made from a function or routine has its body in the first cell of the more block;
        // for a native or action the slot number in w1 is given as the body.
        uint32_t src = cell::type(value) == TYPE_OP ? (value->header >> 16) & 0xFF : cell::type(value);
        if (src == TYPE_FUNCTION || src == TYPE_ROUTINE) {
            *result = series::buffer_of(value->w3)->head_cell()[0];
        } else {
            set_integer(result, static_cast<int32_t>(value->w1));
        }
        return result;
    }
    fire(ERR_INTERNAL, "not-done");
}

int32_t form(Cell* value, Cell* buffer, Cell*, int32_t part) {
    switch (cell::type(value)) {
        case TYPE_ACTION: return literal(buffer, "?action?", part);
        case TYPE_OP: return literal(buffer, "?op?", part);
        default: return literal(buffer, "?native?", part);
    }
}

// Threads part through each append, so a step starts from what the last one left: with part 100,
// "make native! " leaves 87 and "[" leaves 86 for the spec.
int32_t mold(Cell* value, Cell* buffer, bool, bool all, bool flat, Cell* arg, int32_t part, int32_t indent) {
    Cell spec;
    set_series(&spec, TYPE_BLOCK, value->w2);
    uint32_t t = cell::type(value);
    if (t == TYPE_OP) {
        part = literal(buffer, "make op! ", part);
        uint32_t src = (value->header >> 16) & 0xFF;
        if (src == TYPE_FUNCTION) return function::mold_with_prefix("func ", value, buffer, all, flat, arg, part, indent);
    } else {
        part = literal(buffer, t == TYPE_ACTION ? "make action! " : "make native! ", part);
    }
    part = literal(buffer, "[", part);
    part = actions::mold(&spec, buffer, false, all, flat, arg, part, indent);
    return literal(buffer, "]", part);
}

// The type test comes before the op, so a native! does not equal an op! made from it, even with
// the same slot.
int32_t compare_identity(const Cell* value1, const Cell* value2, int32_t op, uint32_t a, uint32_t b) {
    if (cell::type(value1) != cell::type(value2)) return NOT_COMPARABLE;
    switch (op) {
        case COMP_EQUAL: case COMP_NOT_EQUAL: case COMP_STRICT_EQUAL: case COMP_SORT: case COMP_CASE_SORT:
        case COMP_SAME: case COMP_FIND: {
            int32_t x = static_cast<int32_t>(a), y = static_cast<int32_t>(b);
            // Compared rather than subtracted, since a difference could overflow 32 bits. The
            // words are ordered as signed numbers, so 0x80000000 sorts before 1.
            return x == y ? 0 : (x < y ? -1 : 1);
        }
        default: return NOT_COMPARABLE;
    }
}

// For natives and actions w1 is the slot, so two values of one type made on the same slot are
// equal even when their specs differ.
int32_t compare(Cell* value1, Cell* value2, int32_t op) {
    return compare_identity(value1, value2, op, value1->w1, value2->w1);
}

void mark(const Cell* value) {
    gc::mark_block(value->w2);
    gc::mark_block(value->w3);
}

void init() {
    datatypes::empty_row()
        .set<ACT_MAKE>(make).set<ACT_REFLECT>(reflect).set<ACT_FORM>(form).set<ACT_MOLD>(mold)
        .set<ACT_COMPARE>(compare)
        .register_as(TYPE_NATIVE, 0, "native!", {mark, datatype::NOTHING_TO_FREE});
}

}  // namespace zel::native

namespace zel::action {
void init() {
    datatypes::empty_row()
        .set<ACT_MAKE>(native::make).inherit(ACT_REFLECT).set<ACT_FORM>(native::form).set<ACT_MOLD>(native::mold)
        .set<ACT_COMPARE>(native::compare)
        .register_as(TYPE_ACTION, TYPE_NATIVE, "action!", {native::mark, datatype::NOTHING_TO_FREE});
}
}  // namespace zel::action

namespace zel::op {

// Counts arguments from the spec's head; type blocks and doc strings fall to the default case. [a
// [integer!] b /local c] passes with 2 at /local, [a b /only] fails at the refinement, [a] fails
// with 1 at the end.
bool valid_spec(Node spec) {
    SeriesBuffer* b = series::buffer_of(spec);
    int args = 0;
    bool word_seen = false;
    for (Cell* p = b->head_cell(); p < b->tail_cell(); ++p) {
        switch (cell::type(p)) {
            case TYPE_WORD:
                ++args;
                word_seen = true;
                break;
            case TYPE_LIT_WORD:
            case TYPE_GET_WORD:
                // A lit-word or get-word may not come first: ['a b] fails here, while [a 'b]
                // counts 2 and passes.
                if (!word_seen) return false;
                ++args;
                break;
            case TYPE_REFINEMENT: {
                uint32_t s = symbol::resolve(word::symbol(p));
                if (s == symbol::resolve(word::symbol(&words::_local_ref)) ||
                    s == symbol::resolve(word::symbol(&words::_extern_ref)))
                    return args == 2;
                return false;
            }
            case TYPE_SET_WORD: return args == 2;
            default: break;
        }
    }
    return args == 2;
}

Cell* make(Cell*, Cell* spec, uint32_t) {
    // Copied first because the result goes into stack::arguments, which may be the cell that spec
    // points at.
    Cell src = *spec;
    uint32_t t = cell::type(&src);
    if (t != TYPE_ACTION && t != TYPE_NATIVE && t != TYPE_FUNCTION && t != TYPE_ROUTINE) {
        Cell dt;
        set_datatype(&dt, t);
        fire(ERR_SCRIPT, "invalid-type", &dt);
    }
    if (!valid_spec(function::spec(&src))) fire(ERR_SCRIPT, "bad-op-spec");
    // The source's own cell is kept in the fourth cell of its more block, saved while src still
    // has its original type in the header.
    if (t == TYPE_FUNCTION || t == TYPE_ROUTINE) series::buffer_of(function::more(&src))->head_cell()[3] = src;
    uint32_t codes = arith::op_codes(&src);
    Cell* result = stack::arguments;
    *result = src;
    // Only the header changes; the payload words stay the source's. For a native! the type bits
    // are 21 << 16 | 23, or 0x150017, and reflect, mold and mark shift right by 16 to get 21 back.
    // Of the source's own flags just FLAG_FOREIGN_SPEC is carried over.
    result->header = TYPE_OP | t << 16 | codes | (src.header & native::FLAG_FOREIGN_SPEC);
    return result;
}

namespace {
// An op! holds its source's words: a function's or a native's.
void mark(const Cell* value) {
    uint32_t source = (value->header >> 16) & 0xFF;
    if (source == TYPE_FUNCTION || source == TYPE_ROUTINE) function::mark(value);
    else native::mark(value);
}
}  // namespace

void init() {
    datatypes::empty_row()
        .set<ACT_MAKE>(make).inherit(ACT_REFLECT).set<ACT_FORM>(native::form).set<ACT_MOLD>(native::mold)
        .set<ACT_COMPARE>(native::compare)
        .register_as(TYPE_OP, TYPE_NATIVE, "op!", {mark, datatype::NOTHING_TO_FREE});
}

}  // namespace zel::op
