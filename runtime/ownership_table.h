// The ownership table (see ownership_table.cpp).
#pragma once

namespace zel::ownership_table {

// Installs the table's check, binding and marking (object! registration).
void init();

}  // namespace zel::ownership_table
