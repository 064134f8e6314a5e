// Commands finishing: the command on top of the rule stack learns how its
// rule went (a loop runs again or ends, copy sets its word, remove removes...),
// and break or reject end the innermost loop early.
#include "runtime/datatypes/context.h"
#include "runtime/errors.h"
#include "runtime/memory/collector.h"
#include "runtime/parse/states.h"
#include "runtime/words.h"

namespace zel::parse {

namespace {

// While's runs in a row that consume nothing before it is taken for a rule
// that cannot end (while has no progress check of its own).
constexpr int32_t MAX_IDLE_RUNS = 100000;

}  // namespace

Cell command_word(const Machine& m, const Entry& e) {
    int32_t i = e.rule_pos - 1;
    if (i >= static_cast<int32_t>(series::index(&m.rules)) && i < rules_tail(m)) return rule_at(m, i);
    Cell none;
    set_none(&none);
    return none;
}

// Drops the command on top: a copy's value goes to a keep waiting below.
State pop_command(Machine& m) {
    // (The popped entry stays in place, unchanged, until the next push.)
    const Entry& e = top();
    rule_stack.pop_back();
    if (e.code == C_COPY && rule_stack.size() > m.rule_base && top().code == C_KEEP && m.match) {
        top().arg = *context::get(&e.arg);
        top().flags |= F_COPIED;
    }
    if (!event(m, &words::_pop)) return S_STOP;
    return S_AFTER;
}

namespace {

// Undoes what an entry changed in the machine, for break and reject
// leaving it early.
void abandon(Machine& m, const Entry& e) {
    switch (e.code) {
        case C_BLOCK:
            m.rules = e.rules;
            m.ri = e.rule_pos;
            break;
        case C_CASE: m.strict = e.min != 0; break;
        case C_INTO: {
            const Saved& s = input_stack.back();
            m.input = s.input;
            m.pos = s.pos;
            m.limit = s.limit;
            m.family = s.family;
            input_stack.pop_back();
            break;
        }
        case C_COLLECT: m.collect_top = e.outer; break;
        default: break;
    }
}

}  // namespace

State pending(Machine& m) {
    Entry& e = top();
    switch (e.code) {
        case C_REPEAT:
        case C_WHILE: {
            if (m.brk) {
                m.brk = false;
                if (m.match) m.match = e.count >= e.min;
            } else if (m.match) {
                // Only a loop without a maximum needs the progress check:
                // the others end at their maximum anyway.
                int32_t left = left_of(m);
                bool progress = left < e.left || e.max >= 0;
                bool more = e.max < 0 || e.count < e.max;
                if (e.code == C_WHILE) {
                    e.idle = progress ? 0 : e.idle + 1;
                    if (e.idle >= MAX_IDLE_RUNS) {
                        Cell rule = rule_at(m, e.rule_pos);
                        fire(ERR_SCRIPT, "parse-infinite", &rule);
                    }
                    progress = true;
                }
                if (more && progress) {
                    e.start = m.pos;
                    e.left = left;
                    ++e.count;
                    m.ri = e.rule_pos;
                    if (!event(m, &words::_iterate)) return S_STOP;
                    // A block written as the loop's rule is entered again
                    // at once (the way through the argument state ends so;
                    // a paren may have shortened the rules meanwhile).
                    if (m.ri < rules_tail(m)) {
                        Cell v = rule_at(m, m.ri);
                        if (cell::type(&v) == TYPE_BLOCK) return push_block(m, &v);
                    }
                    return S_ARG;
                }
                m.match = e.count >= e.min;
            } else {
                // A failed run gives back what it consumed.
                m.pos = e.start;
                m.match = e.count - 1 >= e.min;
            }
            return pop_command(m);
        }
        case C_TO:
        case C_THRU: {
            if (m.match) {
                if (e.code == C_TO) m.pos = e.count;
                return pop_command(m);
            }
            int32_t p = e.count + 1;
            if (p > end_of(m)) {
                m.pos = e.start;
                return pop_command(m);
            }
            e.count = p;
            m.pos = p;
            m.ri = e.rule_pos;
            m.match = true;
            if (!event(m, &words::_iterate)) return S_STOP;
            return S_ARG;
        }
        case C_COPY:
            if (m.match) {
                copy_range(m, e.start, m.pos, &m.scratch[1]);
                Cell v = m.scratch[1];
                set_none(&m.scratch[1]);
                set_word(m, &e.arg, &v);
            }
            return pop_command(m);
        case C_SET:
            if (m.match) {
                Cell v;
                if (m.pos > e.start) unit_value(m, e.start, &v); else set_none(&v);
                set_word(m, &e.arg, &v);
            }
            return pop_command(m);
        case C_NOT:
            m.match = !m.match;
            m.pos = e.start;
            return pop_command(m);
        case C_AHEAD:
            m.pos = e.start;
            return pop_command(m);
        case C_INTO: {
            bool whole = m.match && m.pos >= end_of(m);
            abandon(m, e);
            m.match = whole;
            if (whole) ++m.pos;
            return pop_command(m);
        }
        case C_REMOVE:
            if (m.match) remove_range(m, e.start, m.pos);
            return pop_command(m);
        case C_CHANGE: {
            Cell keyword = command_word(m, e);
            if (m.ri + 1 >= rules_tail(m)) fire(ERR_SCRIPT, "parse-end", &keyword);
            ++m.ri;
            if (m.match) {
                Cell element = rule_at(m, m.ri);
                replacement(m, &element, &m.scratch[1]);
                Cell v = m.scratch[1];
                collector::Root keep(&v);
                set_none(&m.scratch[1]);
                change_range(m, e.start, m.pos, &v, (e.flags & F_ONLY) != 0);
            }
            return pop_command(m);
        }
        case C_CASE:
            m.strict = e.min != 0;
            return pop_command(m);
        case C_COLLECT:
            end_collect(m, e);
            return pop_command(m);
        case C_KEEP:
            if (m.match) keep_range(m, e);
            return pop_command(m);
        case C_BLOCK: break;
    }
    return S_AFTER;
}

State break_loop(Machine& m, bool ok) {
    size_t k = rule_stack.size();
    while (k > m.rule_base && rule_stack[k - 1].code != C_REPEAT && rule_stack[k - 1].code != C_WHILE) --k;
    if (k == m.rule_base) {
        // No loop: the current block, or the command on top, ends here.
        m.match = ok;
        if (top().code != C_BLOCK) return S_PENDING;
        if (!ok) m.pos = top().start;
        return S_POP_BLOCK;
    }
    while (rule_stack.size() > k) {
        abandon(m, top());
        rule_stack.pop_back();
    }
    m.match = ok;
    m.brk = true;
    if (!ok) m.pos = top().start;
    return S_PENDING;
}

}  // namespace zel::parse
