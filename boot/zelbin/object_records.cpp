// The records of object!, error! and the context, and the binding of the
// words that belong to an object, both layouts.
//
// An object is written once: its record holds its class, then its context
// (an options byte, the words, the values); met again, it is a reference to
// that first record. Its values stand at their indexes on the reference
// paths, so that a series or an object inside it can be referenced too. A
// word bound to an object written earlier carries the object's path and its
// index, so that a method's body finds its object's fields after a round
// trip; one bound to an object written after it makes the encoder walk
// twice, the second time knowing every object's path, and the decoder binds
// it once the records end. Words bound to any other context are written as
// global words (a function's body is bound again when the function is made
// again).
#include "boot/zelbin/decoder.h"
#include "boot/zelbin/encoder.h"
#include "runtime/datatypes/error.h"
#include "runtime/datatypes/object.h"
#include "runtime/words.h"

namespace zel::zelbin {

namespace {

// The fields of an error after its code.
constexpr uint32_t ERROR_FIELDS = error::FIELD_COUNT;

uint32_t options_of(Node ctx) {
    const Cell* cc = context::context_cell(ctx);
    uint32_t options = context::kind_of(cc);
    if (cc->header & context::FLAG_SELF) options |= CONTEXT_SELF;
    options |= context::stack_held(cc) ? CONTEXT_STACK_VALUES : CONTEXT_VALUES;
    return options;
}

}  // namespace

// ---- encoding ----

void Encoder::word(const Cell* v) {
    uint32_t type = cell::type(v);
    Node ctx = type == TYPE_ISSUE ? 0 : word::context(v);
    const std::vector<uint32_t>* holder = nullptr;
    if (ctx && ctx != context::global) {
        holder = shared.find(ctx);
        if (!holder && later) holder = later->find(ctx);
        if (!holder && context::kind_of(context::context_cell(ctx)) == context::KIND_OBJECT) forward = true;
    }
    compact ? lead(type, holder != nullptr) : std_header(v, holder ? STD_BOUND : 0);
    symbol(word::symbol(v));
    if (!holder) return;
    path_out(*holder);
    int32_t index = static_cast<int32_t>(word::index(v));
    compact ? out.zigzag(index) : out.u32(static_cast<uint32_t>(index));
}

void Encoder::object(const Cell* v, bool addressable) {
    uint32_t type = cell::type(v);
    if (!v->w1) cannot_encode(v);  // an error of the bare runtime has no fields
    Node ctx = object::context(v);
    if (context::stack_held(context::context_cell(ctx))) cannot_encode(v);
    if (type == TYPE_ERROR && context::word_count(ctx) != ERROR_FIELDS) cannot_encode(v);
    const std::vector<uint32_t>* earlier = addressable ? shared.seen(ctx) : nullptr;
    if (earlier) {
        if (compact) {
            out.u8(PREFIX_REFERENCE);
            lead(type, false);
        } else {
            std_header(v, STD_SHARED);
        }
        return reference(*earlier);
    }
    if (++depth > MAX_DEPTH) fire(ERR_INTERNAL, "stack-overflow");
    type == TYPE_ERROR ? error_body(v, addressable) : object_body(v, addressable);
    --depth;
}

// Compact: class id, the two handler indexes when it has handlers, then the
// context record. Standard: class id, then the context's options, count,
// words and values.
void Encoder::object_body(const Cell* v, bool addressable) {
    Node ctx = object::context(v);
    Node events = object::events(v);
    int32_t cls = static_cast<int32_t>(object::class_id(v));
    uint32_t n = context::word_count(ctx);
    if (compact) {
        lead(TYPE_OBJECT, events != 0);
        out.zigzag(cls);
        if (events) {
            const Cell* at = series::buffer_of(events)->head_cell();
            out.zigzag(cell::get_int(at));
            out.zigzag(cell::get_int(at + 1));
        }
        lead(TYPE_CONTEXT, false);
        out.u8(static_cast<uint8_t>(options_of(ctx)));
        out.varint(n);
    } else {
        std_header(v, 0);
        out.u32(static_cast<uint32_t>(cls));
        out.u32(options_of(ctx));
        out.u32(n);
    }
    for (uint32_t i = 0; i < n; ++i) symbol(word::symbol(context::word_entries(ctx) + i));
    values(ctx, 0, addressable);
}

// The code, then the other fields in their order (the words are fixed).
void Encoder::error_body(const Cell* v, bool addressable) {
    Node ctx = object::context(v);
    const Cell* code = context::local(ctx, error::FIELD_CODE);
    if (cell::type(code) != TYPE_INTEGER || cell::get_int(code) < 0) cannot_encode(v);
    if (compact) {
        lead(TYPE_ERROR, false);
        out.varint(static_cast<uint32_t>(cell::get_int(code)));
    } else {
        std_header(v, 0);
        out.u32(static_cast<uint32_t>(cell::get_int(code)));
    }
    values(ctx, error::FIELD_CODE + 1, addressable);
}

void Encoder::values(Node ctx, uint32_t from, bool addressable) {
    // The global context may have words whose value cell is not made yet:
    // they are written unset.
    const SeriesBuffer* buf = series::buffer_of(context::values_of(context::context_cell(ctx)));
    uint32_t count = (buf->tail - buf->head) / sizeof(Cell);
    uint32_t n = context::word_count(ctx);
    Cell nothing;
    set_unset(&nothing);
    shared.path.push_back(0);
    for (uint32_t i = from; i < n; ++i) {
        shared.path.back() = i;
        const Cell* item = i < count ? reinterpret_cast<const Cell*>(buf->data() + buf->head) + i : &nothing;
        value(item, addressable);
    }
    shared.path.pop_back();
}

// ---- decoding ----

uint32_t Decoder::object(Node parent, uint32_t type, bool flag, bool shared, size_t at) {
    if (shared) return append(parent, referenced(type, at));
    enter(at);
    uint32_t slot;
    if (type == TYPE_ERROR) {
        slot = error_record(parent, at);
    } else {
        int32_t cls = compact ? r.zigzag() : static_cast<int32_t>(r.u32());
        int32_t handlers[2] = {-1, -1};
        if (compact && flag) handlers[0] = r.zigzag(), handlers[1] = r.zigzag();
        if (compact && (r.u8() & 0x3F) != TYPE_CONTEXT) data_error(at);
        slot = context_record(parent, class_for(cls), handlers, at);
    }
    --depth;
    return slot;
}

uint32_t Decoder::class_for(int32_t stored) {
    auto [it, fresh] = classes.emplace(stored, 0);
    if (fresh) it->second = object::new_class_id();
    return it->second;
}

uint32_t Decoder::context_record(Node parent, uint32_t cls, const int32_t* handlers, size_t at) {
    uint32_t options = compact ? r.u8() : r.u32();
    if ((options & CONTEXT_KIND_MASK) == CONTEXT_KIND_MASK || options > 31) data_error(at);
    bool with_values = (options & CONTEXT_VALUES) && !(options & CONTEXT_STACK_VALUES);
    uint32_t n = r.count(compact ? 1 : 4, compact);
    // Whatever kind it was written from, it comes back as an object's.
    Node ctx = context::make(n, false, (options & CONTEXT_SELF) != 0, nullptr, context::KIND_OBJECT);
    for (uint32_t i = 0; i < n; ++i) {
        Cell w;
        cell::set(&w, TYPE_WORD, 0, symbol_ref(at), 0);
        if (context::find_word(ctx, word::symbol(&w), true) >= 0) data_error(at);
        context::add_word(ctx, &w);
    }
    for (int k = 0; handlers && k < 2; ++k)
        if (handlers[k] < -1 || handlers[k] >= static_cast<int32_t>(n)) data_error(at);
    Cell obj;
    cell::set(&obj, TYPE_OBJECT, ctx, cls, 0);
    *context::owner_cell(ctx) = obj;
    uint32_t slot = append(parent, obj);
    Node values = context::values_of(context::context_cell(ctx));
    if (with_values) {
        truncate(values, 0);
        cells_into(values, n, at);
        if (cells_of(values) != n) data_error(at);
    } else {
        for (uint32_t i = 0; i < n; ++i) set_none(cell_at(values, i));
    }
    // The handlers are found again by their words, as when it was made.
    obj = *cell_at(parent, slot);
    object::finish(&obj);
    *cell_at(parent, slot) = obj;
    return slot;
}

uint32_t Decoder::error_record(Node parent, size_t at) {
    uint32_t code = compact ? r.varint() : r.u32();
    if (code > INT32_MAX) data_error(at);
    Cell err;
    error::make_empty(&err);
    Node ctx = object::context(&err);
    set_integer(context::local(ctx, error::FIELD_CODE), static_cast<int32_t>(code));
    uint32_t slot = append(parent, err);
    Node values = context::values_of(context::context_cell(ctx));
    truncate(values, error::FIELD_CODE + 1);
    cells_into(values, ERROR_FIELDS - 1, at);
    if (cells_of(values) != ERROR_FIELDS) data_error(at);
    return slot;
}

uint32_t Decoder::bound_word(Node parent, uint32_t type, uint32_t sym, size_t at) {
    std::vector<uint32_t> path = read_path(at);
    int32_t index = compact ? r.zigzag() : static_cast<int32_t>(r.u32());
    Cell root, holder, w;
    set_series(&root, TYPE_BLOCK, target);
    if (!find_cell(&root, base, path, &holder)) {
        word::make_at(sym, &w);
        cell::set_type(&w, type);
        word::set_context(&w, free);
        uint32_t slot = append(parent, w);
        later.push_back({parent, slot, std::move(path), index, word::symbol(&w), type, at});
        return slot;
    }
    Node ctx = binding(holder, sym, &index, at);
    return append(parent, *cell::set(&w, type, ctx, sym, static_cast<uint32_t>(index)));
}

Node Decoder::binding(const Cell& holder, uint32_t sym, int32_t* index, size_t at) {
    uint32_t t = cell::type(&holder);
    Node ctx;
    if ((t == TYPE_OBJECT || t == TYPE_ERROR) && holder.w1) ctx = object::context(&holder);
    else if (t == TYPE_FUNCTION) ctx = function::context(&holder);
    else data_error(at);
    if (*index == -1) *index = context::find_word(ctx, sym, true);
    bool self = *index == -1 && sym == words::self && (context::context_cell(ctx)->header & context::FLAG_SELF);
    if (!self && (*index < 0 || static_cast<uint32_t>(*index) >= context::word_count(ctx))) data_error(at);
    return ctx;
}

void Decoder::bind_later() {
    Cell root;
    set_series(&root, TYPE_BLOCK, target);
    for (Later& l : later) {
        Cell holder = resolve_cell(&root, base, l.path, l.at);
        int32_t index = l.index;
        Node ctx = binding(holder, l.symbol, &index, l.at);
        // A word taken out again (a definition's value) is left alone.
        if (l.slot >= cells_of(l.node)) continue;
        Cell* w = cell_at(l.node, l.slot);
        if (cell::type(w) != l.type || word::symbol(w) != l.symbol || word::context(w) != free) continue;
        word::set_context(w, ctx);
        word::set_index(w, static_cast<uint32_t>(index));
    }
}

}  // namespace zel::zelbin
