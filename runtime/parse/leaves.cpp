// Rules that match in one step: a single value, a datatype or typeset, skip,
// to or thru over a single value or a block of single-value alternatives,
// and a block of alternatives that each match in one step. Under keep, copy,
// set, ahead and not, and as to and thru themselves, such a rule is matched
// at once, with no entry pushed and popped and no round through the
// engine's states; so is a block of such alternatives met among rules.
//
// The engine's general way fires a trace event at each of those steps, so
// with a trace callback every rule goes that way and the callback sees every
// event; the outcome (the match, the input position, the values kept, copied
// or set) is the same either way.
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/word.h"
#include "runtime/parse/states.h"

namespace zel::parse {

namespace {

// A word's value when it has one, without raising anything (the general
// way raises the errors).
bool bound_value(const Cell* word, Cell* out) {
    if (word::context(word) == 0) return false;
    *out = *context::get(word);
    return cell::type(out) != TYPE_UNSET;
}

// The value types a rule matches as themselves at the input position.
bool plain_value(uint32_t t) {
    switch (t) {
        case TYPE_WORD: case TYPE_BLOCK: case TYPE_INTEGER: case TYPE_PAREN: case TYPE_DATATYPE:
        case TYPE_TYPESET: case TYPE_SET_WORD: case TYPE_GET_WORD: case TYPE_PATH: case TYPE_SET_PATH:
        case TYPE_GET_PATH:
            return false;
        default: return true;
    }
}

bool is_bar(const Cell* c) { return cell::type(c) == TYPE_WORD && keyword_of(c) == KW_BAR; }

// How an element of a block matches in one step: as a datatype or typeset
// (block and binary input; text input raises parse-unsupported the general
// way), or as a value matched as itself; written, or held by a word (a word
// held by a word is an error the general way raises). ONE_NOT: it does not.
enum OneStep { ONE_NOT, ONE_TYPE, ONE_VALUE };
OneStep one_step(const Machine& m, const Cell* element, Cell* v) {
    *v = *element;
    if (cell::type(v) == TYPE_WORD && (keyword_of(v) != KW_NONE || !bound_value(v, v))) return ONE_NOT;
    uint32_t t = cell::type(v);
    if (t == TYPE_DATATYPE || t == TYPE_TYPESET) return m.family == TEXT ? ONE_NOT : ONE_TYPE;
    return plain_value(t) ? ONE_VALUE : ONE_NOT;
}

}  // namespace

bool alternatives_leaf(Machine& m, const Cell* blk, bool* ok) {
    if (cell::type(&m.callback) == TYPE_FUNCTION) return false;
    int32_t start = m.pos;
    int32_t tail = tail_of(blk);
    // The block's cells are read by index: a binary input's value is loaded
    // to be typed, which may move buffers.
    for (int32_t k = static_cast<int32_t>(series::index(blk)); k < tail; k += 2) {
        const Cell* head = series::buffer_of(blk)->head_cell();
        if (k + 1 < tail && !is_bar(head + k + 1)) break;
        Cell v;
        OneStep step = one_step(m, head + k, &v);
        if (step == ONE_NOT) break;
        if (step == ONE_TYPE ? match_type(m, &v) : match_value(m, &v)) {
            *ok = true;
            return true;
        }
        m.pos = start;
        if (k + 1 >= tail) {
            *ok = false;
            return true;
        }
    }
    // An empty block, an empty alternative, a sequence or another rule: the
    // general way, from where the block began.
    m.pos = start;
    return false;
}

bool to_thru_leaf(Machine& m, int32_t i, bool thru, bool* ok) {
    if (cell::type(&m.callback) == TYPE_FUNCTION || i + 1 >= rules_tail(m)) return false;
    Cell v = rule_at(m, i + 1);
    if (cell::type(&v) == TYPE_WORD) {
        Keyword kw = keyword_of(&v);
        if (kw == KW_END) {
            to_end(m);
            *ok = true;
            m.ri = i + 1;
            return true;
        }
        if (kw != KW_NONE || !bound_value(&v, &v)) return false;
    }
    uint32_t t = cell::type(&v);
    if (t == TYPE_BLOCK) {
        bool simple;
        bool found = find_alternatives(m, &v, thru, &simple);
        if (!simple) return false;
        *ok = found;
    } else if (t == TYPE_WORD || plain_value(t)) {
        *ok = find_value(m, &v, thru);
    } else {
        return false;
    }
    m.ri = i + 1;
    return true;
}

bool leaf(Machine& m, int32_t i, bool* ok) {
    if (cell::type(&m.callback) == TYPE_FUNCTION || i >= rules_tail(m)) return false;
    Cell v = rule_at(m, i);
    if (cell::type(&v) == TYPE_WORD) {
        switch (keyword_of(&v)) {
            case KW_SKIP:
                *ok = m.pos < end_of(m);
                if (*ok) ++m.pos;
                m.ri = i;
                return true;
            case KW_TO: return to_thru_leaf(m, i, false, ok);
            case KW_THRU: return to_thru_leaf(m, i, true, ok);
            case KW_NONE:
                // A command's argument: a word held by the word is matched as it is.
                if (!bound_value(&v, &v)) return false;
                break;
            default: return false;
        }
    }
    uint32_t t = cell::type(&v);
    if (t == TYPE_BLOCK) {
        if (!alternatives_leaf(m, &v, ok)) return false;
        m.ri = i;
        return true;
    }
    if (t == TYPE_DATATYPE || t == TYPE_TYPESET) {
        if (m.family == TEXT) return false;
        *ok = match_type(m, &v);
        m.ri = i;
        return true;
    }
    if (t != TYPE_WORD && !plain_value(t)) return false;
    *ok = match_value(m, &v);
    m.ri = i;
    return true;
}

}  // namespace zel::parse
