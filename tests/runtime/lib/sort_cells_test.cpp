// sort_cells, the sorts with the comparison of integers or floats inlined,
// against the callback way the block sort takes for any other values: the
// very same permutation, unstable or stable, ascending or reversed, on many
// equal values and on every shape that steers the sorts differently.
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>
#include "runtime/actions.h"
#include "runtime/lib/sort.h"
#include "tests/runtime/test_support.h"

namespace zel {
namespace {

class SortCells : public test::RuntimeTest {};

// The callback way: a cell's compare action, by its sign, the operands
// exchanged for /reverse (u points at the flag).
int compare_by_action(const void* pa, const void* pb, void* u, void*) {
    Cell a = *static_cast<const Cell*>(pa), b = *static_cast<const Cell*>(pb);
    int32_t r = *static_cast<bool*>(u) ? actions::compare_int(&b, &a, COMP_SORT) : actions::compare_int(&a, &b, COMP_SORT);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// Keys for cell i of n, in shapes that take the sorts' different routes:
// small parts, sampled pivots, presorted runs, heavy ties.
enum Shape { RANDOM, FEW_VALUES, SORTED, REVERSED, MOSTLY_SORTED, ORGAN_PIPE, EQUAL };

int32_t key(Shape shape, size_t i, size_t n, std::mt19937& rng) {
    auto k = static_cast<int32_t>(i);
    switch (shape) {
        case RANDOM: return static_cast<int32_t>(rng());
        case FEW_VALUES: return static_cast<int32_t>(rng() % 5) - 2;
        case SORTED: return k / 3;
        case REVERSED: return -k / 3;
        case MOSTLY_SORTED: return rng() % 50 == 0 ? static_cast<int32_t>(rng() % (n + 1)) : k;
        case ORGAN_PIPE: return i < n / 2 ? k : static_cast<int32_t>(n - i);
        case EQUAL: return 7;
    }
    return 0;
}

// Floats of the same shapes, with zeros of both signs, infinities and NaNs
// (equal to anything) among them.
double float_key(int32_t k, std::mt19937& rng) {
    switch (rng() % 40) {
        case 0: return std::numeric_limits<double>::quiet_NaN();
        case 1: return -0.0;
        case 2: return 0.0;
        case 3: return std::numeric_limits<double>::infinity();
        case 4: return -std::numeric_limits<double>::infinity();
        default: return k / 4.0;
    }
}

// n cells of one type; w1 tags each with its input position and every third
// carries a new-line marker, so that equal values stay told apart.
std::vector<Cell> cells(sort::CellKey type, Shape shape, size_t n, std::mt19937& rng) {
    std::vector<Cell> out(n);
    for (size_t i = 0; i < n; ++i) {
        int32_t k = key(shape, i, n, rng);
        if (type == sort::CellKey::INTEGER) set_integer(&out[i], k);
        else set_float(&out[i], float_key(k, rng));
        out[i].w1 = static_cast<uint32_t>(i);
        if (i % 3 == 0) out[i].header |= FLAG_NEW_LINE;
    }
    return out;
}

TEST_F(SortCells, SameOrderAsTheCallbackWay) {
    const Shape shapes[] = {RANDOM, FEW_VALUES, SORTED, REVERSED, MOSTLY_SORTED, ORGAN_PIPE, EQUAL};
    // Past 511 cells the quicksort samples its pivots; at 17000 its sample grows.
    const size_t sizes[] = {0, 1, 2, 7, 8, 24, 25, 100, 512, 4097, 17000};
    std::mt19937 rng(58);
    for (sort::CellKey type : {sort::CellKey::INTEGER, sort::CellKey::FLOAT})
        for (Shape shape : shapes)
            for (size_t n : sizes)
                for (bool reverse : {false, true})
                    for (bool stable : {false, true}) {
                        SCOPED_TRACE(testing::Message() << (type == sort::CellKey::INTEGER ? "integers" : "floats") << " shape "
                                                        << shape << " n=" << n << " reverse " << reverse << " stable "
                                                        << stable);
                        auto inlined = cells(type, shape, n, rng);
                        auto called = inlined;
                        sort::sort_cells(inlined.data(), n, type, reverse, stable);
                        if (stable) sort::merge_sort(called.data(), n, sizeof(Cell), &reverse, nullptr, compare_by_action);
                        else sort::sort(called.data(), n, sizeof(Cell), &reverse, nullptr, compare_by_action);
                        if (n > 0) ASSERT_EQ(std::memcmp(inlined.data(), called.data(), n * sizeof(Cell)), 0);
                    }
}

}  // namespace
}  // namespace zel
