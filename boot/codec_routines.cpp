// The boot routines behind the codecs. Each reads its arguments from the
// frame's base, in spec order, and leaves its result in the base cell.
#include "boot/codec_routines.h"
#include "runtime/datatypes/word.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/stack.h"
#include "runtime/evaluator/fronts.h"
#include "runtime/text/csv_encode.h"
#include "runtime/text/json_decode.h"
#include "runtime/text/json_encode.h"
#include "runtime/text/json_unescape.h"

namespace zel::codec_routines {

namespace {

// unescape str: the string with its JSON escapes resolved in place.
void unescape(Cell* args, int) { json::unescape(&args[0]); }

// A member name's key, made by the decoder's own json-key function.
void make_key(Cell* name, void* state) {
    static uint32_t symbol = 0;
    if (!symbol) {
        Cell w;
        symbol = word::symbol(word::load("json-key", &w));
    }
    Cell* base = interpreter::call_with(static_cast<const Cell*>(state), name, 1, symbol, 0);
    *name = *base;
    stack::pop(1);
}

// decode-json input max-depth out key: true with the value at out's tail,
// else the offset from input where load-json's grammar would have left its
// mark (-1 less that offset when a container was too deep).
void decode_json(Cell* args, int) {
    Cell input = args[0];
    json::Decoded r = json::decode(&input, static_cast<uint32_t>(cell::get_int(&args[1])), &args[2], make_key,
                                   &args[3]);
    if (r.ok) set_logic(&args[0], true);
    else set_integer(&args[0], r.too_deep ? -1 - static_cast<int32_t>(r.mark) : static_cast<int32_t>(r.mark));
}

// encode-json data indent ascii max-depth: the text to-json writes, or none
// where it leaves the value to to-json's Zel body (and always without the
// fronts).
void encode_json(Cell* args, int) {
    Cell data = args[0];
    bool pretty = cell::type(&args[1]) == TYPE_STRING;
    bool ascii = cell::type(&args[2]) == TYPE_LOGIC && args[2].w1 != 0;
    Cell out;
    if (interpreter::FRONTS &&
        json::encode(&data, pretty ? &args[1] : nullptr, ascii, static_cast<uint32_t>(cell::get_int(&args[3])), &out))
        args[0] = out;
    else
        set_none(&args[0]);
}

// encode-csv data delimiter quote: the text to-csv writes for a block of
// lines, or none where it leaves the data to to-csv's Zel body (and always
// without the fronts).
void encode_csv(Cell* args, int) {
    Cell data = args[0], out;
    if (interpreter::FRONTS && csv::encode(&data, &args[1], &args[2], &out)) args[0] = out;
    else set_none(&args[0]);
}

}  // namespace

const routine_table::Entry table[] = {
    {"unescape", unescape},
    {"decode-json", decode_json},
    {"encode-json", encode_json},
    {"encode-csv", encode_csv},
};
const size_t table_size = sizeof table / sizeof table[0];

}  // namespace zel::codec_routines
