// The series actions vector! has of its own: append and insert (one
// implementation), change, find, select and sort. The others come from
// string! and the series engine, which reach the elements through
// vector.cpp's accessors.
#include <algorithm>
#include <cmath>
#include <type_traits>
#include <cstring>
#include <vector>
#include "runtime/actions.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/none.h"
#include "runtime/datatypes/number_common.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/vector.h"
#include "runtime/errors.h"
#include "runtime/memory/ownership.h"
#include "runtime/stack.h"

namespace zel::vector {

namespace {

// The values a modifying action writes: a block's elements from its head
// (at most `part` when part >= 0), or the one value. Each must have the
// element type; they are checked before anything changes.
struct Source {
    Cell holder;       // the block (its node keeps the cells), or the value
    bool block;
    uint32_t count;
    const Cell* at(uint32_t i) {
        if (!block) return &holder;
        uint32_t n;
        return number::cells_of(&holder, &n) + i;
    }
};

Source source_of(Cell* v, Cell* value, int32_t part) {
    Source s{*value, number::is_block_type(cell::type(value)), 1};
    if (s.block) {
        uint32_t n;
        number::cells_of(value, &n);
        s.count = part >= 0 && static_cast<uint32_t>(part) < n ? static_cast<uint32_t>(part) : n;
    }
    for (uint32_t i = 0; i < s.count; ++i)
        if (cell::type(s.at(i)) != element_type(v)) fire(ERR_SCRIPT, "invalid-arg", s.at(i));
    return s;
}

// Writes the source `dup` times from element position pos (the room is there).
void write(Cell* v, int64_t pos, Source& s, int64_t dup) {
    uint32_t width = series::unit_of(v), type = element_type(v);
    uint8_t* p = series::unit_at(v, pos);
    for (uint32_t i = 0; i < s.count; ++i) insert_kernel(p + int64_t{i} * width, width, type, s.at(i));
    size_t once = size_t{s.count} * width;
    for (int64_t k = 1; k < dup; ++k) std::memcpy(p + k * once, p, once);
}

int64_t total_of(const Source& s, int32_t dup) {
    int64_t total = int64_t{s.count} * (dup > 1 ? dup : 1);
    if (total > INT32_MAX) fire(ERR_INTERNAL, "no-memory");
    return total;
}

}  // namespace

Cell* append(Cell* v, Cell* value, int32_t part, bool, int32_t dup, bool append_) {
    Source s = source_of(v, value, part);
    int64_t total = total_of(s, dup);
    int64_t len = series::length_of_buffer(v);
    int64_t pos = append_ ? len : std::min<int64_t>(series::index(v), len);
    if (total == 0) return v;
    ownership::Event e = append_ ? ownership::EV_APPEND : ownership::EV_INSERT;
    bool told = ownership::before(v, e, value, static_cast<int32_t>(pos), static_cast<int32_t>(total));
    series::open_gap(series::node(v), pos, total, true);
    write(v, pos, s, dup);
    ownership::after_if(told, v, e, value, static_cast<int32_t>(pos), static_cast<int32_t>(total));
    v->w1 = append_ ? 0 : static_cast<uint32_t>(pos + total);
    return v;
}

Cell* change(Cell* v, Cell* value, int32_t part, bool, int32_t dup) {
    int64_t len = series::length_of_buffer(v);
    int64_t pos = std::min<int64_t>(series::index(v), len);
    // Another vector gives its elements when they are of the same kind;
    // they are copied first, since the vector may be the one changed.
    std::vector<uint8_t> elements;
    Source s{};
    if (cell::type(value) == TYPE_VECTOR) {
        if (element_type(value) != element_type(v) || series::unit_of(value) != series::unit_of(v))
            fire(ERR_SCRIPT, "invalid-arg", value);
        int64_t n = series::get_length(value, false);
        const uint8_t* from = series::unit_at(value, series::index(value));
        elements.assign(from, from + n * series::unit_of(value));
        s = Source{*value, false, static_cast<uint32_t>(n)};
    } else {
        s = source_of(v, value, -1);
    }
    int64_t total = total_of(s, dup);
    int64_t replaced = std::min<int64_t>(part >= 0 ? part : total, len - pos);
    bool told = ownership::before(v, ownership::EV_CHANGE, value, static_cast<int32_t>(pos), static_cast<int32_t>(replaced));
    if (total > replaced) series::open_gap(series::node(v), pos + replaced, total - replaced, true);
    else if (total < replaced) series::remove_units(series::node(v), pos + total, replaced - total);
    if (cell::type(value) == TYPE_VECTOR) {
        uint8_t* p = series::unit_at(v, pos);
        for (int64_t k = 0; k < (dup > 1 ? dup : 1) && !elements.empty(); ++k)
            std::memcpy(p + k * int64_t(elements.size()), elements.data(), elements.size());
    } else {
        write(v, pos, s, dup);
    }
    ownership::after_if(told, v, ownership::EV_CHANGE, value, static_cast<int32_t>(pos), static_cast<int32_t>(total));
    v->w1 = static_cast<uint32_t>(std::min(pos + total, series::length_of_buffer(v)));
    return v;
}

namespace {

// The number a find value stands for, compared with the elements.
bool wanted(const Cell* value, uint32_t type, double* out) {
    switch (cell::type(value)) {
        case TYPE_INTEGER: case TYPE_CHAR: *out = integer::get(value); return true;
        case TYPE_FLOAT: case TYPE_PERCENT: *out = float_::get(value); return type != TYPE_CHAR;
        default: return false;
    }
}

double element_at(const Cell* v, int64_t pos) {
    const uint8_t* p = series::unit_at(v, pos);
    uint32_t width = series::unit_of(v);
    if (floating(element_type(v))) return get_float(p, width);
    int64_t e = get_int(p, width);
    if (element_type(v) == TYPE_CHAR) e &= (int64_t{1} << (8 * width)) - 1;
    return double(e);
}

// The position of the value from the head (forward), or -1; /last and
// /reverse search backward, /skip steps by records, /part bounds the range.
int64_t position_of(Cell* v, Cell* value, Cell* part, Cell* skip, bool last, bool reverse) {
    double want;
    if (!wanted(value, element_type(v), &want)) return -1;
    int64_t len = series::length_of_buffer(v);
    int64_t from = std::min<int64_t>(series::index(v), len), end = len;
    int64_t step = 1;
    if (skip) {
        if (cell::type(skip) != TYPE_INTEGER || integer::get(skip) < 1) series::bad_refine("skip", skip);
        step = integer::get(skip);
    }
    if (part) end = std::clamp<int64_t>(from + series::part_count(v, part), 0, len);
    if (last) {
        for (int64_t i = end - 1; i >= from; i -= step)
            if (element_at(v, i) == want) return i;
        return -1;
    }
    if (reverse) {
        for (int64_t i = from - 1; i >= 0; i -= step)
            if (element_at(v, i) == want) return i;
        return -1;
    }
    for (int64_t i = from; i < end; i += step)
        if (element_at(v, i) == want) return i;
    return -1;
}

}  // namespace

Cell* find(Cell* v, Cell* value, Cell* part, bool, bool, bool, bool, Cell*, Cell* skip, bool last, bool reverse,
           bool tail, bool match) {
    int64_t at;
    if (match) {
        double want;
        at = series::index(v);
        if (at >= series::length_of_buffer(v) || !wanted(value, element_type(v), &want) || element_at(v, at) != want)
            return none::value();
    } else {
        at = position_of(v, value, part, skip, last, reverse);
        if (at < 0) return none::value();
    }
    v->w1 = static_cast<uint32_t>(at + (tail || match ? 1 : 0));
    return v;
}

Cell* select(Cell* v, Cell* value, Cell* part, bool, bool, bool, bool, Cell*, Cell* skip, bool last,
             bool reverse) {
    int64_t at = position_of(v, value, part, skip, last, reverse);
    if (at < 0 || at + 1 >= series::length_of_buffer(v)) return none::value();
    return series::value_at(v, at + 1);
}

// Sorts the elements by value (/reverse: descending), from the head or over
// /part; a comparator or /skip records are refused.
Cell* sort(Cell* v, bool, Cell* skip, Cell* comparator, Cell* part, bool, bool reverse, bool) {
    if (skip) series::bad_refine("skip", skip);
    if (comparator) series::bad_refine("compare", comparator);
    int64_t len = series::length_of_buffer(v);
    int64_t from = std::min<int64_t>(series::index(v), len), n = len - from;
    if (part) n = std::clamp<int64_t>(series::part_count(v, part), 0, n);
    if (n < 2) return v;
    bool told = ownership::before(v, ownership::EV_SORT, nullptr, static_cast<int32_t>(from), static_cast<int32_t>(n));
    uint32_t width = series::unit_of(v), type = element_type(v);
    uint8_t* p = series::unit_at(v, from);
    auto run = [&](auto zero) {
        using T = decltype(zero);
        std::vector<T> items(static_cast<size_t>(n));
        std::memcpy(items.data(), p, static_cast<size_t>(n) * sizeof(T));
        // NaNs sort last in either direction, so the order stays strict.
        auto less = [](T a, T b) {
            if constexpr (std::is_floating_point_v<T>) {
                if (std::isnan(b)) return !std::isnan(a);
                if (std::isnan(a)) return false;
            }
            return a < b;
        };
        if (reverse) std::stable_sort(items.begin(), items.end(), [&](T a, T b) { return less(b, a); });
        else std::stable_sort(items.begin(), items.end(), less);
        std::memcpy(p, items.data(), static_cast<size_t>(n) * sizeof(T));
    };
    if (floating(type)) {
        if (width == 4) run(float{}); else run(double{});
    } else if (type == TYPE_CHAR) {
        if (width == 1) run(uint8_t{}); else if (width == 2) run(uint16_t{}); else run(uint32_t{});
    } else {
        if (width == 1) run(int8_t{}); else if (width == 2) run(int16_t{}); else run(int32_t{});
    }
    ownership::after_if(told, v, ownership::EV_SORT, nullptr, static_cast<int32_t>(from), static_cast<int32_t>(n));
    return v;
}

}  // namespace zel::vector
