// Blocks of lines to CSV text: to-csv's C++ body for a block of blocks (or
// one bare line), or of records as maps with word or string keys, whose
// values are strings, integers, floats, chars, words, logic values and
// none. It writes what to-csv's Zel functions write; for anything else
// (another value, lines of different lengths) it declines, and the Zel
// functions then write the text or return their error.
#pragma once
#include "runtime/cell.h"

namespace zel::csv {

// The text of `data` (a block!) made a string! in `out`, its values split
// by `delimiter` (a char! or a non-empty string!) and quoted with `quote`
// (a char!) where they hold a space, a line end, the quote or a delimiter
// character. False, with nothing made, where it declines.
bool encode(const Cell* data, const Cell* delimiter, const Cell* quote, Cell* out);

}  // namespace zel::csv
