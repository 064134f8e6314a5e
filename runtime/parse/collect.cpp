// collect and keep: values taken from the input go into a new block, or
// into a series a word names (collect into / after); a top-level collect's
// block becomes the result of parse.
#include "runtime/actions.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/parse/machine.h"
#include "runtime/words.h"

namespace zel::parse {

namespace {

// Room a new collect block starts with.
constexpr int32_t COLLECT_ROOM = 8;

// The index counts from the head of the rules' buffer, not from the position of m.rules, and is
// not checked here: callers compare it with the tail first.
Cell rule_at(const Machine& m, int32_t i) { return *(series::buffer_of(&m.rules)->head_cell() + i); }

// The target of collect into / after must be a series that can take what
// the input gives, and not the input itself.
void check_target(const Machine& m, const Cell* target) {
    uint32_t t = cell::type(target);
    bool ok = any_series(t) && t != TYPE_VECTOR && t != TYPE_IMAGE;
    if (ok && t == TYPE_BINARY && m.family != BYTES) ok = false;
    if (ok && any_string(t) && m.family == CELLS) ok = false;
    if (!ok) fire(ERR_SCRIPT, "parse-into-type");
    // The nodes are compared, so the input is refused at any position: growing it would shift the
    // units still to be matched.
    if (series::node(target) == series::node(&m.input)) fire(ERR_SCRIPT, "parse-into-bad");
}

}  // namespace

void begin_collect(Machine& m) {
    Cell keyword = rule_at(m, m.ri);
    int32_t tail = tail_of(&m.rules);
    uint8_t mode = 0;
    Cell word;
    set_none(&word);
    if (m.ri + 1 < tail) {
        Cell next = rule_at(m, m.ri + 1);
        if (cell::type(&next) == TYPE_WORD) {
            uint32_t s = symbol::resolve(word::symbol(&next));
            mode = s == words::set ? F_SET : s == words::into ? F_INTO : s == words::after ? F_AFTER : 0;
        }
        // Any other word is left alone here, as the start of the collect's own rule.
        if (mode) {
            if (m.ri + 2 >= tail) fire(ERR_SCRIPT, "parse-end", &keyword);
            word = rule_at(m, m.ri + 2);
            if (cell::type(&word) != TYPE_WORD) fire(ERR_SCRIPT, "parse-end", &keyword);
        }
    }
    Cell target;
    if (mode == F_INTO || mode == F_AFTER) {
        target = word_value(&word);
        check_target(m, &target);
    }
    size_t i = push_entry(m, C_COLLECT);
    Entry& e = rule_stack[i];
    e.flags = mode;
    e.word = word;
    if (mode == F_INTO || mode == F_AFTER) e.arg = target; else block::make_at(&e.arg, COLLECT_ROOM);
    e.outer = m.collect_top;
    m.collect_top = static_cast<int32_t>(i);
    // Steps to the governed rule: past the keyword alone, or past keyword, mode and word. With
    // `collect into x rule` at 0 the rule is at 3.
    m.ri += mode ? 3 : 1;
    e.rule_pos = m.ri;
}

// Needs an open collect, as collect_top is used directly as an index.
void keep_value(Machine& m, const Cell* value, bool pick) {
    Entry& e = rule_stack[static_cast<size_t>(m.collect_top)];
    m.scratch[0] = *value;
    Cell* v = &m.scratch[0];
    cell::clear_new_line(v);
    bool splice = pick && any_block(cell::type(v));
    if (e.flags & (F_INTO | F_AFTER)) {
        bool blocks = any_block(cell::type(&e.arg));
        // A block kept in a block target goes in as one element unless it is spliced.
        bool only = blocks && !splice;
        if (e.flags & F_AFTER) {
            Cell t = e.arg;
            actions::append(&t, v, -1, only, 1);
        } else {
            int32_t before = tail_of(&e.arg);
            Cell t = e.arg;
            actions::insert(&t, v, -1, only, 1);
            // Moves the insert position past what went in, so that values keep their order: into
            // [x y] at its head, keeping 1 then 2 gives [1 2 x y]. The growth of the tail is used
            // because one value may add several units.
            e.arg.w1 += static_cast<uint32_t>(tail_of(&e.arg) - before);
        }
    } else if (splice) {
        Cell t = e.arg;
        actions::append(&t, v, -1, false, 1);
    } else {
        block::append_copy(&e.arg, v);
    }
    set_none(&m.scratch[0]);
}

void keep_range(Machine& m, const Entry& e) {
    // Tested before F_PICK, so a value handed over by a copy is kept whole even with pick.
    if (e.flags & F_COPIED) {
        keep_value(m, &e.arg, false);
        return;
    }
    int32_t from = e.start, to = m.pos;
    if (to <= from) return;
    Cell v;
    if (e.flags & F_PICK) {
        for (int32_t i = from; i < to; ++i) {
            unit_value(m, i, &v);
            keep_value(m, &v, false);
        }
        return;
    }
    // One unit is kept as the value itself, not as a series of length one.
    if (to - from == 1) {
        unit_value(m, from, &v);
        keep_value(m, &v, false);
        return;
    }
    copy_range(m, from, to, &m.scratch[1]);
    v = m.scratch[1];
    set_none(&m.scratch[1]);
    keep_value(m, &v, false);
}

// Called by pending() whether or not the rule matched. collect_top goes back to the outer collect
// first, since keep_value below must add this block to that one and not to itself.
void end_collect(Machine& m, Entry& e) {
    m.collect_top = e.outer;
    if (e.flags & F_SET) {
        set_word(m, &e.word, &e.arg);
        return;
    }
    if (e.flags & (F_INTO | F_AFTER)) return;
    if (e.outer >= 0) {
        keep_value(m, &e.arg, false);
    } else if (cell::type(&m.result) == TYPE_NONE) {
        m.result = e.arg;
    } else {
        // A later top-level collect adds its block as one element of the first one's: [1] and then
        // [2] give [1 [2]].
        block::append_copy(&m.result, &e.arg);
    }
}

}  // namespace zel::parse
