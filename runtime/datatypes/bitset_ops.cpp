// bitset!: or, and, xor and the set operations between two sets, the
// complement, comparison, and the mold that rebuilds the same set.
#include <algorithm>
#include <cstdlib>
#include <vector>
#include "runtime/actions.h"
#include "runtime/datatypes/bitset.h"
#include "runtime/datatypes/bitset_ops.h"
#include "runtime/datatypes/emit.h"
#include "runtime/datatypes/string.h"
#include "runtime/errors.h"
#include "runtime/stack.h"

namespace zel::bitset {

namespace {

constexpr int32_t OP_UNIQUE = 8, OP_UNION = 9, OP_INTERSECT = 10, OP_EXCLUDE = 11, OP_DIFFERENCE = 12;

// One byte (or flag) of the result from the two operands' bytes.
uint8_t combine(int32_t op, uint8_t a, uint8_t b) {
    switch (op) {
        case OP_OR: case OP_UNION: return a | b;
        case OP_AND: case OP_INTERSECT: return a & b;
        case OP_XOR: case OP_DIFFERENCE: return a ^ b;
        case OP_EXCLUDE: return a & static_cast<uint8_t>(~b);
        default: std::abort();  // (never reached from the language)
    }
}

// Copies the array, each byte inverted, into a new set with the flag toggled.
Cell* inverted(const Cell* bs) {
    const SeriesBuffer* src = series::buffer_of(bits(bs));
    uint32_t n = src->tail - src->head;
    bool flag = (src->flags & COMPLEMENTED) != 0;
    Cell* result = make_in(stack::push_new(), n, 0);
    SeriesBuffer* buf = series::buffer_of(bits(result));
    src = series::buffer_of(bits(bs));
    for (uint32_t i = 0; i < n; ++i) buf->head_ptr()[i] = static_cast<uint8_t>(~src->data()[src->head + i]);
    if (!flag) buf->flags |= COMPLEMENTED;
    return result;
}

}  // namespace

// Every byte of the result, and the flag that the bits beyond it read as,
// follow the operation's own truth table over both operands, each read past
// its array as its own flag: so a complemented operand keeps its members
// beyond the other's array. `and~` keeps the shorter length when the bytes
// past it hold nothing but the flag.
void do_bitwise(int32_t op) {
    Cell* a = stack::arguments;
    Cell* b = a + 1;
    if (cell::type(b) != TYPE_BITSET) {
        Cell dt;
        fire(ERR_SCRIPT, "invalid-type", set_datatype(&dt, cell::type(b)));
    }
    if (op == OP_UNIQUE) return stack::set_last_keep(a);
    const SeriesBuffer* ba = series::buffer_of(bits(a));
    const SeriesBuffer* bb = series::buffer_of(bits(b));
    uint32_t la = ba->tail - ba->head, lb = bb->tail - bb->head;
    uint8_t fa = (ba->flags & COMPLEMENTED) ? 0xFF : 0, fb = (bb->flags & COMPLEMENTED) ? 0xFF : 0;
    std::vector<uint8_t> out(std::max(la, lb));
    for (uint32_t i = 0; i < out.size(); ++i)
        out[i] = combine(op, i < la ? ba->data()[ba->head + i] : fa, i < lb ? bb->data()[bb->head + i] : fb);
    uint8_t flag = combine(op, fa, fb);
    size_t length = out.size();
    if (op == OP_AND && std::all_of(out.begin() + std::min(la, lb), out.end(), [flag](uint8_t x) { return x == flag; }))
        length = std::min(la, lb);
    Cell* result = make_in(stack::push_new(), static_cast<uint32_t>(length), 0);
    SeriesBuffer* buf = series::buffer_of(bits(result));
    std::copy(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(length), buf->head_ptr());
    if (flag) buf->flags |= COMPLEMENTED;
    stack::set_last_keep(result);
}

void and_t() { do_bitwise(OP_AND); }
void or_t() { do_bitwise(OP_OR); }
void xor_t() { do_bitwise(OP_XOR); }

Cell* complement(Cell* value) { return inverted(value); }

// Lengths first (the shorter is lesser); then, with equal flags, the bytes
// from the last to the first; a plain set is lesser than a complemented one.
int32_t compare(Cell* a, Cell* b, int32_t op) {
    if (cell::type(b) != TYPE_BITSET) return NOT_COMPARABLE;
    if (op == COMP_SAME) return bits(a) == bits(b) ? 0 : -1;
    const SeriesBuffer* ba = series::buffer_of(bits(a));
    const SeriesBuffer* bb = series::buffer_of(bits(b));
    uint32_t la = ba->tail - ba->head, lb = bb->tail - bb->head;
    if (la != lb) return la < lb ? -1 : 1;
    bool fa = (ba->flags & COMPLEMENTED) != 0, fb = (bb->flags & COMPLEMENTED) != 0;
    if (fa != fb) return fa ? 1 : -1;
    for (uint32_t i = la; i-- > 0;) {
        uint8_t x = ba->data()[ba->head + i], y = bb->data()[bb->head + i];
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// "make bitset! #{...}", or for a complemented set "make bitset! [not
// #{...}]" with every byte inverted, so that loading the text rebuilds the
// same set.
int32_t mold(Cell* value, Cell* buffer, bool /*only*/, bool /*all*/, bool /*flat*/, Cell* arg, int32_t part,
             int32_t /*indent*/) {
    bool flag = complemented(value);
    part = emit::literal(buffer, "make bitset! ", part);
    if (flag) part = emit::literal(buffer, "[not ", part);
    part = emit::literal(buffer, "#{", part);
    uint32_t n = series::buffer_of(bits(value))->length();
    for (uint32_t i = 0; i < n; ++i) {
        if (arg && part < 0) return part;
        // (Read again for each byte: writing the text may move the array.)
        const SeriesBuffer* buf = series::buffer_of(bits(value));
        uint8_t byte = buf->data()[buf->head + i];
        part = emit::literal(buffer, string::byte_to_hex(flag ? static_cast<uint8_t>(~byte) : byte), part);
    }
    part = emit::literal(buffer, "}", part);
    if (flag) part = emit::literal(buffer, "]", part);
    return part;
}

int32_t form(Cell* value, Cell* buffer, Cell* arg, int32_t part) {
    return mold(value, buffer, false, false, false, arg, part, 0);
}

}  // namespace zel::bitset
