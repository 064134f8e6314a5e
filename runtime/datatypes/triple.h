// triple!: three signed 32-bit integers in words 1-3 of one cell. It is an
// internal type (the lexer's open-series markers, saved positions of the
// PARSE engine); scripts never make one, and it only has a text form, for
// when one is shown.
#pragma once
#include <cstdint>
#include "runtime/cell.h"

namespace zel::triple {

inline Cell* make_in(Cell* c, int32_t a, int32_t b, int32_t d) {
    return cell::set(c, TYPE_TRIPLE, static_cast<uint32_t>(a), static_cast<uint32_t>(b), static_cast<uint32_t>(d));
}

void init();

}  // namespace zel::triple
