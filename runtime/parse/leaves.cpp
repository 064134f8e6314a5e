// Rules that match in one step: a single value, skip, and to or thru over a
// single value or a block of single-value alternatives. Under keep, copy and
// set, and as to and thru themselves, such a rule is matched at once, with
// no entry pushed and popped and no round through the engine's states.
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

}  // namespace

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
                if (cell::type(&v) == TYPE_WORD) break;
                if (!plain_value(cell::type(&v))) return false;
                break;
            default: return false;
        }
    } else if (!plain_value(cell::type(&v))) {
        return false;
    }
    *ok = match_value(m, &v);
    m.ri = i;
    return true;
}

}  // namespace zel::parse
