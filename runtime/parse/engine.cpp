// The engine's loop: a state machine over the rule stack. Entering a
// sub-rule block or a command pushes an entry; leaving it pops one; loops
// and to/thru scans go back to their argument by index. The machine stack
// stays flat whatever the rules' depth.
#include "runtime/cells.h"
#include "runtime/datatype.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/memory/collector.h"
#include "runtime/natives/natives_support.h"
#include "runtime/parse/parse.h"
#include "runtime/parse/states.h"
#include "runtime/words.h"

namespace zel::parse {

namespace {

// Cuts the stacks back to the call's bases and unlinks its machine, on
// every way out: the result, a stop asked by the callback, an error.
struct CallScope {
    Machine& m;
    explicit CallScope(Machine& machine) : m(machine) {
        m.rule_base = rule_stack.size();
        m.input_base = input_stack.size();
        m.prev = machines;
        machines = &m;
    }
    ~CallScope() {
        rule_stack.resize(m.rule_base);
        input_stack.resize(m.input_base);
        machines = m.prev;
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;
};

Cell end_word;

// A counted rule: `n rule` or `min max rule`.
State counts(Machine& m, const Cell* v) {
    int32_t n = cell::get_int(v);
    if (n < 0) fire(ERR_SCRIPT, "out-of-range", v);
    int32_t tail = rules_tail(m);
    if (m.ri + 1 >= tail) fire(ERR_SCRIPT, "parse-rule", v);
    Cell next = rule_at(m, m.ri + 1);
    if (cell::type(&next) == TYPE_WORD && keyword_of(&next) == KW_NONE) next = word_value(&next);
    int32_t max = n, arg = m.ri + 1;
    if (cell::type(&next) == TYPE_INTEGER) {
        max = cell::get_int(&next);
        if (max < 0) fire(ERR_SCRIPT, "out-of-range", &next);
        if (m.ri + 2 >= tail || n > max) fire(ERR_SCRIPT, "parse-rule", v);
        arg = m.ri + 2;
    }
    if (max == 0) {
        // Nothing to match: the governed rule is passed over.
        m.ri = arg;
        m.match = true;
        return S_AFTER;
    }
    State s = push_command(m, C_REPEAT, arg);
    top().min = n;
    top().max = max;
    return s;
}

// The argument of the command on top, at the rule pointer.
State argument(Machine& m) {
    Entry& e = top();
    if (m.ri >= rules_tail(m)) {
        switch (e.code) {
            case C_TO: case C_THRU: case C_NOT: case C_REMOVE: case C_WHILE: case C_REPEAT:
            case C_COLLECT: case C_KEEP: case C_AHEAD: {
                Cell keyword = command_word(m, e);
                fire(ERR_SCRIPT, "parse-end", &keyword);
            }
            default:
                m.match = true;
                return S_PENDING;
        }
    }
    Cell v = rule_at(m, m.ri);
    uint32_t t = cell::type(&v);
    if (t == TYPE_WORD) {
        Keyword kw = keyword_of(&v);
        if (kw != KW_NONE) return keyword(m, &v, true, kw);
        v = word_value(&v);
        t = cell::type(&v);
    }
    if (t == TYPE_BLOCK) {
        if (e.code == C_TO || e.code == C_THRU) {
            bool simple;
            bool ok = find_alternatives(m, &v, e.code == C_THRU, &simple);
            if (simple) {
                m.match = ok;
                if (!event(m, &words::_match)) return S_STOP;
                return pop_command(m);
            }
        }
        return push_block(m, &v);
    }
    bool rule_like = t == TYPE_INTEGER || t == TYPE_PAREN || t == TYPE_DATATYPE || t == TYPE_TYPESET ||
                     t == TYPE_SET_WORD || t == TYPE_GET_WORD || (any_path(t) && t != TYPE_LIT_PATH);
    if (rule_like) return dispatch(m, &v, false);
    // A single value, matched by the command's own loop.
    switch (e.code) {
        case C_TO:
        case C_THRU: {
            bool ok = find_value(m, &v, e.code == C_THRU);
            m.match = ok;
            if (!event(m, &words::_match)) return S_STOP;
            return pop_command(m);
        }
        case C_REPEAT: {
            bool ok = loop_value(m, &v, e.min, e.max);
            if (!ok) m.pos = e.start;
            m.match = ok;
            if (!event(m, &words::_match)) return S_STOP;
            return pop_command(m);
        }
        default:
            return matched(m, match_value(m, &v));
    }
}

// The current alternative failed: back to where the block began, on to
// the next `|`.
State find_alternative(Machine& m) {
    m.pos = top().start;
    int32_t tail = rules_tail(m);
    for (int32_t k = m.ri + 1; k < tail; ++k) {
        Cell c = rule_at(m, k);
        if (cell::type(&c) == TYPE_WORD && keyword_of(&c) == KW_BAR) {
            m.ri = k;
            m.match = true;
            return S_NEXT;
        }
    }
    m.match = false;
    return S_POP_BLOCK;
}

State pop_block(Machine& m) {
    Entry& e = top();
    if (!event(m, &words::_pop)) return S_STOP;
    if (e.flags & F_TOP) return S_END;
    m.rules = e.rules;
    m.ri = e.rule_pos;
    rule_stack.pop_back();
    return S_AFTER;
}

State next_element(Machine& m) {
    ++m.ri;
    if (m.ri >= rules_tail(m)) return top().code == C_BLOCK ? S_POP_BLOCK : S_PENDING;
    if (!event(m, &words::_fetch)) return S_STOP;
    Cell v = rule_at(m, m.ri);
    return dispatch(m, &v, false);
}

State run(Machine& m, State s) {
    for (;;) {
        switch (s) {
            case S_NEXT:
                // The elements of a block that match one after another
                // follow in this loop, without a round through the switch.
                do s = next_element(m);
                while (s == S_AFTER && m.match && top().code == C_BLOCK);
                break;
            case S_ARG: s = argument(m); break;
            case S_AFTER:
                if (top().code != C_BLOCK) s = pending(m);
                else s = m.match ? S_NEXT : S_FIND_ALT;
                break;
            case S_PENDING: s = pending(m); break;
            case S_FIND_ALT: s = find_alternative(m); break;
            case S_POP_BLOCK:
                s = pop_block(m);
                // A block ends, most often, as the rule of a loop.
                if (s == S_AFTER && top().code != C_BLOCK) s = pending(m);
                break;
            case S_END:
            case S_STOP: return s;
        }
    }
}

}  // namespace

State push_block(Machine& m, const Cell* blk) {
    size_t i = push_entry(m, C_BLOCK);
    Entry& e = rule_stack[i];
    e.rules = m.rules;
    m.rules = *blk;
    m.ri = static_cast<int32_t>(series::index(blk)) - 1;
    m.match = true;
    if (!event(m, &words::_push)) return S_STOP;
    return S_NEXT;
}

State push_command(Machine& m, Code code, int32_t arg_index) {
    size_t i = push_entry(m, code);
    Entry& e = rule_stack[i];
    e.rule_pos = arg_index;
    e.count = code == C_TO || code == C_THRU ? m.pos : 1;
    e.max = -1;
    m.ri = arg_index;
    if (!event(m, &words::_push)) return S_STOP;
    return S_ARG;
}

State dispatch(Machine& m, const Cell* v, bool via_word) {
    switch (cell::type(v)) {
        case TYPE_WORD:
            if (via_word) fire(ERR_SCRIPT, "parse-rule", v);
            return keyword(m, v, false, keyword_of(v));
        case TYPE_BLOCK: {
            // (As a command's argument a block of one-step alternatives
            // is matched by `leaf` where the command allows.)
            bool ok;
            if (alternatives_leaf(m, v, &ok)) return matched(m, ok);
            return push_block(m, v);
        }
        case TYPE_DATATYPE:
        case TYPE_TYPESET:
            if (m.family == TEXT) fire(ERR_SCRIPT, "parse-unsupported");
            return matched(m, match_type(m, v));
        case TYPE_SET_WORD: {
            Cell here = input_at(m, m.pos);
            set_word(m, v, &here);
            m.match = true;
            return S_AFTER;
        }
        case TYPE_GET_WORD: {
            Cell w = *v;
            Cell target = word::context(&w) ? *context::get(&w) : Cell{};
            if (cell::type(&target) != cell::type(&m.input) || series::node(&target) != series::node(&m.input))
                fire(ERR_SCRIPT, "parse-invalid-ref", v);
            int32_t i = static_cast<int32_t>(series::index(&target));
            int32_t tail = tail_of(&m.input);
            m.pos = i > tail ? tail : i;
            m.match = true;
            return S_AFTER;
        }
        case TYPE_INTEGER: return counts(m, v);
        case TYPE_PAREN: {
            Cell ignored;
            eval_paren(m, v, &ignored);
            if (!event(m, &words::_paren)) return S_STOP;
            // The paren may have changed the rules or the input.
            int32_t tail = rules_tail(m);
            if (m.ri >= tail) m.ri = tail - 1;
            int32_t in_tail = tail_of(&m.input);
            if (m.pos > in_tail) m.pos = in_tail;
            return S_AFTER;
        }
        case TYPE_PATH: case TYPE_LIT_PATH: case TYPE_SET_PATH: case TYPE_GET_PATH:
            if (cell::type(v) != TYPE_LIT_PATH) fire(ERR_SCRIPT, "parse-rule", v);
            [[fallthrough]];
        default: return matched(m, match_value(m, v));
    }
}

void process(const Cell* input, const Cell* rules, bool strict, int32_t limit, const Cell* callback, Cell* out) {
    Machine m;
    m.input = *input;
    m.family = family_of(cell::type(input));
    m.pos = static_cast<int32_t>(series::index(input));
    int32_t tail = tail_of(input);
    if (m.pos > tail) m.pos = tail;
    m.limit = limit > 0 ? limit : -1;
    m.strict = strict;
    if (callback) m.callback = *callback; else set_none(&m.callback);
    set_none(&m.result);
    set_none(&m.scratch[0]);
    set_none(&m.scratch[1]);
    set_none(&m.rules);
    CallScope scope(m);
    size_t i = push_entry(m, C_BLOCK);
    rule_stack[i].flags = F_TOP;
    m.rules = *rules;
    m.ri = static_cast<int32_t>(series::index(rules)) - 1;
    State s = S_NEXT;
    if (!event(m, &words::_push)) s = S_STOP;
    if (s != S_STOP) s = run(m, s);
    if (s == S_END) {
        if (m.match && m.pos < end_of(m)) m.match = false;
        if (cell::type(&end_word) != TYPE_WORD) word::make_global(words::end, &end_word);
        event(m, &end_word);
    }
    if (cell::type(&m.result) != TYPE_NONE) *out = m.result; else set_logic(out, m.match);
}

}  // namespace zel::parse
