// The map! actions shared between map.cpp and map_mold.cpp.
#pragma once
#include <cstdint>
#include "runtime/cell.h"

namespace zel::map {

// The first cell of the pairs block (valid until the next allocation).
Cell* pair_cells(const Cell* m);

Cell* select(Cell* m, Cell* key, Cell* part, bool only, bool case_, bool same, bool any, Cell* with, Cell* skip,
             bool last, bool reverse);
Cell* copy(Cell* m, Cell* result, Cell* part, bool deep, Cell* types);
Cell* reflect(Cell* m, uint32_t field_symbol);
int32_t form(Cell* m, Cell* buffer, Cell* arg, int32_t part);
int32_t mold(Cell* m, Cell* buffer, bool only, bool all, bool flat, Cell* arg, int32_t part, int32_t indent);
int32_t compare(Cell* a, Cell* b, int32_t op);

}  // namespace zel::map
