// The type predicates: a routine for each datatype, which compares the
// argument's type id with its own (rebinding the datatype's word changes
// nothing), and one for each typeset, which reads the typeset's word at
// every call (redefining the typeset changes the answer).
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include "boot/routines.h"
#include "runtime/cells.h"
#include "runtime/datatypes/function.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"

namespace zel::boot {

namespace {

struct DatatypePredicate {
    const char* name;
    uint32_t type;
};
const DatatypePredicate DATATYPES[] = {
    {"datatype?", 1}, {"unset?", 2}, {"none?", 3}, {"logic?", 4},
    {"block?", 5}, {"paren?", 6}, {"string?", 7}, {"file?", 8},
    {"url?", 9}, {"char?", 10}, {"integer?", 11}, {"float?", 12},
    {"word?", 15}, {"set-word?", 16}, {"lit-word?", 17}, {"get-word?", 18},
    {"refinement?", 19}, {"issue?", 20}, {"native?", 21}, {"action?", 22},
    {"op?", 23}, {"function?", 24}, {"path?", 25}, {"lit-path?", 26},
    {"set-path?", 27}, {"get-path?", 28}, {"routine?", 29}, {"bitset?", 30},
    {"object?", 32}, {"typeset?", 33}, {"error?", 34}, {"vector?", 35},
    {"hash?", 36}, {"pair?", 37}, {"percent?", 38}, {"tuple?", 39},
    {"map?", 40}, {"binary?", 41}, {"time?", 43}, {"tag?", 44},
    {"email?", 45}, {"handle?", 46}, {"date?", 47}, {"money?", 49},
    {"ref?", 50}, {"point2D?", 51}, {"point3D?", 52}, {"image?", 53},
};

// The typesets' words, without their "!"; the predicate adds "?".
const char* const TYPESETS[] = {
    "any-list", "any-block", "any-function", "any-object", "any-path",
    "any-string", "any-word", "series", "number", "immediate",
    "scalar", "all-word", "any-point", "planar",
};

template <size_t I>
void datatype_body(Cell* args, int) {
    set_logic(&args[0], cell::type(&args[0]) == DATATYPES[I].type);
}

template <size_t I>
void typeset_body(Cell* args, int) {
    static Cell word{};
    if (!word.header) word::load((std::string(TYPESETS[I]) + "!").c_str(), &word);
    const Cell* ts = word::get_any(&word);
    if (cell::type(ts) != TYPE_TYPESET) fire(ERR_SCRIPT, "invalid-arg", ts);
    set_logic(&args[0], typeset::contains(ts, cell::type(&args[0])));
}

template <size_t... I>
void register_datatypes(std::index_sequence<I...>) {
    (routine::register_body(DATATYPES[I].name, datatype_body<I>, nullptr, static_cast<uint8_t>(DATATYPES[I].type)), ...);
}
template <size_t... I>
void register_typesets(std::index_sequence<I...>) {
    (routine::register_body((std::string(TYPESETS[I]) + "?").c_str(), typeset_body<I>), ...);
}

}  // namespace

void register_predicates() {
    register_datatypes(std::make_index_sequence<std::size(DATATYPES)>());
    register_typesets(std::make_index_sequence<std::size(TYPESETS)>());
}

}  // namespace zel::boot
