// error!: an object of a fixed shape, made by `fire` for every language
// error and by `make error!`. Its fields, by position: code (class x 100 +
// the id's position), type (the class word), id (the id word), arg1-arg3,
// near (the code being evaluated, at the failing expression), where (the
// word of the function it arose in, or none) and stack. The cell is an
// object's (word 1 its context); a cell of the bare runtime, made before
// error! registers, has no context and keeps its class in word 2.
#pragma once
#include <string>
#include "runtime/cell.h"
#include "runtime/errors.h"

namespace zel::error {

enum Field : uint32_t {
    FIELD_CODE = 0, FIELD_TYPE, FIELD_ID, FIELD_ARG1, FIELD_ARG2, FIELD_ARG3, FIELD_NEAR, FIELD_WHERE,
    FIELD_STACK, FIELD_COUNT,
};

// The text of a symbol.
std::string symbol_text(uint32_t sym);
// The class words in class order ("throw" ... "internal").
const char* class_name(int cls);
// The field cell of an error, or null for a bare cell (valid until the
// next allocation).
Cell* field(const Cell* err, Field f);

// A new error in `out` (rooted by the caller), every field none.
void make_empty(Cell* out);

// The report: "*** " title ": " message, then the Where and Near lines.
std::string report(const Cell* err);

// Actions.
Cell* make(Cell* proto, Cell* spec, uint32_t type);
int32_t form(Cell* value, Cell* buffer, Cell* arg, int32_t part);
int32_t mold(Cell* value, Cell* buffer, bool only, bool all, bool flat, Cell* arg, int32_t part, int32_t indent);
void init();

}  // namespace zel::error
