// The series! copy: a new series of the same type holding a range of units.
#include <algorithm>
#include <cstring>
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/series.h"

namespace zel::series {

namespace {
inline int64_t index_of(const Cell* s) {
    int32_t i = static_cast<int32_t>(s->w1);
    return i < 0 ? 0 : i;
}

// A copied text is mostly appended to next (`s: copy "..."`, then a number
// or a word added): it gets room for half its length more, at most 64
// bytes, so that a short append fits without growing it at once. (Never
// past the largest series: a copy that fits is never refused for its room.)
inline uint64_t text_spare(uint32_t shift, int64_t count) {
    uint64_t n = static_cast<uint64_t>(count);
    uint64_t spare = std::min(n / 2, uint64_t{64} >> shift);
    uint64_t most = memory::max_bytes(1u << shift) >> shift;  // (max_count, with no division)
    return n + spare <= most ? spare : most - n;
}
}  // namespace

// The range runs from the head to the tail; /part gives a count, a series
// position, or a pair x×y (units x up to y, x counted as pick counts).
// /deep and /types belong to the block family's own copy.
Cell* copy(Cell* s, Cell* result, Cell* part, bool, Cell*) {
    if (!part && any_string(cell::type(s))) return copy_text(s, result);
    Cell src = *s;
    int64_t len = length_of_buffer(&src);
    int64_t idx = index_of(&src);
    int64_t start = idx;
    int64_t count = len - idx;
    if (part) {
        if (cell::type(part) == TYPE_PAIR) {
            int64_t x = pair::x(part), y = pair::y(part);
            start = x > 0 ? idx + x - 1 : idx + x;
            count = y < x ? 0 : y - x;
        } else {
            count = part_count(&src, part);
        }
        if (count < 0) {
            int64_t from = start + count < 0 ? 0 : start + count;
            count = start - from;
            start = from;
        }
    }
    if (start < 0) start = 0;
    if (start > len) start = len;
    if (count > len - start) count = len - start;
    if (count < 0) count = 0;
    return copy_units(&src, start, count, result, any_string(cell::type(&src)) ? text_spare(unit_shift(buffer_of(&src)), count) : 0);
}

namespace {

// copy_text's way, for units of 1 << `shift` bytes (`from` the source's
// buffer): a constant for texts of bytes, the commonest, whose room is
// then counted with no shifts.
[[gnu::always_inline]] inline Cell* copy_text_of(const Cell* s, Cell* out, SeriesBuffer* from, uint32_t shift) {
    Cell src = *s;  // (`out` may be the source's own cell)
    int64_t len = (from->tail - from->head) >> shift;
    int64_t start = std::min(index_of(&src), len);
    int64_t count = len - start;
    uint64_t room = static_cast<uint64_t>(count) + text_spare(shift, count);
    uint32_t keep = from->flags & COPY_KEEP;
    Node node;
    SeriesBuffer* b = alloc_at_head(room ? room : 1, 1u << shift, node);
    b->flags |= keep;
    from = buffer_of(&src);  // (looked up again: an allocation never moves a buffer, but the rule holds)
    copy_bytes(b->data(), from->head_ptr() + (start << shift), static_cast<size_t>(count << shift));
    b->tail = static_cast<uint32_t>(count << shift);
    cell::set_halves(out, cell::type(&src) | (src.header & FLAG_NEW_LINE), 0, node, 0);
    return out;
}

}  // namespace

Cell* copy_text(const Cell* s, Cell* out) {
    SeriesBuffer* from = buffer_of(s);
    if (from->unit() == 1) [[likely]] return copy_text_of(s, out, from, 0);
    return copy_text_of(s, out, from, unit_shift(from));
}

Cell* copy_units(const Cell* src, int64_t start, int64_t count, Cell* out, uint64_t spare) {
    Cell from = *src;  // (`out` may be the source's own cell)
    make_like(&from, static_cast<uint64_t>(count) + spare, out);
    out->header |= from.header & FLAG_NEW_LINE;
    SeriesBuffer* b = buffer_of(out);
    uint32_t u = b->unit();
    std::memcpy(b->head_ptr(), unit_at(&from, start), static_cast<size_t>(count * u));
    b->tail = b->head + static_cast<uint32_t>(count * u);
    return out;
}

}  // namespace zel::series
