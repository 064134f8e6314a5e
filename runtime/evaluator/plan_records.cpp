// Prepared code: the records of a block's leading assignments of number
// chains and of values a call makes (block_plan.h), read from its cells
// once.
#include <algorithm>
#include <cstring>
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/word.h"
#include "runtime/evaluator/arith.h"
#include "runtime/evaluator/block_plan.h"
#include "runtime/evaluator/lookup.h"
#include "runtime/evaluator/operands.h"
#include "runtime/evaluator/plan_walk.h"
#include "runtime/evaluator/pure_chain.h"
#include "runtime/evaluator/pure_plan.h"
#include "runtime/actions_stack.h"
#include "runtime/datatypes/native.h"
#include "runtime/memory/memory.h"
#include "runtime/natives/natives.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/series.h"
#include "runtime/names.h"

namespace zel::block_plan {

namespace {

struct Reader {
    std::vector<Guard> guards;
    std::vector<Node> parens;
    std::vector<Term> terms;
    std::vector<Assignment> assignments;
    uint32_t depth = 0;
    uint32_t calling = 0;  // the records that call
    uint32_t made = 0;     // those with a value made or a word's (Records' `made`)
    // Whether the parens read are stamped: not for a condition, read anew
    // for each stretch of runs in which nothing can change them.
    bool stamps = true;
    // Whether intrinsics' calls are read (a body's records, not a
    // condition: its reader takes one cell for each operand).
    bool calls = true;

    // The value cell of a global word, or null for any other word.
    static const Cell* global_value(const Cell* w) {
        Node ctx = word::context(w);
        if (!ctx || !context::reads_global_slot(ctx)) return nullptr;
        return context::global_slot(word::index(w));
    }
    // The value cell of a word of the function running innermost, or null
    // for any other word; the records then read that function's words.
    Node local_ctx = 0;
    const Cell* local_value(const Cell* w) {
        Node ctx = word::context(w);
        if (!ctx || ctx != stack::running_ctx) return nullptr;
        local_ctx = ctx;
        return interpreter::running_slot(w, stack::top);
    }

    // Whether op! `op` combines numbers into a number in place: add,
    // subtract, multiply, divide, remainder (a float's declines at the run,
    // the walk's then).
    static bool combines_numbers(const Cell* op) {
        int fast = arith::fast_op_kind(op);
        int32_t math = arith::op_math(op);
        return (fast >= arith::FAST_ADD && fast <= arith::FAST_MUL) || (math >= OP_ADD && math <= OP_REM);
    }

    // The guard on the global word `index`: that it names `op` at a run, or
    // (null) no op!. A word guarded to name no op! that a record calls is
    // guarded to name the very callable instead, which names no op! either.
    void guard(uint32_t index, const Cell* op) {
        for (Guard& g : guards) {
            if (g.index != index) continue;
            if (op && !g.op_named) {
                g.op_named = 1;
                g.op = *op;
            }
            return;
        }
        Guard g{};
        g.index = index;
        if (op) {
            g.op_named = 1;
            g.op = *op;
        }
        guards.push_back(g);
    }

    // The global words of the cells from cells[i], `count` of them, into
    // `index`; false when one is no global word.
    static bool global_words(const Cell* cells, uint32_t i, uint32_t count, uint32_t* index) {
        for (uint32_t k = 0; k < count; ++k) {
            const Cell* w = cells + i + k;
            if (cell::type(w) != TYPE_WORD || !global_value(w)) return false;
            index[k] = word::index(w);
        }
        return true;
    }

    // Whether `v` is an intrinsic action a record calls on two words'
    // values: pick's, to's (poke and append, which change their series,
    // are no operands: a plain call of either is a record of its own).
    static bool called_intrinsic(const Cell* v) {
        return v && interpreter::is_intrinsic(v) && native::position(v) != ACT_POKE &&
               native::position(v) != ACT_APPEND &&
               actions::intrinsic_count(native::position(v)) == actions::INTRINSIC_ARGS;
    }

    // Appends the term of a call of intrinsic `fn`, named by the global word
    // at cells[i] (before `n`), whose arguments are two global words;
    // returns the count of cells it takes, 0 for any other call.
    uint32_t call(const Cell* cells, uint32_t i, uint32_t n, uint32_t at, const Cell* fn) {
        constexpr uint32_t ARGS = actions::INTRINSIC_ARGS;
        uint32_t index[ARGS];
        if (i + ARGS >= n || !global_words(cells, i + 1, ARGS, index)) return 0;
        Term t{};
        t.kind = TERM_INTRINSIC;
        t.arg = index[0];
        t.call.second = index[1];
        t.call.slot = native::position(fn);
        guard(word::index(cells + i), fn);
        if (at + 1 > depth) depth = at + 1;
        terms.push_back(t);
        return 1 + ARGS;
    }

    // Appends the terms of a call at cells[i] (before `n`) of a function
    // whose body may have a whole-function plan (pure_chain.h): a word or a
    // path naming it, then its arguments, each an integer literal or a word
    // naming an integer now (one naming anything else then declines); with
    // `whole`, the call must end the cells (a paren's). Returns the count
    // of cells it takes, 0 for any other call.
    uint32_t pure_call(const Cell* cells, uint32_t i, uint32_t n, uint32_t at, bool whole) {
        const Cell* c = cells + i;
        const Cell* name = c;
        const Cell* from = nullptr;
        const Cell* end = nullptr;
        Node path = 0;
        if (cell::type(c) == TYPE_PATH) {
            path = series::node(c);
            SeriesBuffer* b = series::buffer_of(path);
            if (series::index(c) != 0 || b->length() < 2) return 0;
            name = b->head_cell();
            from = name + 1;
            end = b->tail_cell();
        }
        const Cell* fn = cell::type(name) == TYPE_WORD ? global_value(name) : nullptr;
        pure_chain::Layout l;
        if (!fn || !pure_chain::layout(fn, from, end, l) || i + 1 + l.args > n || (whole && i + 1 + l.args != n))
            return 0;
        for (uint32_t k = 0; k < l.args; ++k) {
            const Cell* a = cells + i + 1 + k;
            Term& t = l.slot[l.arg_slot[k]];
            if (a->header == TYPE_INTEGER && !a->w1 && !a->w3) {
                pure_chain::set_literal(t, cell::get_int(a));
                continue;
            }
            const Cell* v = cell::type(a) == TYPE_WORD ? global_value(a) : nullptr;
            t.kind = TERM_GLOBAL;
            if (!v && cell::type(a) == TYPE_WORD && (v = local_value(a))) t.kind = TERM_LOCAL;
            if (!v || cell::type(v) != TYPE_INTEGER) return 0;
            t.arg = word::index(a);
        }
        Term call{};
        for (uint32_t k = 0; k < l.args; ++k)
            if (l.slot[l.arg_slot[k]].kind != TERM_INTEGER) call.words |= static_cast<uint8_t>(1u << l.arg_slot[k]);
        call.kind = TERM_PURE_CALL;
        call.arg = word::index(name);
        call.call.second = l.slots;
        guard(word::index(name), fn);
        if (path && stamps) stamp(path);
        if (stamps) {
            // The callee plan's guards taken as the record's, where they
            // can be: checked once for a stretch of runs, not at each call.
            std::vector<Node> blocks;
            std::vector<std::pair<uint32_t, Cell>> words;
            call.call.slot = pure_plan::plan_to_fold(fn, blocks, words);
            for (Node b : blocks) stamp(b);
            for (const auto& [index, value] : words) guard(index, &value);
        }
        if (at + 1 > depth) depth = at + 1;
        terms.push_back(call);
        terms.insert(terms.end(), l.slot, l.slot + l.slots);
        return 1 + l.args;
    }

    // Appends the terms of the operand at cells[i] (before `n`), at stack
    // depth `at`; returns the count of cells it takes, 0 when it is none
    // the records take.
    uint32_t operand(const Cell* cells, uint32_t i, uint32_t n, uint32_t at) {
        const Cell* c = cells + i;
        uint32_t type = cell::type(c);
        // (A number with flags, a new-line marker, is none: the operator's
        // function would keep them on its result.)
        if (arith::is_number(type) && c->header != type) return 0;
        Term t{};
        if (type == TYPE_INTEGER) {
            t.kind = TERM_INTEGER;
            t.arg = static_cast<uint32_t>(cell::get_int(c));
        } else if (type == TYPE_FLOAT) {
            t.kind = TERM_FLOAT;
            t.number = cell::get_float(c);
        } else if (type == TYPE_WORD) {
            const Cell* v = global_value(c);
            if (calls && called_intrinsic(v)) return call(cells, i, n, at, v);
            if (calls && v && cell::type(v) == TYPE_FUNCTION) return pure_call(cells, i, n, at, false);
            t.kind = TERM_GLOBAL;
            if (!v && (v = local_value(c))) t.kind = TERM_LOCAL;
            if (!v || !arith::is_number(cell::type(v))) return 0;
            t.arg = word::index(c);
        } else if (type == TYPE_PAREN) {
            // A paren's chain, read while its stamp holds (each run checks it).
            Node paren = series::node(c);
            SeriesBuffer* b = series::buffer_of(paren);
            uint32_t from = series::index(c);
            if (from >= b->length()) return 0;
            if (calls && from == 0 && pure_call(b->head_cell(), 0, b->length(), at, true)) {
                if (stamps) stamp(paren);
                return 1;
            }
            uint32_t end = chain(b->head_cell(), from, b->length(), at);
            if (end != b->length()) return 0;
            if (stamps) stamp(paren);
            return 1;
        } else if (type == TYPE_PATH && calls) {
            return pure_call(cells, i, n, at, false);
        } else {
            return 0;
        }
        if (at + 1 > depth) depth = at + 1;
        terms.push_back(t);
        return 1;
    }

    // Appends the terms of the chain from cells[i], before `n`, its value
    // at stack depth `at`: returns the cell after it, or UINT32_MAX when it
    // is none the records take.
    uint32_t chain(const Cell* cells, uint32_t i, uint32_t n, uint32_t at) {
        constexpr uint32_t NONE = UINT32_MAX;
        uint32_t used = at + 2 > MAX_CHAIN_DEPTH ? 0 : operand(cells, i, n, at);
        if (!used) return NONE;
        bool combined = false;
        for (i += used; i < n && cell::type(cells + i) == TYPE_WORD; i += 1 + used) {
            const Cell* v = global_value(cells + i);
            if (v && cell::type(v) != TYPE_OP) {
                // The chain ends at a word that is no operator, while it stays none.
                guard(word::index(cells + i), nullptr);
                break;
            }
            // (An operator after an intrinsic's call would take its last
            // argument as its left operand: the general way's.)
            if (!v || used > 1 || !combines_numbers(v) || i + 1 >= n || !(used = operand(cells, i + 1, n, at + 1)))
                return NONE;
            guard(word::index(cells + i), v);
            Term op{};
            op.kind = TERM_OPERATOR;
            op.fast = static_cast<uint8_t>(arith::fast_op_kind(v));
            op.math = static_cast<uint8_t>(arith::op_math(v) + 1);
            terms.push_back(op);
            combined = true;
        }
        // (A lone value is left to the walk, which copies its cell whole.)
        return combined ? i : NONE;
    }

    // Stamps a paren a record reads: a write to it clears the stamp, which
    // each run checks. A plan of its own that its stamp no longer covers is
    // forgotten first, so that the stamp set here does not revive it.
    void stamp(Node paren) {
        SeriesBuffer* b = series::buffer_of(paren);
        make_room(paren);
        if (!(b->flags & SERIES_PLANNED)) plan_of[paren] = 0;
        b->flags |= SERIES_PLANNED;
        for (Node p : parens)
            if (p == paren) return;
        parens.push_back(paren);
    }

    // Whether the term may be an integer at a run: a literal one, or a global word.
    static bool integer_kind(const Term& t) {
        return t.kind == TERM_INTEGER || t.kind == TERM_GLOBAL || t.kind == TERM_LOCAL;
    }

    // The head of the path at `c` when it is a word and `only` (`append/only`,
    // from the path's head); null for any other value.
    static const Cell* only_path_head(const Cell* c) {
        if (cell::type(c) != TYPE_PATH || series::index(c) != 0) return nullptr;
        SeriesBuffer* b = series::buffer_of(c);
        const Cell* head = b->head_cell();
        return b->length() == 2 && cell::type(head + 1) == TYPE_WORD && word::symbol(head + 1) == names::symbol("only")
                   ? head
                   : nullptr;
    }

    // Whether cells[i] (before `n`) starts a plain call of poke on two
    // global words (`poke counts k ...`) or of append on one (`append b
    // ...`), or a call of append on one through the path `append/only`:
    // their indexes into `index`, its record's kind into `kind`.
    static bool changing_call(const Cell* cells, uint32_t i, uint32_t n, uint32_t* index, uint32_t& kind) {
        const Cell* only = only_path_head(cells + i);
        const Cell* name = only ? only : cells + i;
        const Cell* v = cell::type(name) == TYPE_WORD ? global_value(name) : nullptr;
        if (!v || !interpreter::is_intrinsic(v)) return false;
        uint32_t slot = native::position(v);
        kind = slot == ACT_POKE ? RECORD_POKE : slot == ACT_APPEND ? uint32_t{RECORD_APPEND} : 0u;
        if (only) kind = kind == RECORD_APPEND ? uint32_t{RECORD_APPEND_ONLY} : 0u;
        return kind && i + record_words(kind) + 1 < n && global_words(cells, i + 1, record_words(kind), index);
    }

    // Whether a value ends before cells[i] (before `n`): at the block's
    // end, or before a set-word or a global word that must name no op!
    // (guarded), which the next record or the walk starts from.
    bool ends_before(const Cell* cells, uint32_t i, uint32_t n) {
        if (i == n || cell::type(cells + i) == TYPE_SET_WORD) return true;
        const Cell* v = cell::type(cells + i) == TYPE_WORD ? global_value(cells + i) : nullptr;
        if (!v || cell::type(v) == TYPE_OP) return false;
        guard(word::index(cells + i), nullptr);
        return true;
    }

    // What an append's call takes alone at cells[i] (before `n`): a string
    // literal (LONE_TEXT) or a global word naming a plain value (LONE_WORD),
    // the value ending there; 0 for anything else.
    uint32_t lone_value(const Cell* cells, uint32_t i, uint32_t n) {
        uint32_t type = cell::type(cells + i);
        const Cell* v = type == TYPE_WORD ? global_value(cells + i) : nullptr;
        uint32_t lone = type == TYPE_STRING                                      ? uint32_t{LONE_TEXT}
                        : v && interpreter::is_plain_value(cell::type(v)) ? uint32_t{LONE_WORD}
                                                                             : 0u;
        return lone && ends_before(cells, i + 1, n) ? lone : 0;
    }

    // Whether `v` is the native or action at `position` of `type` whose
    // plain call takes one argument.
    static bool plain_one_argument(const Cell* v, uint32_t type, uint32_t position) {
        return v && cell::type(v) == type && native::position(v) == position &&
               interpreter::call_kind(v) == interpreter::CALL_NATIVE && arity_of(v) == 1;
    }

    // What reduce makes of the literal block `arg` (MadeValue): where its
    // cells are global words, each a value, MADE_REDUCE; where some are
    // copies of a string literal with no flags (`copy "kept"`, the word
    // naming copy's action), MADE_REDUCE_CALLS; 0 for any other block. With
    // `read`, its values are appended as terms (a word's, a global word's
    // index: the run reads its value there; a copy's, its literal's cell)
    // and each copy's word guarded.
    uint32_t reduced_block(const Cell* arg, bool read) {
        SeriesBuffer* b = series::buffer_of(arg);
        uint32_t from = series::index(arg);
        uint32_t n = b->length();
        if (from >= n || n - from > MAX_REDUCED_WORDS) return 0;
        const Cell* cells = b->head_cell();
        uint32_t what = MADE_REDUCE;
        for (uint32_t k = from; k < n; ++k) {
            const Cell* v = cell::type(cells + k) == TYPE_WORD ? global_value(cells + k) : nullptr;
            if (!v) return 0;
            Term t{};
            t.kind = TERM_GLOBAL;
            t.arg = word::index(cells + k);
            if (plain_one_argument(v, TYPE_ACTION, ACT_COPY)) {
                if (k + 1 == n || cells[k + 1].header != TYPE_STRING) return 0;
                if (read) guard(word::index(cells + k), v);
                what = MADE_REDUCE_CALLS;
                t.kind = TERM_TEXT_COPY;
                t.arg = ++k;
            }
            if (read) terms.push_back(t);
        }
        return what;
    }

    // What the call at cells[i] (before `n`) makes, an assignment's value
    // (MadeValue): copy of a string literal with no flags (but without
    // `copies`), or reduce of a literal block (reduced_block); 0 for any
    // other call.
    uint32_t made_value(const Cell* cells, uint32_t i, uint32_t n, bool copies = true) {
        const Cell* fn = cell::type(cells + i) == TYPE_WORD ? global_value(cells + i) : nullptr;
        if (!fn || i + 1 >= n) return 0;
        const Cell* arg = cells + i + 1;
        uint32_t what = 0;
        bool reduces = plain_one_argument(fn, TYPE_NATIVE, natives::NATIVE_REDUCE) && cell::type(arg) == TYPE_BLOCK;
        if (copies && plain_one_argument(fn, TYPE_ACTION, ACT_COPY) && arg->header == TYPE_STRING) what = MADE_COPY;
        else if (reduces) what = reduced_block(arg, false);
        if (!what || !ends_before(cells, i + 2, n)) return 0;
        if (reduces) {
            if (stamps) stamp(series::node(arg));
            reduced_block(arg, true);
        }
        guard(word::index(cells + i), fn);
        return what;
    }

    // The record of a plain call of if or unless at cells[i] (before `n`)
    // whose condition compares two number chains of one cell an operand
    // (read as a while's condition, no intrinsic's call among them) and
    // whose branch is a literal block, the call ending there (LONE_IF);
    // false, nothing kept, for any other cells.
    bool if_call(const Cell* cells, uint32_t i, uint32_t n, Assignment& a) {
        const Cell* fn = cell::type(cells + i) == TYPE_WORD ? global_value(cells + i) : nullptr;
        if (!fn || !interpreter::is_plain_if(fn)) return false;
        // (The condition's cells: an operand, then operators and operands
        // in turn, up to the branch.)
        uint32_t at = i + 2;
        while (at < n && cell::type(cells + at) == TYPE_WORD) at += 2;
        if (at >= n || cell::type(cells + at) != TYPE_BLOCK) return false;
        size_t kept[] = {guards.size(), parens.size(), terms.size()};
        uint32_t left = 0;
        const Cell* compare = nullptr;
        bool took_calls = calls;
        calls = false;
        bool read = condition(cells + i + 1, at - i - 1, left, compare) && ends_before(cells, at + 1, n);
        calls = took_calls;
        if (!read) {
            guards.resize(kept[0]);
            parens.resize(kept[1]);
            terms.resize(kept[2]);
            return false;
        }
        guard(word::index(cells + i), fn);
        a.poke = RECORD_IF;
        a.lone = LONE_IF;
        a.calls = 1;
        a.target = native::position(fn) == natives::NATIVE_UNLESS;
        a.first = static_cast<uint32_t>(kept[2]);
        a.terms = static_cast<uint32_t>(terms.size() - kept[2]);
        a.index = left - a.first;
        a.text = *compare;
        a.end = at + 1;
        poke_branch(cells + at, a);
        return true;
    }

    // The record of an if's branch `branch` (a literal block) that is one
    // plain call of poke whose series is a global word, whose index is a
    // number chain and whose value is a global word naming a plain value,
    // the call ending the block (`[poke live (i / 10) // 100000 + 1 b]`):
    // its terms after those of `a`, the if's; nothing kept for any other.
    void poke_branch(const Cell* branch, Assignment& a) {
        Node blk = series::node(branch);
        SeriesBuffer* b = series::buffer_of(blk);
        uint32_t from = series::index(branch);
        uint32_t n = b->length();
        const Cell* cells = b->head_cell();
        const Cell* fn = from + 3 < n && cell::type(cells + from) == TYPE_WORD ? global_value(cells + from) : nullptr;
        if (!fn || !interpreter::is_intrinsic(fn) || native::position(fn) != ACT_POKE) return;
        uint32_t series_word;
        if (!global_words(cells, from + 1, 1, &series_word)) return;
        size_t kept[] = {guards.size(), parens.size(), terms.size()};
        uint32_t end = chain(cells, from + 2, n, 0);
        const Cell* value = end + 1 == n ? global_value(cells + end) : nullptr;
        if (!value || cell::type(cells + end) != TYPE_WORD || !interpreter::is_plain_value(cell::type(value))) {
            guards.resize(kept[0]);
            parens.resize(kept[1]);
            terms.resize(kept[2]);
            return;
        }
        guard(word::index(cells + from), fn);
        if (stamps) stamp(blk);
        a.branch.terms = static_cast<uint32_t>(terms.size() - kept[2]);
        a.branch.series = series_word;
        a.branch.value = word::index(cells + end);
    }

    void read(Node block) {
        SeriesBuffer* b = series::buffer_of(block);
        const Cell* cells = b->head_cell();
        uint32_t n = b->length();
        for (uint32_t i = 0; i + 1 < n;) {
            uint32_t called[2] = {0, 0};
            uint32_t kind = 0;
            bool local = false;
            if (Assignment a{}; if_call(cells, i, n, a)) {
                ++calling;
                ++made;
                assignments.push_back(a);
                i = a.end;
                continue;
            }
            if (changing_call(cells, i, n, called, kind)) {
                // (Its value's chain starts after its words.)
                i += record_words(kind);
            } else {
                if (cell::type(cells + i) != TYPE_SET_WORD) break;
                // (A word naming an op! or a callable is never set: no guard is.)
                const Cell* now = global_value(cells + i);
                local = !now && (now = local_value(cells + i));
                if (!now || cell::type(now) == TYPE_OP || interpreter::is_callable(cell::type(now))) break;
            }
            bool poking = kind != 0;
            size_t kept[] = {guards.size(), parens.size(), terms.size()};
            // (append/only takes a reduce's made block alone.)
            uint32_t end = kind == RECORD_APPEND_ONLY ? UINT32_MAX : chain(cells, i + 1, n, 0);
            uint32_t lone = 0;
            uint32_t makes = 0;
            if (end == UINT32_MAX) {
                // (What the chain left would be checked for nothing.)
                guards.resize(kept[0]);
                parens.resize(kept[1]);
                terms.resize(kept[2]);
                if (kind == RECORD_APPEND) lone = lone_value(cells, i + 1, n);
                else if (kind != RECORD_POKE) makes = made_value(cells, i + 1, n, kind != RECORD_APPEND_ONLY);
                if (!lone && !makes) break;
                end = i + (lone ? 2 : 3);
            }
            Assignment a{};
            a.lone = makes ? uint32_t{LONE_MADE} : lone;
            a.makes = makes;
            if (lone == LONE_TEXT) a.text = cells[i + 1];
            if (makes) a.text = cells[i + 2];
            a.target = word::index(cells + i);
            a.local = local;
            a.first = static_cast<uint32_t>(kept[2]);
            a.terms = static_cast<uint32_t>(terms.size() - kept[2]);
            a.end = end;
            if (poking) {
                a.poke = kind;
                a.target = called[0];
                a.index = lone == LONE_WORD ? word::index(cells + i + 1) : called[1];
                const Cell* fn = cells + i - record_words(kind);
                if (kind == RECORD_APPEND_ONLY) {
                    // (The path is stamped, as a paren read is: a write to
                    // it, a bind, clears it.)
                    if (stamps) stamp(series::node(fn));
                    fn = only_path_head(fn);
                }
                guard(word::index(fn), global_value(fn));
            }
            const Term* t = terms.data() + a.first;
            for (const Term* c = t; c < t + a.terms; ++c)
                if (c->kind == TERM_INTRINSIC || c->kind == TERM_PURE_CALL) a.calls = 1;
            if (poking || makes) a.calls = 1;
            calling += a.calls;
            made += a.lone > LONE_TEXT;
            bool adds = a.terms == 3 && t[2].fast >= arith::FAST_ADD && t[2].fast <= arith::FAST_MUL;
            if (adds && integer_kind(t[0]) && (integer_kind(t[1]) || t[1].kind == TERM_INTRINSIC)) {
                (!a.calls ? a.fast : t[1].kind == TERM_INTRINSIC ? a.call_fast : a.words_fast) = t[2].fast;
                a.left = t[0];
                a.right = t[1];
            }
            assignments.push_back(a);
            i = end;
        }
    }

    // A condition from cells[0] to cells[n]: a chain whose last operator is
    // a comparison, with one operand after it that ends the cells. The left
    // chain's terms come first; `left` is set to their count.
    bool condition(const Cell* cells, uint32_t n, uint32_t& left, const Cell*& compare) {
        if (!operand(cells, 0, n, 0)) return false;
        uint32_t i = 1;
        for (; i + 1 < n && cell::type(cells + i) == TYPE_WORD; i += 2) {
            const Cell* v = global_value(cells + i);
            if (!v || cell::type(v) != TYPE_OP) return false;
            guard(word::index(cells + i), v);
            if (arith::fast_op_kind(v) >= arith::FAST_COMPARE) {
                left = static_cast<uint32_t>(terms.size());
                compare = v;
                return i + 2 == n && operand(cells, i + 1, n, 0);
            }
            if (!combines_numbers(v) || !operand(cells, i + 1, n, 1)) return false;
            Term op{};
            op.kind = TERM_OPERATOR;
            op.fast = static_cast<uint8_t>(arith::fast_op_kind(v));
            op.math = static_cast<uint8_t>(arith::op_math(v) + 1);
            terms.push_back(op);
        }
        return false;
    }

    void clear() {
        guards.clear();
        parens.clear();
        terms.clear();
        assignments.clear();
        depth = 0;
        calling = 0;
        made = 0;
        local_ctx = 0;
    }

    // Appends the items to `out`, from an offset a multiple of eight.
    template <class T>
    static uint32_t put(std::vector<uint8_t>& out, const std::vector<T>& items) {
        size_t at = (out.size() + 7) & ~size_t{7};
        out.resize(at + items.size() * sizeof(T));
        if (!items.empty()) std::memcpy(out.data() + at, items.data(), items.size() * sizeof(T));
        return static_cast<uint32_t>(at);
    }
};

}  // namespace

void read_records(Node block, std::vector<uint8_t>& out) {
    Reader r;
    r.read(block);
    // (No assignment: no tables, so a run looks at the count alone.)
    if (r.assignments.empty()) r = Reader{};
    Records counts{};
    out.resize(sizeof counts);
    Reader::put(out, r.guards);
    counts.guards = static_cast<uint32_t>(r.guards.size());
    counts.parens = static_cast<uint32_t>(r.parens.size());
    counts.terms = static_cast<uint32_t>(r.terms.size());
    counts.assignments = static_cast<uint32_t>(r.assignments.size());
    counts.parens_at = Reader::put(out, r.parens);
    counts.terms_at = Reader::put(out, r.terms);
    counts.assignments_at = Reader::put(out, r.assignments);
    counts.depth = r.depth;
    counts.local_ctx = r.local_ctx;
    counts.calls = r.calling;
    counts.made = r.made;
    out.resize((out.size() + 7) & ~size_t{7});
    std::memcpy(out.data(), &counts, sizeof counts);
}

// The block a reduce record `a` (MADE_REDUCE) makes, written to `target`:
// each word plain, reduce takes them all as they are, with no code run:
// its result made with room for them all, each written with its line
// break dropped. The words are the record's terms (their global values'
// indexes, which the block's stamp keeps as planned: no lookup at a run).
// (Making it moves no value: the cells found stay.)
namespace {

// A reduce record's block, just made as `made` (node `node`, with room for
// its `count` words, the record's terms `t`), filled with the words' values
// and written to `target`.
[[gnu::always_inline]] inline void fill_reduced(const Term* t, uint32_t count, SeriesBuffer* made, Node node,
                                                Cell* target) {
    Cell* to = made->head_cell();
    const Cell* values = memory::watched_cells;  // (read again past the allocation: no buffer is held across one)
    // (The words' values were mostly made by the records just before, and
    // the block's cell is written as they are: see copy_halves.)
    for (uint32_t k = 0; k < count; ++k) {
        copy_halves(&values[t[k].arg], &to[k]);
        cell::clear_new_line(&to[k]);
    }
    made->tail = made->head + count * static_cast<uint32_t>(sizeof(Cell));
    cell::set_halves(target, TYPE_BLOCK, 0, node, 0);
}

// reduced's block where the allocation's quick way declines (no room, or a
// collection due): made by alloc's way.
[[gnu::noinline]] bool reduced_by_alloc(const Term* t, uint32_t count, Cell* target) {
    Node node;
    SeriesBuffer* made = series::alloc_at_head(count ? count : 1, sizeof(Cell), node);
    fill_reduced(t, count, made, node, target);
    return true;
}

}  // namespace

bool reduced(const Assignment& a, const Term* terms, Cell* target) {
    const Term* t = terms + a.first;
    uint32_t count = a.terms;
    Cell* values = memory::watched_cells;
    for (uint32_t k = 0; k < count; ++k)
        if (!interpreter::is_plain_value(cell::type(values + t[k].arg))) return false;
    // (Made as block::make_at makes it, with room for one cell at the
    // least; the allocation's quick way in line, calling nothing.)
    Node node;
    SeriesBuffer* made = memory::take_small(count ? count : 1, sizeof(Cell), node, memory::LeaveDue{});
    if (!made) [[unlikely]] return reduced_by_alloc(t, count, target);
    fill_reduced(t, count, made, node, target);
    return true;
}

namespace {

// The block a reduce record `a` of MADE_REDUCE_CALLS makes, written to
// `target`: where each word names a plain value and each copy's text is
// one whose copy is the series engine's (copy's plain way), no code would
// run: the block is made with room for its source's cells, as reduce makes
// it, then each value written in turn, a copy's text made when its turn
// comes (as reduce's walk makes it), and the room left given up as
// reduce's result gives it up. (Nothing moves meanwhile; the cells are
// read again past each allocation all the same.)
[[gnu::always_inline]] inline bool reduce_with_calls(const Assignment& a, const Term* terms, Cell* target) {
    const Term* t = terms + a.first;
    uint32_t count = a.terms;
    const Cell* values = memory::watched_cells;
    SeriesBuffer* code = series::buffer_of(&a.text);
    // (The literals are all texts of one type, the stamp says: its copy is
    // looked at once.)
    const Cell* text = nullptr;
    for (uint32_t k = 0; k < count; ++k) {
        if (t[k].kind == TERM_TEXT_COPY) text = code->head_cell() + t[k].arg;
        else if (!interpreter::is_plain_value(cell::type(values + t[k].arg))) return false;
    }
    if (!actions::copies_text_plain(text)) return false;
    Cell result;
    block::make_at(&result, static_cast<int32_t>(code->tail_cell() - code->head_cell()) -
                                static_cast<int32_t>(series::index(&a.text)));
    for (uint32_t k = 0; k < count; ++k) {
        Cell v;
        if (t[k].kind == TERM_TEXT_COPY) series::copy_text(series::buffer_of(&a.text)->head_cell() + t[k].arg, &v);
        else v = memory::watched_cells[t[k].arg];
        cell::clear_new_line(&v);
        SeriesBuffer* made = series::buffer_of(&result);
        *made->tail_cell() = v;
        made->tail += static_cast<uint32_t>(sizeof(Cell));
    }
    series::fit(series::node(&result));
    *target = result;
    return true;
}
[[gnu::noinline]] bool reduced_calls(const Assignment& a, const Term* terms, Cell* target) {
    return reduce_with_calls(a, terms, target);
}

// The record of append/only of a reduce's made block (RECORD_APPEND_ONLY)
// on the block `into` names: where it has room for one more value and
// neither an owner nor a plan watches it (append's way in place), checked
// before anything is made, the block made (reduced, reduced_calls) and
// written at its tail, the series at its head left at `slot` as append's
// way leaves it; false, nothing made, otherwise.
[[gnu::noinline]] bool append_reduced(const Assignment& a, const Term* terms, Cell* slot, const Cell* into) {
    if (cell::type(into) != TYPE_BLOCK) return false;
    const SeriesBuffer* buf = series::buffer_of(into);
    if ((buf->flags & SERIES_WATCHED) || uint64_t{buf->tail} + sizeof(Cell) > buf->size) return false;
    Cell made;
    if (!(a.makes == MADE_REDUCE ? reduced(a, terms, &made) : reduce_with_calls(a, terms, &made))) return false;
    Cell r = *into;
    if (!block::append_in_room(&r, &made)) return false;
    *slot = r;
    return true;
}

// The integer operator `op` on `a` and `b` in `r`, as integer!'s kernels
// make it; false where they make no integer (an overflow, a quotient that
// is not whole, a divisor of 0).
[[gnu::always_inline]] inline bool integer_step(const Term& op, int32_t a, int32_t b, int32_t& r) {
    int32_t math = int32_t{op.math} - 1;
    if (op.fast >= arith::FAST_ADD && op.fast <= arith::FAST_MUL) return arith::integer_result(op.fast, a, b, r);
    if ((math == OP_DIV || math == OP_REM) && b != 0 && !(a == integer::MIN && b == -1) &&
        (math == OP_REM || a % b == 0)) {
        r = math == OP_REM ? a % b : a / b;
        return true;
    }
    return false;
}

// Whether the term is an integer literal or a word: an operand
// integer_operand reads.
[[gnu::always_inline]] inline bool word_or_integer(const Term& t) {
    return t.kind == TERM_INTEGER || t.kind == TERM_GLOBAL || t.kind == TERM_LOCAL;
}

// The integer of the chain of `count` terms from `t` in `out`, where each
// value is an integer with no flags and each operator makes one of them
// as integer!'s kernels do; false otherwise, where run_chain takes it (a
// float, an overflow, a quotient that is not whole, a divisor of 0).
[[gnu::always_inline]] inline bool integer_chain(const Term* t, uint32_t count, int32_t& out,
                                                 const interpreter::plan_run::Bases& at) {
    // (The commonest chains, one operand or one operator's, told first:
    // the stack's loop cost them twice as much.)
    if (count == 1 && word_or_integer(t[0])) return interpreter::plan_run::integer_operand<true>(t[0], out, at);
    int32_t a, b;
    if (count == 3 && word_or_integer(t[0]) && word_or_integer(t[1]) && t[2].kind == TERM_OPERATOR)
        return interpreter::plan_run::integer_operand<true>(t[0], a, at) &&
               interpreter::plan_run::integer_operand<true>(t[1], b, at) && integer_step(t[2], a, b, out);
    int32_t stack[MAX_CHAIN_DEPTH];
    int32_t* top = stack - 1;
    for (const Term* end = t + count; t < end; ++t) {
        if (t->kind == TERM_OPERATOR) {
            if (!integer_step(*t, top[-1], top[0], top[-1])) return false;
            --top;
        } else if (t->kind == TERM_FLOAT || !interpreter::plan_run::integer_operand<true>(*t, *++top, at)) {
            return false;
        }
    }
    out = stack[0];
    return true;
}

// The taken branch of the if record `a` made by its poke record (IfPoke),
// poke's value left at `slot`; false, nothing done, where it has none or
// it declines (the walk then makes the call).
[[gnu::noinline]] bool poke_taken(const Assignment& a, const Term* terms, Cell* slot,
                                  const interpreter::plan_run::Bases& at) {
    if (!a.branch.terms) return false;
    const Term* t = terms + a.first + a.terms;
    Cell index;
    int32_t n;
    if (integer_chain(t, a.branch.terms, n, at)) [[likely]] {
        set_integer(&index, n);
    } else if (!interpreter::plan_run::run_chain<true>(t, a.branch.terms, &index)) {
        return false;
    }
    // (A word naming a callable would be called, one naming nothing reported.)
    const Cell* value = at.values + a.branch.value;
    if (!interpreter::is_plain_value(cell::type(value))) return false;
    const Cell* args[3] = {at.values + a.branch.series, &index, value};
    return actions::poke_in_place(args, slot);
}

}  // namespace

// The if record `a` (LONE_IF): where its branch is not taken, none left
// at `slot`, as the native leaves it; where it is taken, its poke record
// made (poke_taken). False, nothing done, where the branch is taken and
// has no such record or it declines, or the condition is not computed so
// (the walk then makes the call). (Its terms read words of the function
// running innermost only while it runs: the records' run checked it.)
bool run_if(const Assignment& a, const Term* terms, Cell* slot) {
    const Term* t = terms + a.first;
    int32_t x, y;
    int kind = arith::fast_op_kind(&a.text);
    const interpreter::plan_run::Bases at = interpreter::plan_run::bases_now();
    if (kind >= arith::FAST_COMPARE && integer_chain(t, a.index, x, at) &&
        integer_chain(t + a.index, a.terms - a.index, y, at)) [[likely]] {
        if (arith::comparison_holds(kind, x, y) != (a.target != 0)) return poke_taken(a, terms, slot, at);
        set_none(slot);
        return true;
    }
    Cell pair[2];
    if (!interpreter::plan_run::run_chain<true>(t, a.index, &pair[0]) ||
        !interpreter::plan_run::run_chain<true>(t + a.index, a.terms - a.index, &pair[1]) ||
        !arith::combine_number_with(&a.text, &pair[0], &pair[1]) || cell::type(&pair[0]) != TYPE_LOGIC)
        return false;
    if (logic::get(&pair[0]) != (a.target != 0)) return poke_taken(a, terms, slot, at);
    set_none(slot);
    return true;
}

bool run_lone(const Assignment& a, const Term* terms, Cell* slot, Cell* target) {
    if (a.lone == LONE_IF) return run_if(a, terms, slot);
    if (a.poke) return append_reduced(a, terms, slot, target);
    if (a.makes == MADE_REDUCE_CALLS) return reduced_calls(a, terms, target);
    return reduced(a, terms, target);
}

bool has_records(Node block, bool body_call) {
    Reader r;
    r.stamps = false;
    r.read(block);
    BodyCall call{};
    return !r.assignments.empty() || (body_call && read_body_call(block, call));
}

bool read_condition(const Cell* head, const Cell* tail, Condition& out) {
    // (One reader kept for every condition: its tables keep their room.)
    static Reader r;
    r.clear();
    r.stamps = false;
    r.calls = false;
    uint32_t left = 0;
    const Cell* compare = nullptr;
    if (tail <= head || !r.condition(head, static_cast<uint32_t>(tail - head), left, compare)) return false;
    if (r.terms.size() > Condition::MAX_TERMS || r.guards.size() > Condition::MAX_GUARDS) return false;
    std::copy(r.terms.begin(), r.terms.end(), out.terms);
    std::copy(r.guards.begin(), r.guards.end(), out.guards);
    out.left = left;
    out.right = static_cast<uint32_t>(r.terms.size()) - left;
    out.guard_count = static_cast<uint32_t>(r.guards.size());
    out.locals = r.local_ctx != 0;
    out.two_words =
        left == 1 && out.right == 1 && Reader::integer_kind(out.terms[0]) && Reader::integer_kind(out.terms[1]);
    out.op = *compare;
    return true;
}

}  // namespace zel::block_plan
