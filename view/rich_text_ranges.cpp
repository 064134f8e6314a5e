// The rich-text dialect's last pass over its ranges, done on the cells:
// entries (a pair, then its styles up to the next pair) of the same range
// become one, colours first, and the entries are ordered by start, the
// longer first, each moved back only past those that belong after it.
// The steps are the Zel rule's, in its order, so the block ends as the
// rule leaves it, new-line marks included.
#include <unordered_map>
#include <vector>
#include "view/layout_routines.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/series.h"

namespace zel::view_routines {

namespace {

bool is_pair(const Cell& c) { return cell::type(&c) == TYPE_PAIR; }
uint64_t key_of(const Cell& c) {
    return static_cast<uint64_t>(static_cast<uint32_t>(pair::x(&c))) << 32 | static_cast<uint32_t>(pair::y(&c));
}

}  // namespace

// optimize-ranges out: true once the block at its head, starting with a
// pair (or empty), is merged and ordered; false, untouched, otherwise.
void optimize_ranges(Cell* args, int) {
    Cell* out = &args[0];
    int32_t n = block::rs_length_q(out);
    // A block something watches (an owner told of changes, a plan made of
    // it) is left to the Zel steps, whose writes tell them.
    if (series::index(out) != 0 || n < 0 || (series::buffer_of(out)->flags & SERIES_WATCHED))
        return (void)set_logic(&args[0], false);
    if (n == 0) return (void)set_logic(&args[0], true);
    const Cell* head = block::rs_abs_at(out, 0);
    std::vector<Cell> v(head, head + n);
    if (!v.empty() && !is_pair(v[0])) return (void)set_logic(&args[0], false);
    std::unordered_map<uint64_t, int> counts;
    for (const Cell& c : v)
        if (is_pair(c)) ++counts[key_of(c)];
    auto entry_end = [&](size_t p) {
        ++p;
        while (p < v.size() && !is_pair(v[p])) ++p;
        return p;
    };
    size_t pos = 0;
    while (pos < v.size()) {
        Cell a = v[pos];
        size_t end = entry_end(pos);
        if (counts[key_of(a)] > 1) {
            for (;;) {
                size_t found = end;
                while (found < v.size() && !(is_pair(v[found]) && key_of(v[found]) == key_of(a))) ++found;
                if (found >= v.size()) break;
                size_t vend = entry_end(found);
                std::vector<Cell> vals(v.begin() + static_cast<std::ptrdiff_t>(found) + 1,
                                       v.begin() + static_cast<std::ptrdiff_t>(vend));
                v.erase(v.begin() + static_cast<std::ptrdiff_t>(found), v.begin() + static_cast<std::ptrdiff_t>(vend));
                size_t at = !vals.empty() && cell::type(&vals[0]) == TYPE_TUPLE ? pos + 1 : end;
                v.insert(v.begin() + static_cast<std::ptrdiff_t>(at), vals.begin(), vals.end());
                end = entry_end(pos);
            }
        }
        size_t next = end;
        size_t ins = pos;
        while (ins > 0) {
            size_t prev = ins - 1;
            while (!is_pair(v[prev])) --prev;
            const Cell& b = v[prev];
            if (pair::x(&b) > pair::x(&a) || (pair::x(&b) == pair::x(&a) && pair::y(&b) < pair::y(&a))) ins = prev;
            else break;
        }
        if (ins != pos) {
            std::vector<Cell> entry(v.begin() + static_cast<std::ptrdiff_t>(pos),
                                    v.begin() + static_cast<std::ptrdiff_t>(end));
            v.erase(v.begin() + static_cast<std::ptrdiff_t>(pos), v.begin() + static_cast<std::ptrdiff_t>(end));
            v.insert(v.begin() + static_cast<std::ptrdiff_t>(ins), entry.begin(), entry.end());
            v[ins].header |= FLAG_NEW_LINE;
        }
        pos = next;
    }
    // Merging only removes cells: the block is rewritten in place, with no
    // allocation while its values are held here alone.
    Cell* cells = block::rs_abs_at(out, 0);
    for (size_t i = 0; i < v.size(); ++i) cells[i] = v[i];
    if (static_cast<int32_t>(v.size()) < n)
        series::remove_units(series::node(out), static_cast<int64_t>(v.size()), n - static_cast<int64_t>(v.size()));
    set_logic(&args[0], true);
}

}  // namespace zel::view_routines
