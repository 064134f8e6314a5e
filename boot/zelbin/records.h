// The records of the fixed-size datatypes in both layouts, as one table by
// type id. The core types are filled in by scalar_records.cpp; a datatype
// added later gives its records in a file of its own (records_NAME.cpp)
// whose `add_NAME_records` is called from records.cpp, one line each, and
// docs/ZELBIN.md gets its layout. Series, words and callables are the
// encoders' own.
#pragma once
#include <cstdint>
#include "boot/zelbin/bytes.h"
#include "runtime/cell.h"

namespace zel::zelbin {

struct Records {
    // Compact: `flag` is bit 6 of the lead byte, which the writer sets and
    // the reader is given. The reader writes the value into `out`.
    bool (*compact_flag)(const Cell* value);
    void (*write_compact)(Writer& w, const Cell* value);
    void (*read_compact)(Reader& r, bool flag, uint32_t type, Cell* out);
    // Standard: the header word is written by the encoder (with its type
    // bits, `header_bits` added); then this body.
    uint32_t (*header_bits)(const Cell* value);
    void (*write_standard)(Writer& w, const Cell* value);
    void (*read_standard)(Reader& r, uint32_t header, Cell* out);
};

void add_records(uint32_t type, const Records& records);
void add_scalar_records();
// The records of a type, or null when the type has no fixed-size record.
const Records* records_of(uint32_t type);

}  // namespace zel::zelbin
