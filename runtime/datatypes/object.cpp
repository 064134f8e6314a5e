// object!: making objects from a spec block or a prototype, copying them,
// their handlers (`on-change*`), reflection, select and put, and the row.
// Paths through objects are in object_path.cpp, form, mold and compare in
// object_mold.cpp.
#include "runtime/datatypes/object.h"
#include <algorithm>
#include "runtime/actions.h"
#include "runtime/cells.h"
#include "runtime/datatype.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/function.h"
#include "runtime/datatypes/row.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/memory/collector.h"
#include "runtime/memory/cycles.h"
#include "runtime/memory/mark.h"
#include "runtime/memory/ownership.h"
#include "runtime/ownership_table.h"
#include "runtime/stack.h"
#include "runtime/words.h"

namespace zel::object {

namespace {

uint32_t class_counter = 0;

// The object cell as its context's owner cell keeps it.
void refresh_owner(const Cell* obj) { *context::owner_cell(context(obj)) = *obj; }

// The position of a handler word in the object, or -1.
int32_t handler_index(const Cell* obj, const Cell* word) {
    return context::find_word(context(obj), word::symbol(word), true);
}

bool is_handler_word(uint32_t symbol) {
    uint32_t s = symbol::resolve(symbol);
    return s == symbol::resolve(word::symbol(&words::_on_change_s)) ||
           s == symbol::resolve(word::symbol(&words::_on_deep_change_s));
}

// A copy of a function whose body is bound to the object's context, so that
// a copied object's functions work on the copy's fields.
void rebind_function(Cell* fn, Node ctx) {
    Node more = function::more(fn);
    Cell body = series::buffer_of(more)->head_cell()[0];
    if (cell::type(&body) != TYPE_BLOCK) fire(ERR_SCRIPT, "bad-func-def", fn);
    collector::RootedCell source(*fn);
    collector::RootedCell copy(*block::clone(&body, true, true));
    stack::pop(1);
    context::bind(copy.get(), ctx, true);
    function::push_copy(source.get(), copy.get());
    *fn = *stack::top_cell();
    stack::pop(1);
}

// Copies the series values of an object anew (those of `types` when given,
// all of them else) and rebinds its functions to it.
void copy_values(Cell* obj, bool deep, const Cell* types) {
    Node ctx = context(obj);
    uint32_t n = size(obj);
    for (uint32_t i = 0; i < n; ++i) {
        Cell v = *value_at(obj, i);
        uint32_t t = cell::type(&v);
        if (t == TYPE_FUNCTION) {
            collector::RootedCell fn(v);
            rebind_function(fn.get(), ctx);
            *value_at(obj, i) = *fn.get();
        } else if (deep && any_series(t) && (!types || typeset::contains(types, t))) {
            collector::RootedCell src(v);
            collector::RootedCell out;
            Cell* made = actions::copy(src.get(), out.get(), nullptr, true, nullptr);
            Cell copy = *made;
            if (any_block(t)) context::bind(&copy, ctx, true);
            *value_at(obj, i) = copy;
        }
    }
}

}  // namespace

uint32_t new_class_id() { return ++class_counter; }

Cell* make_at(Cell* target, uint32_t slots) {
    Node ctx = context::make(slots, false, true, nullptr, context::KIND_OBJECT);
    // (An object the boot library makes is marked as its functions are.)
    if (function::making_boot) context::context_cell(ctx)->header |= context::FLAG_BOOT;
    cell::set(target, TYPE_OBJECT, ctx, 0, 0);
    refresh_owner(target);
    return target;
}

uint32_t size(const Cell* obj) { return context::word_count(context(obj)); }
Cell* value_at(const Cell* obj, uint32_t i) { return context::local(context(obj), i); }

Cell* field(const Cell* obj, uint32_t symbol) {
    int32_t i = context::find_word(context(obj), symbol, true);
    return i < 0 ? nullptr : value_at(obj, static_cast<uint32_t>(i));
}

void copy_into(const Cell* obj_in, Cell* target, bool deep, const Cell* types) {
    Cell obj = *obj_in;
    Node src = context(&obj);
    if (cycles::find(src)) {
        cycles::reset();
        fire(ERR_INTERNAL, "no-cycle");
    }
    cycles::Guard guard(src);
    Cell cc = *context::context_cell(src);
    Node ctx = context::make(context::word_count(src), false, true, &cc, context::KIND_OBJECT);
    if (function::making_boot) context::context_cell(ctx)->header |= context::FLAG_BOOT;
    else context::context_cell(ctx)->header &= ~context::FLAG_BOOT;
    cell::set(target, TYPE_OBJECT, ctx, class_id(&obj), 0);
    // (make gave as many unset values as words, in one block as the
    // source's are: nothing allocates while they are copied.)
    if (uint32_t n = size(&obj)) {
        const Cell* from = value_at(&obj, 0);
        std::copy(from, from + n, value_at(target, 0));
    }
    refresh_owner(target);
    copy_values(target, deep, types);
    finish(target);
}

void finish(Cell* obj) {
    int32_t change = handler_index(obj, &words::_on_change_s);
    int32_t deep = handler_index(obj, &words::_on_deep_change_s);
    const Cell* names[2] = {&words::_on_change_s, &words::_on_deep_change_s};
    int32_t at[2] = {change, deep};
    for (int k = 0; k < 2; ++k) {
        if (at[k] < 0) continue;
        Cell v = *value_at(obj, static_cast<uint32_t>(at[k]));
        if (cell::type(&v) != TYPE_FUNCTION && cell::type(&v) != TYPE_ROUTINE) {
            Cell dt;
            set_datatype(&dt, cell::type(&v));
            fire(ERR_SCRIPT, "bad-field-set", names[k], &dt);
        }
    }
    if (change < 0 && deep < 0) {
        obj->w3 = 0;
    } else {
        Cell events;
        block::make_at(&events, 2);
        Cell pos;
        block::append_copy(&events, set_integer(&pos, change));
        block::append_copy(&events, set_integer(&pos, deep));
        obj->w3 = series::node(&events);
    }
    if (deep >= 0) obj->header |= FLAG_OWNER;
    refresh_owner(obj);
    // An object with on-deep-change* owns the series of its fields.
    if (deep >= 0) {
        collector::RootedCell owner(*obj);
        Cell none;
        set_none(&none);
        ownership::bind(owner.get(), owner.get(), &none);
    }
}

void fire_on_deep_change(Cell* owner, Cell* word, Cell* target, Cell* action, Cell* new_value, int32_t index,
                         int32_t part) {
    Cell obj = *owner;
    if (!events(&obj)) fire(ERR_SCRIPT, "invalid-obj-evt", &obj);
    int32_t at = cell::get_int(series::buffer_of(events(&obj))->head_cell() + 1);
    if (at < 0) return;
    Cell handler = *value_at(&obj, static_cast<uint32_t>(at));
    // (A handler replaced by another value is not called.)
    if (cell::type(&handler) != TYPE_FUNCTION) return;
    Cell args[7] = {obj, *word, *target, *action, *new_value};
    set_integer(&args[5], index);
    set_integer(&args[6], part);
    collector::RootedCell keep[7] = {collector::RootedCell(args[0]), collector::RootedCell(args[1]),
                                     collector::RootedCell(args[2]), collector::RootedCell(args[3]),
                                     collector::RootedCell(args[4]), collector::RootedCell(args[5]),
                                     collector::RootedCell(args[6])};
    Cell call[7];
    for (int i = 0; i < 7; ++i) call[i] = *keep[i].get();
    Cell* saved = stack::top;
    interpreter::call_with(&handler, call, 7, word::symbol(&words::_on_deep_change_s), 0);
    stack::top = saved;
}

void fire_on_change(Cell* obj_in, Cell* word, Cell* old_value, Cell* new_value) {
    Cell obj = *obj_in;
    if (!events(&obj) || is_handler_word(word::symbol(word))) return;
    int32_t at = cell::get_int(series::buffer_of(events(&obj))->head_cell());
    if (at < 0) return;
    Cell handler = *value_at(&obj, static_cast<uint32_t>(at));
    if (cell::type(&handler) != TYPE_FUNCTION) fire(ERR_SCRIPT, "invalid-obj-evt", &handler);
    Cell args[3] = {*word, *old_value, *new_value};
    // The word is handed over bound to the object, whatever bound it.
    cell::set_type(&args[0], TYPE_WORD);
    if (word::context(&args[0]) != context(&obj)) context::bind_word(context(&obj), &args[0]);
    collector::RootedCell keep_obj(obj);
    collector::RootedCell keep_word(args[0]);
    collector::RootedCell keep_old(args[1]);
    collector::RootedCell keep_new(args[2]);
    Cell* saved = stack::top;
    interpreter::call_with(&handler, args, 3, word::symbol(&words::_on_change_s), 0);
    stack::top = saved;
}

void set_many(Cell* obj_in, Cell* value_in, bool any, bool only, bool some) {
    collector::RootedCell obj(*obj_in);
    collector::RootedCell value(*value_in);
    Node ctx = context(obj.get());
    uint32_t vt = cell::type(value.get());
    bool from_block = vt == TYPE_BLOCK && !only;
    bool from_object = vt == TYPE_OBJECT && !only;
    // The value for word i; false when the word is left alone.
    auto item_at = [&](uint32_t i, Cell* item) {
        if (from_block) {
            Cell* head = block::rs_head(value.get());
            int32_t count = block::rs_length_q(value.get());
            if (static_cast<int32_t>(i) < count) *item = head[i]; else set_none(item);
            return true;
        }
        if (from_object) {
            Cell* f = field(value.get(), word::symbol(&context::word_entries(ctx)[i]));
            if (!f) return false;
            *item = *f;
            return true;
        }
        *item = *value.get();
        return true;
    };
    auto word_at = [&](uint32_t i) {
        Cell w = context::word_entries(ctx)[i];
        w.header = TYPE_WORD;
        word::set_context(&w, ctx);
        word::set_index(&w, i);
        return w;
    };
    // One value for every field of an object whose change no handler is
    // told: each field takes it and its mark, in one pass.
    const Cell* owner = context::owner_cell(ctx);
    if (!from_block && !from_object && (cell::type(owner) != TYPE_OBJECT || !reports_changes(owner))) {
        Cell v = *value.get();
        uint32_t n = size(obj.get());
        if (n && !any && !some && !only && cell::type(&v) == TYPE_UNSET) {
            Cell w = word_at(0);
            fire(ERR_SCRIPT, "need-value", &w);
        }
        if (!n || (some && cell::type(&v) == TYPE_NONE)) return;
        Cell* words = context::word_entries(ctx);
        Cell* values = value_at(obj.get(), 0);
        for (uint32_t i = 0; i < n; ++i) {
            words[i].header |= context::WORD_SET_MARK;
            values[i] = v;
        }
        return;
    }
    // Nothing is assigned when one of the values is unset.
    if (!any && !some && !only) {
        for (uint32_t i = 0; i < size(obj.get()); ++i) {
            Cell item;
            if (item_at(i, &item) && cell::type(&item) == TYPE_UNSET) {
                Cell w = word_at(i);
                fire(ERR_SCRIPT, "need-value", &w);
            }
        }
    }
    for (uint32_t i = 0; i < size(obj.get()); ++i) {
        collector::RootedCell item;
        if (!item_at(i, item.get())) continue;
        if (some && cell::type(item.get()) == TYPE_NONE) continue;
        Cell w = word_at(i);
        context::set_in(&w, item.get(), ctx, true);
    }
}

namespace {

// The object a make or construct fills: a copy of the prototype (whose
// series it then owns, not shares) or a fresh one, with no handler running
// until the spec has been taken in.
void start(const Cell* proto, Cell* obj) {
    if (proto) {
        copy_into(proto, obj, true, nullptr);
    } else {
        make_at(obj, 4);
    }
    obj->w3 = 0;
    refresh_owner(obj);
}

// The marks of the fields the spec set are not changes.
void clear_set_marks(const Cell* obj) {
    Node ctx = context(obj);
    uint32_t n = size(obj);
    for (uint32_t i = 0; i < n; ++i) context::word_entries(ctx)[i].header &= ~context::WORD_SET_MARK;
}

}  // namespace

Cell* make(Cell* proto_in, Cell* spec_in, uint32_t) {
    collector::RootedCell proto(*proto_in);
    collector::RootedCell spec(*spec_in);
    uint32_t st = cell::type(spec.get());
    if (st != TYPE_BLOCK && st != TYPE_OBJECT) fire(ERR_SYNTAX, "malconstruct", spec.get());
    bool from_object = cell::type(proto.get()) == TYPE_OBJECT;
    collector::RootedCell obj;
    start(from_object ? proto.get() : nullptr, obj.get());
    Node ctx = context(obj.get());
    uint32_t before = size(obj.get());
    if (st == TYPE_OBJECT) {
        Cell src = *spec.get();
        for (uint32_t i = 0; i < size(&src); ++i) {
            Cell w = context::word_entries(context(&src))[i];
            cell::set_type(&w, TYPE_WORD);
            Cell v = *value_at(&src, i);
            context::put_value(ctx, &w, &v);
        }
        copy_values(obj.get(), true, nullptr);
    } else {
        context::collect_set_words(ctx, spec.get());
        context::bind(spec.get(), ctx, true);
        Cell* saved = stack::top;
        interpreter::eval_block(spec.get(), false);
        interpreter::throw_pending();
        stack::top = saved;
        clear_set_marks(obj.get());
    }
    if (!from_object || size(obj.get()) > before) obj.get()->w2 = new_class_id();
    finish(obj.get());
    return stack::push(obj.get());
}

// Without evaluation: each set-word of the spec takes the first value after
// it that is not a set-word (none at the end), so a chain of set-words
// shares one value. Unless `only`, the words true, yes and on become true,
// false, no and off false, and none none; other words stay words.
Cell* construct(Cell* spec_in, const Cell* proto_in, bool only) {
    collector::RootedCell spec(*spec_in);
    bool from_object = proto_in && cell::type(proto_in) == TYPE_OBJECT;
    collector::RootedCell proto;
    if (from_object) *proto.get() = *proto_in;
    collector::RootedCell obj;
    start(from_object ? proto.get() : nullptr, obj.get());
    Node ctx = context(obj.get());
    uint32_t before = size(obj.get());
    context::collect_set_words(ctx, spec.get());
    const uint32_t yes[] = {symbol::resolve(symbol::make("true")), symbol::resolve(symbol::make("yes")),
                            symbol::resolve(symbol::make("on"))};
    const uint32_t no[] = {symbol::resolve(symbol::make("false")), symbol::resolve(symbol::make("no")),
                           symbol::resolve(symbol::make("off"))};
    const uint32_t none_word = symbol::resolve(symbol::make("none"));
    for (uint32_t i = series::index(spec.get());; ++i) {
        // Re-read at each step: setting a field may allocate.
        SeriesBuffer* buf = series::buffer_of(spec.get());
        uint32_t n = buf->length();
        if (i >= n) break;
        Cell w = buf->head_cell()[i];
        if (cell::type(&w) != TYPE_SET_WORD) continue;
        Cell v;
        set_none(&v);
        for (uint32_t j = i + 1; j < n; ++j) {
            if (cell::type(buf->head_cell() + j) == TYPE_SET_WORD) continue;
            v = buf->head_cell()[j];
            break;
        }
        cell::clear_new_line(&v);
        if (!only && cell::type(&v) == TYPE_WORD) {
            uint32_t sym = symbol::resolve(word::symbol(&v));
            if (sym == yes[0] || sym == yes[1] || sym == yes[2]) set_logic(&v, true);
            else if (sym == no[0] || sym == no[1] || sym == no[2]) set_logic(&v, false);
            else if (sym == none_word) set_none(&v);
        }
        cell::set_type(&w, TYPE_WORD);
        context::put_value(ctx, &w, &v);
    }
    clear_set_marks(obj.get());
    if (!from_object || size(obj.get()) > before) obj.get()->w2 = new_class_id();
    finish(obj.get());
    return stack::push(obj.get());
}

Cell* copy(Cell* value, Cell*, Cell* part, bool deep, Cell* types) {
    if (part) {
        Cell w;
        word::load("part", &w);
        fire(ERR_SCRIPT, "invalid-refine-arg", &w, part);
    }
    collector::RootedCell out;
    copy_into(value, out.get(), deep, types);
    return stack::push(out.get());
}

Cell* reflect(Cell* value, uint32_t field_symbol) {
    collector::RootedCell obj(*value);
    uint32_t f = symbol::resolve(field_symbol);
    Node ctx = context(obj.get());
    collector::RootedCell out;
    uint32_t n = size(obj.get());
    if (f == symbol::resolve(words::words_) || f == symbol::resolve(words::values) ||
        f == symbol::resolve(words::body) || f == symbol::resolve(word::symbol(&words::_changed))) {
        bool words_only = f == symbol::resolve(words::words_);
        bool values_only = f == symbol::resolve(words::values);
        bool changed = f == symbol::resolve(word::symbol(&words::_changed));
        block::make_at(out.get(), static_cast<int32_t>(words_only || values_only ? n : 2 * n));
        for (uint32_t i = 0; i < n; ++i) {
            Cell w = context::word_entries(ctx)[i];
            if (changed && !(w.header & context::WORD_SET_MARK)) continue;
            w.header = TYPE_WORD;
            word::set_context(&w, ctx);
            word::set_index(&w, i);
            Cell v = *value_at(obj.get(), i);
            if (words_only || changed) {
                block::append_copy(out.get(), &w);
            } else if (values_only) {
                block::append_copy(out.get(), &v);
            } else {
                cell::set_type(&w, TYPE_SET_WORD);
                block::append_copy(out.get(), &w);
                // A word or path value reads back as itself, not as a lookup.
                if (cell::type(&v) == TYPE_WORD) cell::set_type(&v, TYPE_LIT_WORD);
                if (cell::type(&v) == TYPE_PATH) cell::set_type(&v, TYPE_LIT_PATH);
                block::append_copy(out.get(), &v);
            }
        }
    } else if (f == symbol::resolve(words::class_)) {
        set_integer(out.get(), static_cast<int32_t>(class_id(obj.get())));
    } else if (f == symbol::resolve(words::owner)) {
        // The context's own copy of the cell holds the mark too (see modify).
        uint32_t header = obj.get()->header | context::owner_cell(context(obj.get()))->header;
        set_logic(out.get(), (header & FLAG_OWNER) != 0);
    } else if (f == symbol::resolve(words::events_q)) {
        set_logic(out.get(), events(obj.get()) != 0);
    } else {
        fire(ERR_INTERNAL, "not-done");
    }
    return stack::push(out.get());
}

Cell* select(Cell* obj, Cell* key, Cell*, bool, bool, bool, bool, Cell*, Cell*, bool, bool) {
    uint32_t t = cell::type(key);
    if (t < TYPE_WORD || t > TYPE_GET_WORD) {
        Cell dt;
        set_datatype(&dt, t);
        fire(ERR_SCRIPT, "invalid-type", &dt);
    }
    Cell* v = field(obj, word::symbol(key));
    Cell out;
    if (v) out = *v; else set_none(&out);
    return stack::push(&out);
}

Cell* put(Cell* obj, Cell* key, Cell* value, bool case_) {
    if (cell::type(key) != TYPE_WORD) {
        Cell dt;
        set_datatype(&dt, cell::type(key));
        fire(ERR_SCRIPT, "invalid-key-type", &dt);
    }
    collector::RootedCell v(*value);
    Cell none;
    set_none(&none);
    eval_path(obj, key, v.get(), &none, &none, &none, 0, case_, false, true, false);
    return stack::push(v.get());
}

Cell* modify(Cell* target, Cell* field_word, Cell* value, bool) {
    uint32_t f = symbol::resolve(word::symbol(field_word));
    if (f == symbol::resolve(word::symbol(&words::_changed))) {
        if (cell::type(value) != TYPE_NONE) fire(ERR_SCRIPT, "invalid-arg", value);
        Node ctx = context(target);
        for (uint32_t i = 0; i < size(target); ++i) context::word_entries(ctx)[i].header &= ~context::WORD_SET_MARK;
    } else if (f == symbol::resolve(words::owner)) {
        // The object owns the series of its fields from now on, as one made
        // with on-deep-change* does; its own cell says so to reflect.
        collector::RootedCell keep(*value);
        collector::RootedCell owner(*target);
        owner.get()->header |= FLAG_OWNER;
        refresh_owner(owner.get());
        Cell none;
        set_none(&none);
        ownership::bind(owner.get(), owner.get(), &none);
        return stack::push(keep.get());
    } else if (f == symbol::resolve(words::owned)) {
        // The object's fields, with what they hold, are told to the owner
        // and field of the block's first two values; none ends it.
        if (cell::type(value) == TYPE_NONE) {
            ownership::unbind(target);
        } else if (cell::type(value) == TYPE_BLOCK && block::rs_length_q(value) >= 2) {
            collector::RootedCell keep(*value);
            Cell owner = block::rs_head(value)[0], word = block::rs_head(value)[1];
            ownership::bind(target, &owner, &word);
            return stack::push(keep.get());
        }
    }
    return stack::push(value);
}

void mark(const Cell* value) {
    gc::mark_context(value->w1);
    if (value->w3) gc::mark_block(value->w3);
}

namespace {
// A field set by a word or by set: the context module tells the owner.
void on_field_set(Cell* owner, Cell* word, Cell* old_value, Cell* slot) {
    Cell now = *slot;
    fire_on_change(owner, word, old_value, &now);
}
}  // namespace

void init() {
    context::set_change_handler(on_field_set);
    ownership_table::init();
    datatypes::empty_row()
        .set<ACT_MAKE>(make)
        .set<ACT_REFLECT>(reflect)
        .set<ACT_FORM>(form)
        .set<ACT_MOLD>(mold)
        .set<ACT_EVAL_PATH>(eval_path)
        .set<ACT_COMPARE>(compare)
        .set<ACT_COPY>(copy)
        .set<ACT_PUT>(put)
        .set<ACT_SELECT>(select)
        .set<ACT_MODIFY>(modify)
        .register_as(TYPE_OBJECT, 0, "object!", {mark, datatype::NOTHING_TO_FREE});
}

}  // namespace zel::object
