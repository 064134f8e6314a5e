// A text cut at every match of a delimiter in one pass: the matches found
// first (as find finds them, one after the other), then each piece between
// them copied once into the result block, which is made at its final size.
#include <vector>
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/string_actions.h"

namespace zel::string {

bool split_all(Cell* series, Cell* delimiter, Cell* out) {
    uint32_t dtype = cell::type(delimiter);
    if (dtype != TYPE_STRING && dtype != TYPE_CHAR && dtype != TYPE_BITSET) return false;
    uint32_t dlen = 0;
    std::vector<uint32_t> at = find_every(series, delimiter, false, &dlen);
    if (dlen == 0) return false;
    uint64_t len = static_cast<uint64_t>(rs_abs_length_q(series));
    uint64_t from = head_index(series);
    block::make_at(out, static_cast<int32_t>(at.size() + 1));
    Cell piece;
    for (uint32_t match : at) {
        series::copy_units(series, static_cast<int64_t>(from), static_cast<int64_t>(match - from), &piece);
        block::append_in_room(out, &piece);
        from = match + dlen;
    }
    // What follows the last delimiter; at the end, a fresh empty string!
    // whatever the text's own type.
    if (from < len) series::copy_units(series, static_cast<int64_t>(from), static_cast<int64_t>(len - from), &piece);
    else rs_make_at(&piece, 0);
    block::append_in_room(out, &piece);
    return true;
}

}  // namespace zel::string
