// A text cut at every match of a delimiter in one pass: the matches found
// first (as find finds them, one after the other), then each piece between
// them copied once into the result block, which is made at its final size.
#include <cstring>
#include <vector>
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/string_actions.h"

namespace zel::string {

namespace {

// The pieces' common make: the text's type, unit and flags (as a copy
// keeps them), but not the line mark its cell may carry, which parse's
// copy does not give its pieces either.
struct Pieces {
    Node src;
    Node blk;
    uint32_t type;
    uint32_t unit;
    uint32_t keep;
};

// A copy of `count` units of the text from unit `start` (from its buffer's
// head) made in one call of the allocator and written into the room of the
// block. (Allocating moves no buffer; the source's and the block's are
// looked up again only as the rule for addresses wants.)
inline void put_piece(const Pieces& p, uint64_t start, uint64_t count) {
    Node node = series::alloc(count ? count : 1, p.unit, 0);
    SeriesBuffer* b = node_table[node];
    b->flags |= p.keep;
    std::memcpy(b->head_ptr(), node_table[p.src]->head_ptr() + start * p.unit, count * p.unit);
    b->tail = b->head + static_cast<uint32_t>(count * p.unit);
    SeriesBuffer* cells = node_table[p.blk];
    cell::set(cells->tail_cell(), p.type, 0, node, 0);
    cells->tail += sizeof(Cell);
}

}  // namespace

bool split_all(Cell* series, Cell* delimiter, Cell* out) {
    uint32_t dtype = cell::type(delimiter);
    if (dtype != TYPE_STRING && dtype != TYPE_CHAR && dtype != TYPE_BITSET) return false;
    uint32_t dlen = 0;
    // The list of matches is kept from one split to the next: a text of a
    // million pieces lists 5 MB of them, which fresh from the system would
    // be faulted in page by page at every split. One far larger than this
    // split needed is given back, so that a single huge split does not
    // hold its list for good. (Nothing here runs code that could split
    // again while the list is in use.)
    thread_local std::vector<uint32_t> at;
    find_every(series, delimiter, false, &dlen, &at);
    struct Trim {
        ~Trim() {
            if (at.capacity() > (1u << 18) && at.capacity() > 4 * at.size()) std::vector<uint32_t>().swap(at);
        }
    } trim;
    if (dlen == 0) return false;
    uint64_t len = static_cast<uint64_t>(rs_abs_length_q(series));
    uint64_t from = head_index(series);
    block::make_at(out, static_cast<int32_t>(at.size() + 1));
    SeriesBuffer* text = series::buffer_of(series);
    const Pieces p{series::node(series), series::node(out), cell::type(series), text->unit(),
                   text->flags & series::COPY_KEEP};
    for (uint32_t match : at) {
        put_piece(p, from, match - from);
        from = match + dlen;
    }
    // What follows the last delimiter; at the end, a fresh empty string!
    // whatever the text's own type.
    if (from < len) {
        put_piece(p, from, len - from);
        return true;
    }
    Cell piece;
    rs_make_at(&piece, 0);
    block::append_in_room(out, &piece);
    return true;
}

}  // namespace zel::string
