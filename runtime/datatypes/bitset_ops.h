// The bitset! actions between two sets, comparison and mold (bitset_ops.cpp).
#pragma once
#include <cstdint>
#include "runtime/cell.h"

namespace zel::bitset {

int32_t form(Cell* value, Cell* buffer, Cell* arg, int32_t part);
int32_t mold(Cell* value, Cell* buffer, bool only, bool all, bool flat, Cell* arg, int32_t part, int32_t indent);
int32_t compare(Cell* a, Cell* b, int32_t op);
Cell* complement(Cell* value);
void and_t();
void or_t();
void xor_t();

}  // namespace zel::bitset
