// Reading the input and matching single values: one value at the position,
// a value repeated, a value searched for (to, thru). These run in tight
// loops of their own: no entry is pushed per unit.
//
// A text or binary buffer's address is taken afresh by each routine and
// used only until it returns; none of them allocates or runs user code
// while it holds one.
#include <cstring>
#include <string>
#include <vector>
#include "runtime/actions.h"
#include "runtime/cells.h"
#include "runtime/datatype.h"
#include "runtime/datatypes/bitset.h"
#include "runtime/datatypes/char.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/lexer/lexer.h"
#include "runtime/parse/machine.h"
#include "runtime/words.h"

namespace zel::parse {

Family family_of(uint32_t type) {
    if (type == TYPE_BINARY) return BYTES;
    if (any_string(type)) return TEXT;
    return CELLS;
}

namespace {

// A read-only view of a text or binary buffer, valid until the next allocation.
struct Units {
    const uint8_t* p;
    uint32_t unit;
    explicit Units(const Cell* s) {
        SeriesBuffer* b = series::buffer_of(s);
        p = b->head_ptr();
        unit = b->unit();
    }
    uint32_t at(int32_t i) const {
        switch (unit) {
            case 1: return p[i];
            case 2: return reinterpret_cast<const uint16_t*>(p)[i];
            default: return reinterpret_cast<const uint32_t*>(p)[i];
        }
    }
};

inline uint32_t folded(uint32_t c, bool strict) { return strict ? c : string::fold(c); }

// The units a text or binary rule value stands for, as code points or
// bytes: a tag with its brackets; text matched against binary input as UTF-8.
struct Pattern {
    std::u32string units;
    explicit Pattern(const Cell* v, Family input) {
        if (!v) return;
        uint32_t t = cell::type(v);
        if (t == TYPE_CHAR) {
            units.push_back(char_::code_point(v));
            return;
        }
        if (t == TYPE_TAG) units.push_back('<');
        Units u(v);
        int32_t from = static_cast<int32_t>(series::index(v)), to = tail_of(v);
        for (int32_t i = from; i < to; ++i) {
            uint32_t c = u.at(i);
            if (input == BYTES && t != TYPE_BINARY && c >= 0x80) {
                // UTF-8 bytes of the code point
                if (c < 0x800) {
                    units.push_back(0xC0 | (c >> 6));
                } else {
                    if (c < 0x10000) {
                        units.push_back(0xE0 | (c >> 12));
                    } else {
                        units.push_back(0xF0 | (c >> 18));
                        units.push_back(0x80 | ((c >> 12) & 0x3F));
                    }
                    units.push_back(0x80 | ((c >> 6) & 0x3F));
                }
                units.push_back(0x80 | (c & 0x3F));
            } else {
                units.push_back(c);
            }
        }
        if (t == TYPE_TAG) units.push_back('>');
    }
};

bool textual(uint32_t t) { return any_string(t) || t == TYPE_BINARY; }

// Whether the pattern lies at index i (before end); folding applies to text only.
bool units_at(const Units& in, int32_t i, int32_t end, const std::u32string& pat, bool fold) {
    if (static_cast<int64_t>(end) - i < static_cast<int64_t>(pat.size())) return false;
    for (size_t k = 0; k < pat.size(); ++k) {
        uint32_t c = in.at(i + static_cast<int32_t>(k));
        if (c != pat[k] && !(fold && string::fold(c) == string::fold(pat[k]))) return false;
    }
    return true;
}

// One unit matched by a char or bitset at index i.
inline bool unit_matches(const Units& in, int32_t i, uint32_t type, uint32_t want, const Cell* v, bool fold) {
    uint32_t c = in.at(i);
    if (type == TYPE_BITSET) return bitset::test_bit(v, c);
    return fold ? string::fold(c) == want : c == want;
}

bool cell_matches(const Machine& m, int32_t i, const Cell* v) {
    Cell here = *(series::buffer_of(&m.input)->head_cell() + i);
    Cell rule = *v;
    uint32_t t = cell::type(&rule);
    uint32_t ht = cell::type(&here);
    if (t == TYPE_LIT_WORD && ht >= TYPE_WORD && ht <= TYPE_REFINEMENT) {
        // A lit-word against a word, the commonest test of block input, as
        // the word's compare answers it: a word or lit-word of the symbol,
        // in any letters unless strict.
        if (ht != TYPE_WORD && ht != TYPE_LIT_WORD) return false;
        uint32_t a = word::symbol(&here), b = word::symbol(&rule);
        return a == b || (!m.strict && symbol::resolve(a) == symbol::resolve(b));
    }
    int32_t op = m.strict ? COMP_STRICT_EQUAL : COMP_EQUAL;
    if (t == TYPE_LIT_WORD || t == TYPE_LIT_PATH) op = m.strict ? COMP_EQUAL_WORD : COMP_NOT_EQUAL_WORD;
    if (t == TYPE_LIT_PATH) {
        if (cell::type(&here) != TYPE_PATH) return false;
        cell::set_type(&rule, TYPE_PATH);
        op = m.strict ? COMP_STRICT_EQUAL : COMP_EQUAL;
    }
    return actions::compare(&here, &rule, op);
}

}  // namespace

bool match_value(Machine& m, const Cell* v) {
    int32_t end = end_of(m);
    uint32_t t = cell::type(v);
    if (m.family == CELLS) {
        if (m.pos >= end) return false;
        if (!cell_matches(m, m.pos, v)) return false;
        ++m.pos;
        return true;
    }
    if (m.pos >= end) return textual(t) && series::length_of_buffer(v) <= series::index(v);
    Units in(&m.input);
    bool fold = m.family == TEXT && !m.strict;
    if (t == TYPE_CHAR || t == TYPE_BITSET) {
        uint32_t want = t == TYPE_CHAR ? folded(char_::code_point(v), !fold) : 0;
        if (!unit_matches(in, m.pos, t, want, v, fold)) return false;
        ++m.pos;
        return true;
    }
    if (!textual(t)) return false;
    Pattern pat(v, m.family);
    Units again(&m.input);
    if (!units_at(again, m.pos, end, pat.units, fold)) return false;
    m.pos += static_cast<int32_t>(pat.units.size());
    return true;
}

bool match_type(Machine& m, const Cell* v) {
    int32_t end = end_of(m);
    if (m.pos >= end) return false;
    uint32_t t;
    int32_t step = 1;
    if (m.family == CELLS) {
        t = cell::type(series::buffer_of(&m.input)->head_cell() + m.pos);
    } else {
        // Binary input holds source text: the value it starts with is loaded
        // (no collection can run meanwhile, so the bytes stay in place).
        const uint8_t* p = series::buffer_of(&m.input)->head_ptr() + m.pos;
        int32_t consumed = 0;
        set_none(&m.scratch[1]);
        lexer::scan(&m.scratch[1], p, static_cast<uint32_t>(end - m.pos), true, true, true, false, &consumed,
                    nullptr, nullptr, nullptr);
        t = cell::type(&m.scratch[1]);
        set_none(&m.scratch[1]);
        step = consumed;
        if (step <= 0) return false;
    }
    bool ok = cell::type(v) == TYPE_DATATYPE ? datatype::type_of(v) == t : typeset::contains(v, t);
    if (ok) m.pos += step;
    return ok;
}

bool loop_value(Machine& m, const Cell* v, int32_t min, int32_t max) {
    int32_t end = end_of(m);
    uint32_t t = cell::type(v);
    int32_t n = 0;
    bool last_ok = true;
    if (m.family != CELLS && (t == TYPE_CHAR || t == TYPE_BITSET)) {
        Units in(&m.input);
        bool fold = m.family == TEXT && !m.strict;
        uint32_t want = t == TYPE_CHAR ? folded(char_::code_point(v), !fold) : 0;
        while ((max < 0 || n < max) && m.pos < end) {
            if (!unit_matches(in, m.pos, t, want, v, fold)) {
                last_ok = false;
                break;
            }
            ++m.pos;
            ++n;
        }
    } else if (m.family != CELLS && textual(t)) {
        Pattern pat(v, m.family);
        Units in(&m.input);
        bool fold = m.family == TEXT && !m.strict;
        int32_t step = static_cast<int32_t>(pat.units.size());
        while (max < 0 || n < max) {
            if (m.pos >= end && step > 0) break;
            if (!units_at(in, m.pos, end, pat.units, fold)) {
                last_ok = false;
                break;
            }
            m.pos += step;
            ++n;
            if (step == 0) break;  // an empty value matches once: looping on it would not end
        }
    } else if (m.family == CELLS) {
        while ((max < 0 || n < max) && m.pos < end) {
            if (!cell_matches(m, m.pos, v)) {
                last_ok = false;
                break;
            }
            ++m.pos;
            ++n;
        }
    } else {
        last_ok = false;
    }
    (void)last_ok;
    return n >= min && (max < 0 || n <= max);
}

bool find_value(Machine& m, const Cell* v, bool thru) {
    int32_t end = end_of(m);
    uint32_t t = cell::type(v);
    if (m.family == CELLS) {
        for (int32_t i = m.pos; i < end; ++i) {
            if (cell_matches(m, i, v)) {
                m.pos = thru ? i + 1 : i;
                return true;
            }
        }
        return false;
    }
    bool fold = m.family == TEXT && !m.strict;
    if (t == TYPE_CHAR || t == TYPE_BITSET) {
        Units in(&m.input);
        uint32_t want = t == TYPE_CHAR ? folded(char_::code_point(v), !fold) : 0;
        if (t == TYPE_CHAR && !fold && in.unit == 1) {
            // (The position may be past a /part limit: a mark or an insert puts it there.)
            if (want > 0xFF || m.pos >= end) return false;
            const void* hit = std::memchr(in.p + m.pos, static_cast<int>(want), static_cast<size_t>(end - m.pos));
            if (!hit) return false;
            int32_t i = static_cast<int32_t>(static_cast<const uint8_t*>(hit) - in.p);
            m.pos = thru ? i + 1 : i;
            return true;
        }
        for (int32_t i = m.pos; i < end; ++i) {
            if (unit_matches(in, i, t, want, v, fold)) {
                m.pos = thru ? i + 1 : i;
                return true;
            }
        }
        return false;
    }
    if (!textual(t)) fire(ERR_SCRIPT, "parse-rule", v);
    Pattern pat(v, m.family);
    Units in(&m.input);
    int32_t n = static_cast<int32_t>(pat.units.size());
    for (int32_t i = m.pos; i + n <= end; ++i) {
        if (units_at(in, i, end, pat.units, fold)) {
            m.pos = thru ? i + n : i;
            return true;
        }
    }
    return false;
}

namespace {

// The bytes that start a match of a block of char alternatives, kept for
// the block last scanned: a loop scans with the same block again and again.
// Chars are immutable, so the block's cells alone tell whether it changed.
struct CharTable {
    Node node = 0;
    uint32_t index = 0;
    bool fold = false;
    std::vector<Cell> cells;
    bool hit[256];
};
CharTable char_table;

bool same_cells(const CharTable& t, Node node, uint32_t index, bool fold, const Cell* c, const Cell* tail) {
    if (t.node != node || t.index != index || t.fold != fold) return false;
    size_t n = static_cast<size_t>(tail - c);
    return n == t.cells.size() && std::memcmp(c, t.cells.data(), n * sizeof(Cell)) == 0;
}

bool scan_table(Machine& m, const Units& in, int32_t end, bool thru) {
    for (int32_t i = m.pos; i < end; ++i) {
        if (char_table.hit[in.p[i]]) {
            m.pos = thru ? i + 1 : i;
            return true;
        }
    }
    return false;
}

bool is_bar(const Cell* c) {
    return cell::type(c) == TYPE_WORD && symbol::resolve(word::symbol(c)) == symbol::resolve(words::bar);
}

}  // namespace

bool find_alternatives(Machine& m, const Cell* blk, bool thru, bool* simple) {
    *simple = false;
    if (m.family == CELLS) return false;
    SeriesBuffer* b = series::buffer_of(blk);
    const Cell* head = b->head_cell() + series::index(blk);
    const Cell* tail = b->tail_cell();
    int32_t end = end_of(m);
    bool fold = m.family == TEXT && !m.strict;
    Units in(&m.input);
    if (in.unit == 1 && same_cells(char_table, series::node(blk), series::index(blk), fold, head, tail)) {
        *simple = true;
        return scan_table(m, in, end, thru);
    }
    // One value each, separated by |.
    bool chars_only = true;
    int32_t count = 0;
    for (const Cell* c = head; c < tail; ++c, ++count) {
        uint32_t t = cell::type(c);
        if (count & 1) {
            if (!is_bar(c)) return false;
        } else if (t == TYPE_CHAR) {
        } else if (t == TYPE_BITSET || (textual(t) && series::length_of_buffer(c) > series::index(c))) {
            chars_only = false;
        } else {
            return false;
        }
    }
    if (count == 0 || !(count & 1)) return false;
    *simple = true;
    if (chars_only && in.unit == 1) {
        CharTable& t = char_table;
        if (!same_cells(t, series::node(blk), series::index(blk), fold, head, tail)) {
            t.node = series::node(blk);
            t.index = series::index(blk);
            t.fold = fold;
            t.cells.assign(head, tail);
            for (uint32_t u = 0; u < 256; ++u) {
                t.hit[u] = false;
                for (const Cell* c = head; c < tail; c += 2) {
                    uint32_t want = char_::code_point(c);
                    if (want == u || (fold && string::fold(want) == string::fold(u))) t.hit[u] = true;
                }
            }
        }
        return scan_table(m, in, end, thru);
    }
    struct Alt {
        Pattern text;
        Cell bits;
        bool is_bits;
    };
    std::vector<Alt> alts;
    for (const Cell* c = head; c < tail; c += 2) {
        if (cell::type(c) == TYPE_BITSET) alts.push_back(Alt{Pattern(nullptr, m.family), *c, true});
        else alts.push_back(Alt{Pattern(c, m.family), Cell{}, false});
    }
    Units again(&m.input);
    for (int32_t i = m.pos; i < end; ++i) {
        for (const Alt& a : alts) {
            int32_t n = a.is_bits ? 1 : static_cast<int32_t>(a.text.units.size());
            bool hit = a.is_bits ? bitset::test_bit(&a.bits, again.at(i)) : units_at(again, i, end, a.text.units, fold);
            if (hit) {
                m.pos = thru ? i + n : i;
                return true;
            }
        }
    }
    return false;
}

void unit_value(const Machine& m, int32_t index, Cell* out) {
    if (m.family == CELLS) {
        *out = *(series::buffer_of(&m.input)->head_cell() + index);
        cell::clear_new_line(out);
        return;
    }
    uint32_t c = Units(&m.input).at(index);
    if (m.family == BYTES) {
        set_integer(out, static_cast<int32_t>(c));
    } else {
        cell::set(out, TYPE_CHAR);
        char_::set_code_point(out, c);
    }
}

void copy_range(const Machine& m, int32_t from, int32_t to, Cell* out) {
    Cell src = input_at(m, from);
    // Text and bytes copy as series! copies them, without the action's
    // dispatch and /part decoding: one copy for each kept field.
    if (m.family != CELLS && 0 <= from && from <= to && to <= series::length_of_buffer(&src)) {
        series::copy_units(&src, from, to - from, out);
        return;
    }
    Cell part;
    set_integer(&part, to - from);
    actions::copy(&src, out, &part, false, nullptr);
}

}  // namespace zel::parse
