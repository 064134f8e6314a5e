// The rich-text dialect's last pass over its ranges, done on the cells:
// entries (a pair, then its styles up to the next pair) of the same range
// become one, colours first, and the entries are ordered by start, the
// longer first, each moved back only past those that belong after it.
// The steps are the Zel rule's, in its order, so the block ends as the
// rule leaves it, new-line marks included.
#include <unordered_map>
#include <vector>
#include "view/layout_routines.h"
#include "view/fast_paths.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/block_support.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/word.h"

namespace zel::view_routines {

namespace {

bool is_pair(const Cell& c) { return cell::type(&c) == TYPE_PAIR; }
uint64_t key_of(const Cell& c) {
    return static_cast<uint64_t>(static_cast<uint32_t>(pair::x(&c))) << 32 | static_cast<uint32_t>(pair::y(&c));
}

bool watched(const Cell& c) { return (series::buffer_of(&c)->flags & SERIES_WATCHED) != 0; }

}  // namespace

// The word after the key's spelling at a key's place in a block of pairs
// (key, word, key, word...), or null.
const Cell* word_after(const Cell* pairs, const Cell* key) {
    int64_t n = block::cell_count(pairs);
    for (int64_t k = block::index_of(pairs); k + 1 < n; k += 2) {
        const Cell* c = block::cell_ptr(pairs, k);
        if (cell::type(c) == TYPE_WORD && word::symbol(c) == word::symbol(key))
            return cell::type(c + 1) == TYPE_WORD ? c + 1 : nullptr;
    }
    return nullptr;
}

// pop-style stack out text style names: what pop does for the entry on top
// of the stack when it opened the style being closed (its start, then the
// style's letter spelled as the style is, or a block of that letter and
// its values): a range from the start to the text's tail, if it is not
// empty, appended to out on a line of its own with what the style adds
// (its name from `names`, pairs of letter and name; a font's values; or
// `backdrop`, the name of bg in `names`, and the colour), and the entry
// cleared. Answers the cleared entry, as pop does, or none, having changed
// nothing, for every other entry (a style that does not match, an odd
// stack, text or entry), which pop's own steps take.
void pop_style(Cell* args, int) {
    static Sym n_f{"f"}, n_bg{"bg"};
    Cell stack = args[0], out = args[1], text = args[2], style = args[3], names = args[4];
    set_none(&args[0]);
    if (cell::type(&stack) != TYPE_BLOCK || cell::type(&out) != TYPE_BLOCK || cell::type(&text) != TYPE_STRING ||
        cell::type(&names) != TYPE_BLOCK || watched(stack) || watched(out) ||
        series::node(&stack) == series::node(&out))
        return;
    int64_t len = block::cell_count(&stack);
    if (len < 2) return;
    const Cell* entry = block::cell_ptr(&stack, len - 2);
    if (cell::type(&entry[0]) != TYPE_INTEGER) return;
    // The style's letter, and what follows the range: a word, then (a
    // backdrop) a value, or (a font) the values of the block.
    Cell letter = entry[1], word, value, values;
    set_none(&word);
    set_none(&value);
    set_none(&values);
    if (cell::type(&entry[1]) == TYPE_BLOCK) {
        values = entry[1];
        if (series::node(&values) == series::node(&out)) return;
        int64_t at = block::index_of(&values), n = block::cell_count(&values);
        if (at >= n) return;
        letter = *block::cell_ptr(&values, at);
        values.w1 = static_cast<uint32_t>(at + 1);
        if (cell::type(&letter) != TYPE_WORD) return;
        uint32_t id = symbol::resolve(word::symbol(&letter));
        if (id == n_bg.get()) {
            if (at + 1 >= n) return;
            value = *block::cell_ptr(&values, at + 1);
        }
        if (id != n_f.get()) set_none(&values);
    } else if (cell::type(&letter) == TYPE_WORD) {
        // (pop's steps take a font's or backdrop's letter standing alone.)
        uint32_t id = symbol::resolve(word::symbol(&letter));
        if (id == n_f.get() || id == n_bg.get()) return;
    } else {
        return;
    }
    if (cell::type(&letter) != TYPE_WORD || word::symbol(&letter) != word::symbol(&style)) return;
    if (cell::type(&values) == TYPE_NONE) {
        const Cell* name = word_after(&names, &letter);
        if (!name) return;
        word = *name;
        cell::clear_new_line(&word);
    }
    int64_t start = cell::get_int(&entry[0]);
    int64_t text_len = series::length_of_buffer(&text) - static_cast<int64_t>(series::index(&text));
    int64_t tail = 1 + (text_len > 0 ? text_len : 0);
    if (start < tail) {
        int64_t size = tail - start;
        if (start < INT32_MIN || size > INT32_MAX) return;
        Cell range;
        pair::make_in(&range, static_cast<int32_t>(start), static_cast<int32_t>(size));
        range.header |= FLAG_NEW_LINE;
        block::append_whole(&out, &range, false);
        if (cell::type(&values) == TYPE_BLOCK) {
            block::append_whole(&out, &values, false);
        } else {
            block::append_whole(&out, &word, false);
            if (cell::type(&word) == TYPE_WORD && symbol::resolve(word::symbol(&letter)) == n_bg.get())
                block::append_whole(&out, &value, true);
        }
    }
    Cell cleared = stack;
    cleared.w1 = static_cast<uint32_t>(len - 2);
    args[0] = *series::clear(&cleared);
}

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
