// The fixed registration order of the datatypes. Parents come before their
// children because inheritance copies the parent's row at registration.
// A type whose module does not exist yet registers an empty row here, so
// that its children inherit correctly once it is filled in.
#include "runtime/datatypes/types.h"
#include "runtime/cell.h"
#include "runtime/datatype.h"
#include "runtime/datatypes/row.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/map.h"
#include "runtime/datatypes/error.h"
#include "runtime/datatypes/image.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/point.h"
#include "runtime/datatypes/triple.h"
#include "runtime/datatypes/tuple.h"
#include "runtime/datatypes/vector.h"
#include "runtime/errors.h"
#include "runtime/memory/mark.h"

namespace zel::datatypes {

namespace {

struct Step {
    uint32_t id;
    uint32_t parent;
    const char* name;
    void (*init)();  // the module's registration; null: an empty row for now
    // The collector's hooks of an empty row (a module brings its own): the
    // values the lexer and the runtime already make of these types hold
    // references that must be marked.
    datatype::Hooks hooks = datatype::NO_HOOKS;
};


// In registration order.
const Step ORDER[] = {
    {TYPE_DATATYPE, 0, "datatype!", datatype::init},
    {TYPE_UNSET, 0, "unset!", unset::init},
    {TYPE_NONE, 0, "none!", none::init},
    {TYPE_LOGIC, 0, "logic!", logic::init},
    {TYPE_SERIES, 0, "series!", series::init},
    {TYPE_BLOCK, TYPE_SERIES, "block!", block::init},
    {TYPE_STRING, TYPE_SERIES, "string!", string::init},
    {TYPE_BINARY, TYPE_STRING, "binary!", binary::init},
    {TYPE_INTEGER, 0, "integer!", integer::init},
    {TYPE_SYMBOL, 0, "symbol!", symbol::init},
    {TYPE_CONTEXT, 0, "context!", context::init, {context::mark, datatype::NOTHING_TO_FREE}},
    {TYPE_WORD, TYPE_SYMBOL, "word!", word::init},
    {TYPE_LIT_WORD, TYPE_WORD, "lit-word!", lit_word::init},
    {TYPE_SET_WORD, TYPE_WORD, "set-word!", set_word::init},
    {TYPE_GET_WORD, TYPE_WORD, "get-word!", get_word::init},
    {TYPE_REFINEMENT, TYPE_WORD, "refinement!", refinement::init},
    {TYPE_CHAR, TYPE_INTEGER, "char!", char_::init},
    {TYPE_NATIVE, 0, "native!", native::init},
    {TYPE_ACTION, TYPE_NATIVE, "action!", action::init},
    {TYPE_OP, TYPE_NATIVE, "op!", op::init},
    {TYPE_PATH, TYPE_BLOCK, "path!", path::init},
    {TYPE_LIT_PATH, TYPE_PATH, "lit-path!", lit_path::init},
    {TYPE_SET_PATH, TYPE_PATH, "set-path!", set_path::init},
    {TYPE_GET_PATH, TYPE_PATH, "get-path!", get_path::init},
    {TYPE_FUNCTION, TYPE_CONTEXT, "function!", function::init},
    {TYPE_ROUTINE, TYPE_FUNCTION, "routine!", routine::init},
    {TYPE_PAREN, TYPE_BLOCK, "paren!", paren::init},
    {TYPE_ISSUE, TYPE_WORD, "issue!", issue::init},
    {TYPE_URL, TYPE_STRING, "url!", url::init},
    {TYPE_FILE, TYPE_URL, "file!", file::init},
    {TYPE_OBJECT, 0, "object!", object::init},
    {TYPE_BITSET, 0, "bitset!", bitset::init},
    {TYPE_TRIPLE, 0, "triple!", triple::init},
    {TYPE_FLOAT, 0, "float!", float_::init},
    {TYPE_TYPESET, 0, "typeset!", typeset::init},
    {TYPE_ERROR, TYPE_OBJECT, "error!", error::init},
    {TYPE_VECTOR, TYPE_STRING, "vector!", vector::init},
    {TYPE_MAP, 0, "map!", map::init},
    {TYPE_HASH, TYPE_BLOCK, "hash!", hash::init},
    {TYPE_PAIR, 0, "pair!", pair::init},
    {TYPE_PERCENT, TYPE_FLOAT, "percent!", percent::init},
    {TYPE_TUPLE, 0, "tuple!", tuple::init},
    {TYPE_TIME, TYPE_FLOAT, "time!", time::init},
    {TYPE_TAG, TYPE_STRING, "tag!", tag::init},
    {TYPE_EMAIL, TYPE_STRING, "email!", email::init},
    {TYPE_HANDLE, TYPE_INTEGER, "handle!", handle::init},
    {TYPE_DATE, 0, "date!", date::init},
    {TYPE_PORT, TYPE_OBJECT, "port!", port::init},
    {TYPE_MONEY, 0, "money!", money::init},
    {TYPE_REF, TYPE_STRING, "ref!", ref::init},
    {TYPE_POINT2D, 0, "point2D!", point2D::init},
    {TYPE_POINT3D, 0, "point3D!", point3D::init},
    // (image! starts the image backend before it registers.)
    {TYPE_IMAGE, TYPE_SERIES, "image!", image::init},
};

// A type not written yet brings its collector hooks with its module.
void register_empty(const Step& r) { inherited_row().register_as(r.id, r.parent, r.name, r.hooks); }

}  // namespace

void register_default(uint32_t type_id) {
    for (const Step& r : ORDER)
        if (r.id == type_id) register_empty(r);
}

void register_all() {
    for (const Step& r : ORDER) {
        if (r.init) r.init(); else register_empty(r);
    }
}

}  // namespace zel::datatypes
