// port!: make (a specification, the port prototype and the scheme's actor),
// mold and form, the call of an actor's function, and registration.
#include "runtime/datatypes/port.h"
#include "runtime/actions.h"
#include "runtime/datatype.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/emit.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/port_actions.h"
#include "runtime/datatypes/row.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/memory/collector.h"
#include "runtime/names.h"
#include "runtime/stack.h"
#include "runtime/system_object.h"

namespace zel::port {

namespace {

// The callback kind of actor calls: tracing stays off in them unless
// system/state/callbacks/port? asks for it.
constexpr uint32_t CALLBACK_PORT = 32;

// A field of an object, none when the value is no object or lacks it.
Cell field_of(const Cell* obj, const char* name) {
    Cell v;
    set_none(&v);
    uint32_t t = cell::type(obj);
    if (t != TYPE_OBJECT && t != TYPE_PORT) return v;
    if (const Cell* f = object::field(obj, names::symbol(name))) v = *f;
    return v;
}

// A value under `system` ({"standard", "port"}), none when it is missing.
Cell system_value(std::initializer_list<const char*> path) {
    Cell v;
    if (!system_object::get(path, &v)) set_none(&v);
    return v;
}

bool word_family(uint32_t t) { return t >= TYPE_WORD && t <= TYPE_GET_WORD; }

// The value after the first word of the block equal to the scheme word
// (any kind of word, case ignored), or null.
bool find_scheme(const Cell* schemes, const Cell* scheme, Cell* out) {
    if (cell::type(schemes) != TYPE_BLOCK) return false;
    uint32_t want = symbol::resolve(word::symbol(scheme));
    int32_t n = block::rs_length_q(schemes);
    for (int32_t i = 0; i + 1 < n; ++i) {
        const Cell* c = block::rs_abs_at(schemes, schemes->w1 + static_cast<uint32_t>(i));
        if (word_family(cell::type(c)) && symbol::resolve(word::symbol(c)) == want) {
            *out = *block::rs_abs_at(schemes, schemes->w1 + static_cast<uint32_t>(i + 1));
            return true;
        }
    }
    return false;
}

void set_field(Cell* port, const char* name, const Cell* value) {
    Cell* f = object::field(port, names::symbol(name));
    if (!f) fire(ERR_ACCESS, "invalid-port");
    *f = *value;
}

}  // namespace

Cell* make(Cell* /*proto*/, Cell* spec_in, uint32_t) {
    collector::RootedCell spec;
    if (cell::type(spec_in) == TYPE_OBJECT) {
        object::copy_into(spec_in, spec.get(), false, nullptr);
    } else {
        collector::RootedCell parts(system_value({"standard", "url-parts"}));
        *spec.get() = *object::make(parts.get(), spec_in, TYPE_OBJECT);
    }
    Cell scheme;
    set_none(&scheme);
    if (object::size(spec.get()) > 0) scheme = *object::value_at(spec.get(), 0);
    if (cell::type(&scheme) != TYPE_WORD) fire(ERR_ACCESS, "no-scheme", spec.get());

    Cell proto = system_value({"standard", "port"});
    if (cell::type(&proto) != TYPE_OBJECT) fire(ERR_ACCESS, "invalid-port");
    collector::RootedCell port;
    object::copy_into(&proto, port.get(), true, nullptr);
    cell::set_type(port.get(), TYPE_PORT);
    set_field(port.get(), "spec", spec.get());
    set_field(port.get(), "scheme", &scheme);

    Cell schemes = system_value({"schemes"});
    Cell found;
    if (!find_scheme(&schemes, &scheme, &found)) fire(ERR_ACCESS, "unknown-scheme", &scheme);
    Cell actor = field_of(&found, "actor");
    uint32_t at = cell::type(&actor);
    if (cell::type(&found) != TYPE_OBJECT || (at != TYPE_OBJECT && at != TYPE_HANDLE))
        fire(ERR_ACCESS, "invalid-actor");
    set_field(port.get(), "actor", &actor);
    // The context's owner cell (what `self` reads) takes the port's type.
    object::finish(port.get());
    return stack::push(port.get());
}

int32_t mold(Cell* value, Cell* buffer, bool only, bool all, bool flat, Cell* arg, int32_t part, int32_t indent) {
    return object::mold(value, buffer, only, all, flat, arg, part, indent);
}

int32_t form(Cell* value, Cell* buffer, Cell* arg, int32_t part) {
    return object::mold(value, buffer, false, false, false, arg, part, 0);
}

Cell* call_actor(int slot, const Cell* port, const std::vector<Cell>& args) {
    Cell actor = field_of(port, "actor");
    if (cell::type(&actor) != TYPE_OBJECT) fire(ERR_ACCESS, "invalid-port");
    Cell action;
    names::word(actions::SLOT_NAMES[slot], &action);
    const Cell* fn = object::field(&actor, word::symbol(&action));
    if (!fn || cell::type(fn) != TYPE_FUNCTION) fire(ERR_ACCESS, "no-port-action", &action);
    Cell f = *fn;
    std::vector<Cell> all;
    all.reserve(args.size() + 1);
    all.push_back(*port);
    all.insert(all.end(), args.begin(), args.end());
    Cell* result = interpreter::call_with(&f, all.data(), static_cast<int>(all.size()), word::symbol(&action),
                                          CALLBACK_PORT, nullptr, true);
    return stack::push(result);
}

ActionFn handle_action(const Cell* port, int slot, bool* handled) {
    Cell actor = field_of(port, "actor");
    *handled = cell::type(&actor) == TYPE_HANDLE;
    return *handled ? datatype::action(TYPE_HANDLE, slot) : nullptr;
}

void init() {
    actions::set_port_actor_lookup(handle_action);
    forwarding_row()
        .set<ACT_MAKE>(&make)
        .set<ACT_FORM>(&form)
        .set<ACT_MOLD>(&mold)
        .register_as(TYPE_PORT, TYPE_OBJECT, "port!", {object::mark, datatype::NOTHING_TO_FREE});
}

}  // namespace zel::port
