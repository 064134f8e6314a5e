// JSON's backslash escapes resolved in a string, in place.
#pragma once
#include "runtime/cell.h"

namespace zel::json {

// Rewrites the string from its index: each escape (\" \\ \/ \b \f \n \r \t
// and \uXXXX, a surrogate pair as one character) becomes the character it
// stands for, and the tail moves back to the last one written. A \u without
// four hex digits, a high surrogate without its low half, a low surrogate
// alone, or any other character after the backslash raises invalid-data
// with the string. The storage unit widens when a character needs it.
void unescape(Cell* str);

}  // namespace zel::json
