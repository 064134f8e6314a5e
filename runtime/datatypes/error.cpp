// error!: building the error of a `fire`, `make error!` in its three forms,
// the fields the runtime reads, mold, and the row.
#include "runtime/datatypes/error.h"
#include <string_view>
#include <deque>
#include "runtime/actions.h"
#include "runtime/cells.h"
#include "runtime/datatype.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/emit.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/row.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/word.h"
#include "runtime/error_catalog.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/memory/collector.h"
#include "runtime/memory/cycles.h"
#include "runtime/memory/gc.h"
#include "runtime/memory/mark.h"
#include "runtime/stack.h"

namespace zel::error {

namespace {

// Builds error! values and reads them back for the rest of the runtime. build is the common path:
// it clones a prototype context through make_empty, fills in class, id and arguments, then records
// near and where. It serves `fire` as the standard builder installed by init, and `make` for
// integers, strings and blocks. The zel::errors functions read the finished fields, and fall back
// on word 2 or a fixed answer for a cell without a context.
const char* const CLASS_NAMES[] = {"throw",     "note",      "syntax", "script", "math",
                                   "access",    "reserved1", "reserved2", "user", "internal"};
const char* const FIELD_NAMES[FIELD_COUNT] = {"code", "type", "id",   "arg1",  "arg2",
                                              "arg3", "near", "where", "stack"};

// Every error shares one class id: they all have the same words.
uint32_t error_class_id() {
    // Taken on the first call and reused from then on.
    static uint32_t id = object::new_class_id();
    return id;
}

Cell word_named(const char* name) {
    Cell w;
    word::load(name, &w);
    // The whole header is overwritten, so the copy is a plain word whatever the table's entry
    // carries.
    w.header = TYPE_WORD;  // (a word table's entry may carry marks)
    return w;
}

// The context every error's words are cloned from, made once and kept.
Node prototype = 0;
// The prototype is held by a static variable alone, so without this marker the collector would not
// see it in use.
void mark_prototype() {
    if (prototype) gc::mark_context(prototype);
}
Node error_prototype() {
    if (prototype) return prototype;
    // Stored before the words are added, so that the marker already covers it if adding them
    // starts a collection.
    prototype = context::make(FIELD_COUNT, false, true, nullptr, context::KIND_OBJECT);
    for (const char* name : FIELD_NAMES) {
        Cell w = word_named(name);
        context::add_word(prototype, &w);
    }
    return prototype;
}

}  // namespace

// The cell is set before the fields are, so the new context can be reached through `out`. The
// context's owner cell is then made a copy of the finished error.
void make_empty(Cell* out) {
    Cell cc = *context::context_cell(error_prototype());
    Node ctx = context::make(FIELD_COUNT, false, true, &cc, context::KIND_OBJECT);
    cell::set(out, TYPE_ERROR, ctx, error_class_id(), 0);
    for (uint32_t i = 0; i < FIELD_COUNT; ++i) set_none(context::local(ctx, i));
    *context::owner_cell(ctx) = *out;
}

namespace {

// The word of a class (global words keep their cells).
Cell class_word(int cls) {
    static Cell words[10];
    static bool made[10];
    if (!made[cls]) {
        words[cls] = word_named(CLASS_NAMES[cls]);
        made[cls] = true;
    }
    return words[cls];
}

// Sets the code, type and id fields; false when the catalogue lacks the id.
bool name_error(Cell* err, int cls, const char* id) {
    int position = 0;
    bool known = error_catalog::find(cls, id, &position) != nullptr;
    // The word is made first and the field looked up afterwards, because a field pointer holds
    // only until the next allocation. The id below follows the same order.
    Cell type = cls >= 0 && cls < 10 ? class_word(cls) : word_named("internal");
    *field(err, FIELD_TYPE) = type;
    Cell id_word = word_named(id);
    *field(err, FIELD_ID) = id_word;
    // Class 3 with position 5 gives code 305; class_of divides by 100 to get the class back.
    set_integer(field(err, FIELD_CODE), cls * 100 + position);
    return known;
}

// The error is put together in a rooted cell and copied to `out` at the end, so `out` need not be
// rooted while this allocates.
void build(Cell* out, ErrClass cls, const char* id, const Cell* args[3]) {
    collector::RootedCell err;
    make_empty(err.get());
    // The result is ignored, so an id that the catalogue lacks still makes an error with that id
    // word.
    name_error(err.get(), cls, id);
    // A null argument leaves the none that make_empty stored.
    for (int i = 0; i < 3; ++i)
        if (args[i]) *field(err.get(), static_cast<Field>(FIELD_ARG1 + i)) = *args[i];
    collector::RootedCell near;
    // Fetched into a rooted cell before the field is looked up, as the field pointer would not
    // outlast an allocation. `where` is handled the same way.
    errors::current_near(near.get());
    *field(err.get(), FIELD_NEAR) = *near.get();
    collector::RootedCell where;
    errors::current_where(where.get());
    *field(err.get(), FIELD_WHERE) = *where.get();
    *out = *err.get();
}

// The class and id of a block of set-words, once it was evaluated.
void check_named(Cell* err) {
    Cell type = *field(err, FIELD_TYPE);
    // Anything but a word counts as an unknown class, so a block that never set `type` fails here
    // with its none.
    int cls = cell::type(&type) == TYPE_WORD ? error_catalog::class_number(symbol_text(word::symbol(&type))) : -1;
    if (cls < 0) {
        Cell w = word_named("type");
        fire(ERR_SCRIPT, "invalid-spec-field", &w);
    }
    Cell id = *field(err, FIELD_ID);
    // Stays -1 when the id is not a word or is not found, and the test below relies on that.
    int position = -1;
    if (cell::type(&id) == TYPE_WORD) error_catalog::find(cls, symbol_text(word::symbol(&id)), &position);
    if (position < 0) {
        Cell w = word_named("id");
        fire(ERR_SCRIPT, "invalid-spec-field", &w);
    }
    // Computed last from type and id, so it replaces any code that the block itself set.
    set_integer(field(err, FIELD_CODE), cls * 100 + position);
}

// A block that starts with a word is read as class and id without being evaluated; one that starts
// with a set-word is evaluated with its words bound to the new error. An empty block or any other
// first value is refused.
void make_from_block(Cell* err, Cell* spec) {
    Cell* head = block::rs_head(spec);
    if (block::rs_length_q(spec) <= 0) {
        Cell none;
        fire(ERR_INTERNAL, "invalid-error", set_none(&none));
    }
    Cell first = *head;
    if (cell::type(&first) == TYPE_WORD) {
        Cell second;
        // A lone class word leaves none here, which the word test below refuses.
        if (block::rs_length_q(spec) >= 2) second = head[1]; else set_none(&second);
        int cls = error_catalog::class_number(symbol_text(word::symbol(&first)));
        if (cls < 0) {
            Cell w = word_named("type");
            fire(ERR_SCRIPT, "invalid-spec-field", &w);
        }
        if (cell::type(&second) != TYPE_WORD) fire(ERR_SCRIPT, "invalid-arg", &second);
        std::string id = symbol_text(word::symbol(&second));
        if (!error_catalog::find(cls, id)) {
            Cell w = word_named("id");
            fire(ERR_SCRIPT, "invalid-spec-field", &w);
        }
        const Cell* none[3] = {nullptr, nullptr, nullptr};
        build(err, static_cast<ErrClass>(cls), id.c_str(), none);
        return;
    }
    if (cell::type(&first) != TYPE_SET_WORD) fire(ERR_INTERNAL, "invalid-error", &first);
    const Cell* none[3] = {nullptr, nullptr, nullptr};
    // Class and id are provisional: the build supplies near, where and the empty arguments, and
    // the two fields are cleared so that the block has to name both.
    build(err, ERR_USER, "message", none);
    set_none(field(err, FIELD_TYPE));
    set_none(field(err, FIELD_ID));
    // Binding to the error's context makes each set-word that matches a field write straight into
    // the error.
    context::bind(spec, object::context(err), true);
    Cell* saved = stack::top;
    interpreter::eval_block(spec, false);
    interpreter::throw_pending();
    // Drops what the block left on the stack; its effect is already in the fields.
    stack::top = saved;
    check_named(err);
}

}  // namespace

std::string symbol_text(uint32_t sym) {
    uint32_t len = 0;
    const uint8_t* name = symbol::name_bytes(sym, &len);
    return std::string(reinterpret_cast<const char*>(name), len);
}

const char* class_name(int cls) { return cls >= 0 && cls < 10 ? CLASS_NAMES[cls] : "internal"; }

Cell* field(const Cell* err, Field f) {
    if (!err->w1) return nullptr;
    return context::local(err->w1, f);
}

Cell* make(Cell*, Cell* spec_in, uint32_t) {
    collector::RootedCell spec(*spec_in);
    collector::RootedCell err;
    switch (cell::type(spec.get())) {
        case TYPE_INTEGER: {
            int32_t n = cell::get_int(spec.get());
            int cls = n / 100, position = n % 100;
            // The sign is tested on n because -5 / 100 is 0, which would pass as class 0. For 305
            // the class is 3 and the position 5, which must lie within that class's ids.
            const error_catalog::Class* c = n >= 0 ? error_catalog::class_at(cls) : nullptr;
            if (!c || static_cast<size_t>(position) >= c->ids.size()) fire(ERR_SCRIPT, "out-of-range", spec.get());
            const Cell* none[3] = {nullptr, nullptr, nullptr};
            build(err.get(), static_cast<ErrClass>(cls), c->ids[static_cast<size_t>(position)].id.c_str(), none);
            break;
        }
        case TYPE_BLOCK: make_from_block(err.get(), spec.get()); break;
        case TYPE_STRING: {
            // The string becomes arg1 of the user class's `message` error.
            const Cell* args[3] = {spec.get(), nullptr, nullptr};
            build(err.get(), ERR_USER, "message", args);
            break;
        }
        default: {
            Cell dt;
            set_datatype(&dt, TYPE_ERROR);
            fire(ERR_SCRIPT, "bad-make-arg", &dt, spec.get());
        }
    }
    // Made, not raised: it arose nowhere yet.
    set_none(field(err.get(), FIELD_WHERE));
    return stack::push(err.get());
}

int32_t mold(Cell* value, Cell* buffer, bool only, bool all, bool flat, Cell* arg, int32_t part, int32_t indent) {
    if (!value->w1) return emit::literal(buffer, "make error! []", part);
    // Ends here with a placeholder when this error is already being molded further up, as when one
    // of its fields refers back to it.
    if (cycles::mold_placeholder(value, buffer, &part, true)) return part;
    // Registers the context for as long as this call runs, which is what the check above looks for
    // in nested calls.
    cycles::Guard guard(object::context(value));
    part = emit::literal(buffer, "make error! [", part);
    // The fields go one level deeper than the error; the closing bracket then returns to the
    // error's own indent, unless the mold is flat.
    part = object::mold_body(value, buffer, only, all, flat, arg, part, indent + 1, true);
    if (!flat && indent > 0) part = zel::mold::indent(buffer, indent, part);
    return emit::character(buffer, ']', part);
}

void init() {
    gc::add_marker(mark_prototype);
    errors::set_standard_builder(build);
    datatypes::inherited_row()
        .set<ACT_MAKE>(make)
        .set<ACT_FORM>(form)
        .set<ACT_MOLD>(mold)
        .register_as(TYPE_ERROR, TYPE_OBJECT, "error!", {object::mark, datatype::NOTHING_TO_FREE});
}

}  // namespace zel::error

namespace zel::errors {

ErrClass class_of(const Cell* error) {
    const Cell* code = error::field(error, error::FIELD_CODE);
    // A cell without a context keeps its class in word 2.
    if (!code) return static_cast<ErrClass>(error->w2);
    // A code that is not an integer, or whose class falls outside 0 to 9, is treated as internal,
    // so the result is a class number in range.
    int32_t n = cell::type(code) == TYPE_INTEGER ? cell::get_int(code) / 100 : ERR_INTERNAL;
    return static_cast<ErrClass>(n >= 0 && n < 10 ? n : ERR_INTERNAL);
}

const char* id_of(const Cell* error) {
    const Cell* id = error::field(error, error::FIELD_ID);
    if (!id || cell::type(id) != TYPE_WORD) return "?";
    std::string name = error::symbol_text(word::symbol(id));
    if (const error_catalog::Entry* e = error_catalog::find(class_of(error), name)) return e->id.c_str();
    // An id the catalogue lacks keeps its text in a table of its own.
    static std::deque<std::string> others;  // (a deque: the texts stay in place)
    for (const std::string& s : others)
        if (s == name) return s.c_str();
    // Entries are never removed, so a returned pointer stays good, and the search above keeps one
    // entry per distinct id.
    others.push_back(name);
    return others.back().c_str();
}

const Cell* arg_of(const Cell* error, int n) {
    // n counts from 1, so 1 gives FIELD_ARG1; other numbers than 1 to 3 would reach neighbouring
    // fields.
    if (n < 1 || n > 3) return nullptr;
    return error::field(error, static_cast<error::Field>(error::FIELD_ARG1 + n - 1));
}

const Cell* near_of(const Cell* error) { return error::field(error, error::FIELD_NEAR); }

void note_where(const Cell* error) {
    if (!error->w1) return;
    // The copy names the same context, so the write below changes the caller's error although the
    // parameter is const.
    Cell err = *error;
    Cell where;
    current_where(&where);
    *error::field(&err, error::FIELD_WHERE) = where;
}

}  // namespace zel::errors
