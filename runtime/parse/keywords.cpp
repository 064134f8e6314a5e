// The keywords of the dialect, and words standing for their values. A
// keyword is recognised by its word's canonical symbol, so keywords ignore
// case; any other word stands for its value.
#include <vector>
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/memory/collector.h"
#include "runtime/natives/natives_support.h"
#include "runtime/parse/states.h"
#include "runtime/words.h"

namespace zel::parse {

namespace {

// Keyword by canonical symbol id, made at the first parse (the symbols
// exist by then).
std::vector<uint8_t> table;
// Keyword by symbol id as met (keyword_ids, states.h).
std::vector<uint8_t> by_id;

// Fills `table` so that a canonical symbol id indexes straight to its keyword. Ids with no row
// read as KW_NONE, so a new keyword needs only a row here and a case in `keyword`.
void build_table() {
    const std::pair<uint32_t, Keyword> rows[] = {
        {words::bar, KW_BAR}, {words::skip, KW_SKIP}, {words::any, KW_ANY}, {words::some, KW_SOME},
        {words::opt, KW_OPT}, {words::while_, KW_WHILE}, {words::copy, KW_COPY}, {words::set, KW_SET},
        {words::to, KW_TO}, {words::thru, KW_THRU}, {words::remove, KW_REMOVE}, {words::break_, KW_BREAK},
        {words::reject, KW_REJECT}, {words::fail, KW_FAIL}, {words::keep, KW_KEEP}, {words::ahead, KW_AHEAD},
        {words::into, KW_INTO}, {words::insert, KW_INSERT}, {word::symbol(&words::_change), KW_CHANGE},
        {words::end, KW_END}, {words::if_, KW_IF}, {words::not_, KW_NOT}, {words::quote, KW_QUOTE},
        {words::collect, KW_COLLECT}, {words::case_, KW_CASE}, {words::none_, KW_NONE_WORD},
    };
    for (const auto& [sym, kw] : rows) {
        uint32_t s = symbol::resolve(sym);
        // Grows just far enough for this id: with 10 slots and id 40 the table becomes 41 long,
        // and slots 10 to 40 start as KW_NONE.
        if (s >= table.size()) table.resize(s + 1, KW_NONE);
        table[s] = kw;
    }
}

// The element after the rule pointer, or parse-end naming the keyword.
Cell following(const Machine& m, const Cell* keyword, int32_t offset = 1) {
    // With a tail of 5 and the pointer at 4, offset 1 gives 5 and raises. The pointer itself is
    // not moved, so callers advance it themselves.
    if (m.ri + offset >= rules_tail(m)) fire(ERR_SCRIPT, "parse-end", keyword);
    return rule_at(m, m.ri + offset);
}

bool is_word(const Cell* c, Keyword kw) { return cell::type(c) == TYPE_WORD && keyword_of(c) == kw; }

// Shared by any (0, -1), some (1, -1), opt (0, 1) and while (0, -1). The bounds go on the entry
// just pushed, so they must be written before anything else is pushed.
State repeat(Machine& m, const Cell* w, Code code, int32_t min, int32_t max) {
    // Called for its check alone: a loop keyword that ends its block raises parse-end before an
    // entry is pushed.
    following(m, w);
    State s = push_command(m, code, m.ri + 1);
    top().min = min;
    top().max = max;
    return s;
}

// copy or set over a rule matched in one step (the general way: the
// C_COPY and C_SET endings in commands.cpp).
State copy_or_set(Machine& m, bool copy, const Cell* target, int32_t start, bool ok) {
    m.match = ok;
    if (!ok) return S_AFTER;
    Cell v;
    if (copy) {
        // The copy is built in a scratch cell because the collector marks those; the cell is
        // cleared afterwards so that it does not keep the value alive.
        copy_range(m, start, m.pos, &m.scratch[1]);
        v = m.scratch[1];
        set_none(&m.scratch[1]);
    } else if (m.pos > start) {
        unit_value(m, start, &v);
    } else {
        set_none(&v);
    }
    set_word(m, target, &v);
    // A keep waiting for this copy keeps the copy's value.
    if (copy && top().code == C_KEEP) {
        top().arg = *context::get(target);
        top().flags |= F_COPIED;
    }
    return S_AFTER;
}

// Takes `insert`, an optional `only`, an optional mark, then the value. The pointer steps once for
// each: from 4, with both options, `only` is at 5, the mark at 6 and the value at 7, where the
// pointer ends.
State insert_rule(Machine& m, const Cell* w) {
    Cell next = following(m, w);
    bool only = false;
    if (is_word(&next, KW_NONE) && symbol::resolve(word::symbol(&next)) == symbol::resolve(words::only)) {
        only = true;
        ++m.ri;
        next = following(m, w);
    }
    int32_t at = mark_index(m, &next);
    if (at >= 0) {
        ++m.ri;
        if (m.ri + 1 >= rules_tail(m)) fire(ERR_SCRIPT, "parse-rule", w);
        next = rule_at(m, m.ri + 1);
    } else {
        // Without a mark the value goes in at the current position.
        at = m.pos;
    }
    ++m.ri;
    replacement(m, &next, &m.scratch[1]);
    Cell v = m.scratch[1];
    // The scratch cell is about to be cleared, so this root is what keeps the value alive while
    // the insertion may allocate.
    collector::Root keep(&v);
    set_none(&m.scratch[1]);
    insert_at(m, at, &v, only);
    m.match = true;
    return S_AFTER;
}

// Two forms. With a mark, the input between the mark and the position is replaced at once.
// Otherwise the argument is a rule, and the pushed C_CHANGE entry carries `only` until that rule
// has ended.
State change_rule(Machine& m, const Cell* w) {
    if (m.ri + 1 >= rules_tail(m)) fire(ERR_SCRIPT, "parse-rule", w);
    Cell next = rule_at(m, m.ri + 1);
    uint8_t flags = 0;
    if (cell::type(&next) == TYPE_WORD && symbol::resolve(word::symbol(&next)) == symbol::resolve(words::only)) {
        flags = F_ONLY;
        ++m.ri;
        if (m.ri + 1 >= rules_tail(m)) fire(ERR_SCRIPT, "parse-rule", w);
        next = rule_at(m, m.ri + 1);
    }
    int32_t at = mark_index(m, &next);
    if (at >= 0) {
        // Steps over the mark to the replacement: from 4 to 6, or from 5 to 7 when `only` has
        // already moved the pointer.
        m.ri += 2;
        if (m.ri >= rules_tail(m)) fire(ERR_SCRIPT, "parse-rule", w);
        Cell element = rule_at(m, m.ri);
        replacement(m, &element, &m.scratch[1]);
        Cell v = m.scratch[1];
        collector::Root keep(&v);
        set_none(&m.scratch[1]);
        change_range(m, at, m.pos, &v, flags != 0);
        return matched(m, true);
    }
    State s = push_command(m, C_CHANGE, m.ri + 1);
    top().flags = flags;
    return s;
}

State into_rule(Machine& m, const Cell* w) {
    if (m.family != CELLS) fire(ERR_SCRIPT, "parse-block", &m.input);
    Cell next = following(m, w);
    if (cell::type(&next) == TYPE_WORD) next = word_value(&next);
    if (cell::type(&next) != TYPE_BLOCK) fire(ERR_SCRIPT, "parse-end", w);
    if (m.pos >= end_of(m)) {
        // A failed into still steps onto its argument, so the block is not read as a separate rule
        // afterwards.
        ++m.ri;
        return matched(m, false);
    }
    Cell element = *(series::buffer_of(&m.input)->head_cell() + m.pos);
    uint32_t t = cell::type(&element);
    if (!(any_block(t) || any_string(t) || t == TYPE_BINARY)) {
        ++m.ri;
        return matched(m, false);
    }
    State s = push_command(m, C_INTO, m.ri + 1);
    // Saves the outer input, position, limit and family, so it must come before the four
    // assignments below that overwrite them.
    push_input(m);
    m.input = element;
    m.family = family_of(t);
    int32_t tail = tail_of(&element);
    int32_t i = static_cast<int32_t>(series::index(&element));
    // A series cell may point past its buffer's tail after the buffer was shortened: index 7 with
    // a tail of 4 starts at 4.
    m.pos = i > tail ? tail : i;
    // The /part limit counts units of the outer input and means nothing in the nested one.
    m.limit = -1;
    return s;
}

State keep_rule(Machine& m, const Cell* w) {
    // keep needs an enclosing collect to receive its values; -1 means that none is open.
    if (m.collect_top < 0) fire(ERR_SCRIPT, "parse-keep");
    Cell next = following(m, w);
    uint8_t flags = 0;
    // (A keyword, the usual case, is no `pick`: its symbol is not read then.)
    if (is_word(&next, KW_NONE) && symbol::resolve(word::symbol(&next)) == symbol::resolve(words::pick)) {
        flags = F_PICK;
        ++m.ri;
        next = following(m, w);
    }
    // A paren's value is kept without consuming input. The trace event comes first, so a callback
    // that asks to stop prevents the keep.
    if (cell::type(&next) == TYPE_PAREN) {
        ++m.ri;
        eval_paren(m, &next, &m.scratch[1]);
        Cell v = m.scratch[1];
        collector::Root keep(&v);
        set_none(&m.scratch[1]);
        if (!event(m, &words::_paren)) return S_STOP;
        keep_value(m, &v, flags != 0);
        return matched(m, true);
    }
    // Stands in for a stacked entry when the rule matches in one step. The start is taken before
    // `leaf` moves the position, since `keep_range` needs where the match began.
    Entry here;
    here.flags = flags;
    here.start = m.pos;
    bool ok;
    if (leaf(m, m.ri + 1, &ok)) {
        if (ok) keep_range(m, here);
        m.match = ok;
        return S_AFTER;
    }
    State s = push_command(m, C_KEEP, m.ri + 1);
    top().flags = flags;
    return s;
}

}  // namespace

const uint8_t* keyword_ids = nullptr;
uint32_t keyword_ids_size = 0;

// Looks an id up through its canonical symbol and records the answer under the id itself, so each
// spelling gets its own slot. KW_UNKNOWN marks ids not yet looked up; KW_NONE is a definite answer
// that the word is no keyword.
Keyword keyword_of_new(uint32_t id) {
    if (table.empty()) build_table();
    uint32_t s = symbol::resolve(id);
    Keyword kw = s < table.size() ? static_cast<Keyword>(table[s]) : KW_NONE;
    if (id >= by_id.size()) {
        // Growing with 1024 slots to spare avoids a resize for each new id: id 300 gives 1324
        // slots. The resize may move the bytes, so the published pointer and size must be
        // refreshed with it.
        by_id.resize(id + 1024, KW_UNKNOWN);
        keyword_ids = by_id.data();
        keyword_ids_size = static_cast<uint32_t>(by_id.size());
    }
    by_id[id] = kw;
    return kw;
}

// Finishes a keyword here when it can, and otherwise pushes an entry holding the index of its
// argument. A keyword finished here leaves `m.ri` on the last element it used, not past it.
State keyword(Machine& m, const Cell* w, bool as_arg, Keyword kw) {
    switch (kw) {
        case KW_BAR:
            // As a command's argument a bar matches without consuming anything. In a block,
            // reaching it means the alternative before it matched, so the pointer jumps to the
            // last element and the other alternatives are skipped.
            if (top().code != C_BLOCK) {
                m.match = true;
                return S_PENDING;
            }
            m.ri = rules_tail(m) - 1;
            return S_NEXT;
        case KW_SKIP: {
            bool ok = m.pos < end_of(m);
            if (ok) ++m.pos;
            return matched(m, ok);
        }
        case KW_ANY: return repeat(m, w, C_REPEAT, 0, -1);
        case KW_SOME: return repeat(m, w, C_REPEAT, 1, -1);
        case KW_OPT: return repeat(m, w, C_REPEAT, 0, 1);
        case KW_WHILE: return repeat(m, w, C_WHILE, 0, -1);
        case KW_COPY:
        case KW_SET: {
            Cell target = following(m, w);
            if (cell::type(&target) != TYPE_WORD) fire(ERR_SCRIPT, "parse-end", w);
            following(m, w, 2);
            int32_t start = m.pos;
            bool ok;
            // The return value tells whether `leaf` handled the rule, and `ok` whether it matched;
            // `ok` is not set when the rule was declined.
            if (leaf(m, m.ri + 2, &ok)) return copy_or_set(m, kw == KW_COPY, &target, start, ok);
            State s = push_command(m, kw == KW_COPY ? C_COPY : C_SET, m.ri + 2);
            top().arg = target;
            return s;
        }
        case KW_TO:
        case KW_THRU: {
            Cell next = following(m, w);
            if (is_word(&next, KW_END)) {
                ++m.ri;
                to_end(m);
                return matched(m, true);
            }
            bool ok;
            // Takes the keyword's own index, unlike `leaf`, because it reads the element after it
            // itself.
            if (to_thru_leaf(m, m.ri, kw == KW_THRU, &ok)) {
                m.match = ok;
                return S_AFTER;
            }
            return push_command(m, kw == KW_TO ? C_TO : C_THRU, m.ri + 1);
        }
        case KW_REMOVE: {
            Cell next = following(m, w);
            if (any_path(cell::type(&next))) fire(ERR_SCRIPT, "parse-rule", &next);
            int32_t at = mark_index(m, &next);
            // With a mark, the input between it and the position goes at once; otherwise the entry
            // waits for a rule to match what is removed.
            if (at >= 0) {
                ++m.ri;
                remove_range(m, at, m.pos);
                return matched(m, true);
            }
            return push_command(m, C_REMOVE, m.ri + 1);
        }
        case KW_BREAK:
        case KW_REJECT: {
            bool ok = kw == KW_BREAK;
            m.match = ok;
            if (!event(m, &words::_match)) return S_STOP;
            return break_loop(m, ok);
        }
        case KW_FAIL: return matched(m, false);
        case KW_KEEP: return keep_rule(m, w);
        case KW_AHEAD:
        case KW_NOT: {
            following(m, w);
            int32_t start = m.pos;
            bool ok;
            if (leaf(m, m.ri + 1, &ok)) {
                // Neither keyword consumes input, whatever the outcome: a rule that ran from 4 to
                // 7 leaves the position at 4.
                m.pos = start;
                m.match = kw == KW_AHEAD ? ok : !ok;
                return S_AFTER;
            }
            return push_command(m, kw == KW_AHEAD ? C_AHEAD : C_NOT, m.ri + 1);
        }
        case KW_INTO: return into_rule(m, w);
        case KW_INSERT: return insert_rule(m, w);
        case KW_CHANGE: return change_rule(m, w);
        case KW_END: return matched(m, m.pos >= end_of(m));
        case KW_IF: {
            Cell next = following(m, w);
            if (cell::type(&next) != TYPE_PAREN) fire(ERR_SCRIPT, "parse-end", w);
            ++m.ri;
            eval_paren(m, &next, &m.scratch[1]);
            // The truth is read out before the cell is cleared and before the event, which can run
            // user code.
            bool ok = natives::truthy(&m.scratch[1]);
            set_none(&m.scratch[1]);
            if (!event(m, &words::_paren)) return S_STOP;
            return matched(m, ok);
        }
        case KW_QUOTE: {
            Cell next = following(m, w);
            ++m.ri;
            // The element is matched as written, with no keyword lookup and no fetching of a
            // word's value.
            return matched(m, match_value(m, &next));
        }
        case KW_COLLECT:
            following(m, w);
            begin_collect(m);
            if (!event(m, &words::_push)) return S_STOP;
            return S_ARG;
        case KW_CASE: {
            Cell word = following(m, w);
            if (cell::type(&word) != TYPE_WORD) fire(ERR_SCRIPT, "parse-end", w);
            Cell v = word_value(&word);
            bool outer = m.strict;
            State s = push_command(m, C_CASE, m.ri + 2);
            // `min` holds the outer strictness, 1 or 0, for when the rule ends, so it is saved
            // before `m.strict` takes the new value.
            top().min = outer ? 1 : 0;
            m.strict = natives::truthy(&v);
            return s;
        }
        case KW_NONE_WORD: return matched(m, true);
        case KW_NONE:
        case KW_UNKNOWN: break;  // (resolved before a rule acts on it)
    }
    // Any other word stands for its value.
    Cell v = word_value(w);
    // As a command's argument, a word held by the word is matched as a value, the same as in
    // `leaf`; other values go through `dispatch`.
    if (as_arg && cell::type(&v) == TYPE_WORD) return matched(m, match_value(m, &v));
    return dispatch(m, &v, true);
}

}  // namespace zel::parse
