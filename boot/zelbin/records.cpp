// The table of fixed-size records by type id.
#include "boot/zelbin/records.h"
#include "runtime/cell.h"

namespace zel::zelbin {

namespace {

const Records* table[TYPE_TABLE_ROWS];

// Every file of records, one line each.
void fill() {
    add_scalar_records();
}

}  // namespace

void add_records(uint32_t type, const Records& records) {
    if (type < TYPE_TABLE_ROWS) table[type] = new Records(records);
}

const Records* records_of(uint32_t type) {
    static bool filled = (fill(), true);
    (void)filled;
    return type < TYPE_TABLE_ROWS ? table[type] : nullptr;
}

}  // namespace zel::zelbin
