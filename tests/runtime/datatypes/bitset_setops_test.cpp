// The operations between two bitsets, above all with complemented operands:
// each operation's own truth table decides the result's flag (what every
// bit beyond the array reads as) and its bytes, so no member is lost beyond
// the shorter array. The set natives (union, intersect, exclude,
// difference) reach the same entry with their operation codes.
#include <string>
#include "runtime/datatypes/bitset.h"
#include "tests/runtime/datatypes/block_test_support.h"

namespace zel::test {
namespace {

using blocks::mold;

class BitsetSetOps : public RuntimeTest {};

// A set of the listed bit numbers, complemented when `negated`.
Cell set_of(std::initializer_list<uint32_t> members, bool negated, uint32_t bytes) {
    Cell c;
    bitset::make_in(&c, bytes, negated ? 0xFF : 0);
    SeriesBuffer* buf = series::buffer_of(bitset::bits(&c));
    for (uint32_t n : members) {
        uint8_t mask = static_cast<uint8_t>(0x80u >> (n & 7));
        if (negated) buf->head_ptr()[n >> 3] &= static_cast<uint8_t>(~mask);
        else buf->head_ptr()[n >> 3] |= mask;
    }
    if (negated) buf->flags |= bitset::COMPLEMENTED;
    return c;
}

Cell apply(int32_t op, Cell a, Cell b) {
    Cell* saved = stack::arguments;
    Cell* base = stack::top;
    stack::arguments = base;
    stack::push(&a);
    stack::push(&b);
    bitset::do_bitwise(op);
    Cell r = *base;
    stack::top = base;
    stack::arguments = saved;
    return r;
}

struct Case {
    int32_t op;
    bool neg_a, neg_b;
    // Membership of bit 3 (in both arrays), bit 12 (only in the longer
    // one) and bit 1000 (beyond both).
    bool in3, in12, in1000;
};

TEST_F(BitsetSetOps, FlagAndBytesFollowEachTruthTable) {
    // a = {3} or its complement, 1 byte; b = {3, 12} or its complement, 2 bytes.
    const Case cases[] = {
        {9, false, false, true, true, false},   {9, true, true, false, true, true},
        {9, true, false, true, true, true},     {9, false, true, true, false, true},
        {10, false, false, true, false, false}, {10, true, true, false, false, true},
        {10, true, false, false, true, false},  {10, false, true, false, false, false},
        {11, false, false, false, false, false}, {11, true, true, false, true, false},
        {11, true, false, false, false, true},  {11, false, true, true, false, false},
        {12, false, false, false, true, false}, {12, true, true, false, true, false},
        {12, true, false, true, false, true},   {12, false, true, true, false, true},
        {5, true, true, false, true, true},    {6, true, false, false, true, false},
        {6, true, true, false, false, true},    {7, true, false, true, false, true},
    };
    for (const Case& c : cases) {
        Cell a = set_of({3}, c.neg_a, 1);
        Cell b = set_of({3, 12}, c.neg_b, 2);
        Cell r = apply(c.op, a, b);
        std::string label = "op " + std::to_string(c.op) + (c.neg_a ? " not-a" : " a") + (c.neg_b ? " not-b" : " b");
        EXPECT_EQ(bitset::test_bit(&r, 3), c.in3) << label;
        EXPECT_EQ(bitset::test_bit(&r, 12), c.in12) << label;
        EXPECT_EQ(bitset::test_bit(&r, 1000), c.in1000) << label;
    }
}

TEST_F(BitsetSetOps, LengthsOfAndAndIntersect) {
    Cell a = set_of({1}, false, 2);
    Cell b = set_of({1}, false, 4);
    EXPECT_EQ(series::buffer_of(bitset::bits(&(a = apply(6, a, b))))->length(), 2u);
    a = set_of({1}, false, 2);
    EXPECT_EQ(series::buffer_of(bitset::bits(&(a = apply(10, a, b))))->length(), 4u);
    // and~ with a complemented longer operand keeps the members past the shorter array.
    Cell na = set_of({}, true, 1);
    Cell lb = set_of({12}, false, 2);
    Cell r = apply(6, na, lb);
    EXPECT_TRUE(bitset::test_bit(&r, 12));
    EXPECT_EQ(mold(r), "make bitset! #{0008}");
}

TEST_F(BitsetSetOps, UniqueAnswersTheFirstAndOtherTypesAreRefused) {
    Cell a = set_of({5}, false, 1);
    Cell r = apply(8, a, set_of({}, false, 1));
    EXPECT_EQ(bitset::bits(&r), bitset::bits(&a));
    EXPECT_EQ(raised_id([&] { apply(5, a, blocks::I(1)); }), "invalid-type");
}

}  // namespace
}  // namespace zel::test
