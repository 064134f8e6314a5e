// A loop body's run by its plan's records (block_plan.h): its leading
// assignments of number chains, `s: s + 3`, each done in one go from its
// program, without the walk's look at every cell and with no lookup of its
// operators: one check of the plan's guards and parens' stamps at the start
// of the run covers them all. A record whose operand is no number now (a
// word set to something else), or whose operator declines (an integer
// divided by zero), ends the planned part: the general walk goes on from
// that assignment, which changed nothing yet. A failed guard or stamp drops
// the plan (the body is planned again at most once).
//
// Nothing a record does evaluates, fails or sets a word but its own global
// one; one that makes a value (a copy, a reduced block) allocates, which
// moves no buffer: the plan's tables are read in place between the walk's
// safe points, which the general walk serves (the plan's buffer may move
// there, and is not read again in that run), and a collection asked for by
// an allocation waits for it as any signal does. Traced runs and the build
// without the fronts never follow a plan (LoopBody::run).
#pragma once
#include <cstdint>
#include <cstring>
#include "runtime/actions_stack.h"
#include "runtime/cell.h"
#include "runtime/datatypes/logic.h"
#include "runtime/evaluator/arith.h"
#include "runtime/evaluator/block_plan.h"
#include "runtime/evaluator/operands.h"
#include "runtime/evaluator/pure_chain.h"
#include "runtime/memory/memory.h"
#include "runtime/stack.h"

namespace zel::interpreter {

// The plan of the block whose node is `block` and buffer `buf`, while its
// stamp holds; else 0. (One flag test when there is none: the sanitized
// builds check the block's digest too.)
[[gnu::always_inline]] inline Node plan_in_force(Node block, const SeriesBuffer* buf) {
    if (!(buf->flags & SERIES_PLANNED)) [[likely]] return 0;
#ifdef ZEL_SANITIZED
    return block_plan::current(block);
#else
    return block_plan::plan_of[block];
#endif
}

namespace plan_run {

// follow_plan's answer when a guard failed: the plan no longer holds.
constexpr uint32_t STALE = UINT32_MAX;

// Where the words' values lie during a run: the global ones, and the
// function's running innermost. (Read once into registers: a store to a
// word's cell could otherwise be taken to change them.)
struct Bases {
    Cell* values;
    Cell* locals;
};
[[gnu::always_inline]] inline Bases bases_now() { return {memory::watched_cells, stack::running_values}; }

// The value cell of a word's term: a global word's, or one of the function
// running innermost. Without LOCALS, the term is known to be no TERM_LOCAL.
template <bool LOCALS = true>
[[gnu::always_inline]] inline const Cell* word_value(const block_plan::Term& term, const Bases& at) {
    if constexpr (!LOCALS) return at.values + term.arg;
    return (term.kind == block_plan::TERM_LOCAL ? at.locals : at.values) + term.arg;
}

// The integer of operand `term` (an integer literal or a word) in `n`;
// false when it is no integer now, or one with flags (a new-line marker),
// which the operator's function would keep on its result: the general
// way then takes it.
template <bool LOCALS>
[[gnu::always_inline]] inline bool integer_operand(const block_plan::Term& term, int32_t& n, const Bases& at) {
    if (term.kind == block_plan::TERM_INTEGER) {
        n = static_cast<int32_t>(term.arg);
        return true;
    }
    const Cell* v = word_value<LOCALS>(term, at);
    if (v->header != TYPE_INTEGER) return false;
    n = cell::get_int(v);
    return true;
}

// Whether the global words `a` and `b` name values a call takes as they
// are (a word naming a function would be called): their cells in `args`.
[[gnu::always_inline]] inline bool plain_words(uint32_t a, uint32_t b, const Bases& at, const Cell** args) {
    args[0] = at.values + a;
    args[1] = at.values + b;
    return interpreter::is_plain_value(cell::type(args[0])) && interpreter::is_plain_value(cell::type(args[1]));
}

// The integer an intrinsic's call `term` (TERM_INTRINSIC) makes of its two
// words' values, in `n`, as its intrinsic way makes it where the walk
// meets the call; false when that way declines or makes no integer, or
// one with flags (a new-line marker: the general way keeps it).
[[gnu::always_inline]] inline bool call_integer(const block_plan::Term& term, int32_t& n, const Bases& at) {
    // (The commonest cases, `to integer!` of a character and pick of a
    // block by an integer, in line as their intrinsic ways make them: the
    // values they take are all taken as they are.)
    const Cell* first = at.values + term.arg;
    const Cell* second = at.values + term.call.second;
    if (term.call.slot == ACT_TO) {
        if (actions::integer_of_char(first, second)) [[likely]] {
            n = cell::get_int(second);
            return true;
        }
    } else if (term.call.slot == ACT_PICK) {
        const Cell* c = actions::block_cell_at(first, second, ACT_PICK, reinterpret_cast<ActionFn>(&series::pick));
        if (c && c->header == TYPE_INTEGER) [[likely]] {
            n = cell::get_int(c);
            return true;
        }
    }
    const Cell* args[actions::INTRINSIC_ARGS];
    Cell out;
    if (!plain_words(term.arg, term.call.second, at, args) || !actions::intrinsics[term.call.slot - 1](args, &out) ||
        out.header != TYPE_INTEGER)
        return false;
    n = cell::get_int(&out);
    return true;
}

// A number held out of its cell while a chain is combined: an integer, or
// a float (`is_float`).
struct Number {
    double d;
    int32_t i;
    bool is_float;
    double value() const { return is_float ? d : double(i); }
};

// Combines `a` with `b` into `a` by the operator `op` as the operators'
// kernels do (arith.h: combine_number_with, combine_numbers): add,
// subtract, multiply and divide, and the remainder of integers. False where the operator raises
// (an integer divided by zero, the least integer by -1), and for an
// operator with no such way.
[[gnu::always_inline]] inline bool combine(const block_plan::Term& op, Number& a, const Number& b) {
    int32_t math = int32_t{op.math} - 1;
    if (!a.is_float && !b.is_float) {
        if (op.fast >= arith::FAST_ADD && op.fast <= arith::FAST_MUL) {
            int32_t sum = 0;
            int32_t sum_math = op.fast - 1;
            if (!arith::sum_overflows(sum_math, a.i, b.i, sum)) {
                a.i = sum;
            } else {
                a.d = arith::overflowed_sum(sum_math, a.i, b.i);
                a.is_float = true;
            }
            return true;
        }
        // (The quotient's rule is the kernel's: a float where it is not whole.)
        Cell q;
        // (A term's math code is none past OP_REM: block_plan's reader
        // takes no other operator.)
        if (math < OP_DIV || !arith::integer_quotient(math == OP_REM, &q, a.i, b.i)) return false;
        a.is_float = cell::type(&q) == TYPE_FLOAT;
        if (a.is_float) a.d = cell::get_float(&q);
        else a.i = cell::get_int(&q);
        return true;
    }
    // (A float's remainder is the walk's: its call here cost the other
    // operators' chains.)
    if (math < OP_ADD || math > OP_DIV) return false;
    a.d = arith::float_math(math, a.value(), b.value());
    a.is_float = true;
    return true;
}

// Runs the program of a chain, its `count` terms from `term`, and writes
// its value to `out`; false, `out` untouched, where a value is no number
// now or an operator declines (the general walk then takes it). LOCALS as
// for word_value. CALLS: the terms may hold intrinsics' calls (the chains
// without, the commoner, are run by code that calls nothing).
template <bool LOCALS, bool CALLS = false>
[[gnu::noinline]] bool run_chain(const block_plan::Term* term, uint32_t count, Cell* out) {
    const Bases at = bases_now();
    Number stack[block_plan::MAX_CHAIN_DEPTH];
    Number* top = stack - 1;
    for (const block_plan::Term* end = term + count; term < end; ++term) {
        // (Told before the others' switch: the chains without calls keep
        // their code as it was.)
        if constexpr (CALLS) {
            if (term->kind == block_plan::TERM_INTRINSIC) {
                ++top;
                if (!call_integer(*term, top->i, at)) return false;
                top->is_float = false;
                continue;
            }
            if (term->kind == block_plan::TERM_PURE_CALL) {
                ++top;
                if (!pure_chain::call_integer(term, top->i, at.values, at.locals)) return false;
                top->is_float = false;
                term += term->call.second;
                continue;
            }
        }
        // (Tested in turn, the commonest first, rather than by a switch: its
        // one indirect jump per term is mispredicted along a chain, and
        // the tests' branches each follow a pattern.)
        uint32_t kind = term->kind;
        if (kind == block_plan::TERM_GLOBAL || kind == block_plan::TERM_LOCAL) {
            // (Within the values: global ones only grow, and the
            // planner saw it; the running function's are its frame's.)
            // (A value with flags, a new-line marker, is left to the
            // general way, which keeps them on the result.)
            const Cell* v = word_value<LOCALS>(*term, at);
            uint32_t type = v->header;
            ++top;
            if (type == TYPE_INTEGER) {
                top->i = cell::get_int(v);
                top->is_float = false;
            } else if (type == TYPE_FLOAT) {
                top->d = cell::get_float(v);
                top->is_float = true;
            } else {
                return false;
            }
        } else if (kind == block_plan::TERM_OPERATOR) {
            if (!combine(*term, top[-1], top[0])) return false;
            --top;
        } else if (kind == block_plan::TERM_INTEGER) {
            ++top;
            top->i = static_cast<int32_t>(term->arg);
            top->is_float = false;
        } else {
            ++top;
            top->d = term->number;
            top->is_float = true;
        }
    }
    if (stack[0].is_float) set_float(out, stack[0].d);
    else set_integer(out, stack[0].i);
    return true;
}

}  // namespace plan_run

// Whether each global word of the guards `g` (`count` of them) still names
// the op! (or the intrinsic) it named when read, or still names no op!.
[[gnu::always_inline]] inline bool guards_hold(const block_plan::Guard* g, uint32_t count) {
    Cell* values = memory::watched_cells;
    for (const block_plan::Guard* end = g + count; g < end; ++g) {
        const Cell* now = values + g->index;
        // (A value's type and payload compared in two words: its header's
        // other bits, such as a callable's call kind, may have been set since.)
        uint64_t low, high, low_then, high_then;
        std::memcpy(&low, now, 8);
        std::memcpy(&high, reinterpret_cast<const char*>(now) + 8, 8);
        if (!g->op_named) {
            if ((low & CELL_TYPE_MASK) == TYPE_OP) return false;
            continue;
        }
        std::memcpy(&low_then, &g->op, 8);
        std::memcpy(&high_then, reinterpret_cast<const char*>(&g->op) + 8, 8);
        constexpr uint64_t TYPE_AND_W1 = 0xFFFFFFFF00000000ull | CELL_TYPE_MASK;
        if ((((low ^ low_then) & TYPE_AND_W1) | (high ^ high_then)) != 0) return false;
    }
    return true;
}
// Whether the running function's words the records read are those the
// plan read: its function runs innermost (else the walk reads them).
[[gnu::always_inline]] inline bool locals_in_reach(const block_plan::Records* r) {
    return !r->local_ctx || r->local_ctx == stack::running_ctx;
}

// Whether the plan's guards and its parens' stamps hold (records `r`):
// checked once before any record of a run, or of a stretch of runs made of
// records alone.
[[gnu::always_inline]] inline bool records_hold(const block_plan::Records* r) {
    if (!guards_hold(block_plan::guards_of(r), r->guards)) return false;
    for (const Node *p = block_plan::parens_of(r), *end = p + r->parens; p < end; ++p)
        if (!(node_table[*p]->flags & SERIES_PLANNED)) return false;
    return true;
}

// The truth of the planned condition `c` at this run, in `yes`: its two
// sides' programs run, then compared by its op! as its own function
// compares them (arith.h's kernels). False where an operand is no number
// now or the comparison declines (the general route then reads it).
[[gnu::always_inline]] inline bool condition_holds(const block_plan::Condition& c, bool& yes) {
    int32_t x, y;
    const plan_run::Bases at = plan_run::bases_now();
    auto integers = [&]<bool LOCALS>() {
        return plan_run::integer_operand<LOCALS>(c.terms[0], x, at) && plan_run::integer_operand<LOCALS>(c.terms[1], y, at);
    };
    if (c.two_words && (c.locals ? integers.operator()<true>() : integers.operator()<false>())) [[likely]] {
        yes = arith::comparison_holds(arith::fast_op_kind(&c.op), x, y);
        return true;
    }
    Cell pair[2];
    auto chains = [&]<bool LOCALS>() {
        return plan_run::run_chain<LOCALS>(c.terms, c.left, &pair[0]) &&
               plan_run::run_chain<LOCALS>(c.terms + c.left, c.right, &pair[1]);
    };
    if (!(c.locals ? chains.operator()<true>() : chains.operator()<false>())) return false;
    if (!arith::combine_number_with(&c.op, &pair[0], &pair[1]) || cell::type(&pair[0]) != TYPE_LOGIC) return false;
    yes = logic::get(&pair[0]);
    return true;
}

// A record with no chain (block_plan::run_lone's, Assignment's `lone`
// past LONE_TEXT): a copy's value made to `target`, a word's value
// appended (its value left at `slot`), a reduce's block made or an if's
// condition taken. False, nothing done, where the walk takes it.
[[gnu::always_inline]] inline bool run_made_record(const block_plan::Assignment& a, const block_plan::Term* terms,
                                                   const plan_run::Bases& at, Cell* slot, Cell* target) {
    // (The commonest told here, each a call: through run_lone they paid
    // its frame and its tests, which its other records need.)
    if (a.makes == block_plan::MADE_COPY) return actions::copy_text_plain(&a.text, target);
    if (a.lone == block_plan::LONE_WORD) {
        // (A word naming a callable would be called, one naming nothing reported.)
        const Cell* v = at.values + a.index;
        if (!interpreter::is_plain_value(cell::type(v))) return false;
        Cell value = *v;
        const Cell* args[2] = {at.values + a.target, &value};
        return actions::append_in_place(args, slot);
    }
    if (a.lone == block_plan::LONE_IF) return block_plan::run_if(a, terms, slot);
    if (a.makes == block_plan::MADE_REDUCE && !a.poke) return block_plan::reduced(a, terms, target);
    return block_plan::run_lone(a, terms, slot, target);
}

// A record that calls (Assignment's `calls`) with a chain or a string
// literal: its chain's value, made by its fast way when it has one
// (`call_fast`, `words_fast`: two integer operands, the right one an
// intrinsic's call or not), written to `target`, or, for a call of poke
// or append (whose value may be a string literal instead: `lone`), put
// where that action's intrinsic way puts it, which also leaves its value
// at `slot`. False, nothing written, where a call or an operator
// declines: the walk then takes the record's code. (The chain sets no
// word and changes no series: the series' word read after it names what
// the walk would have read before it.)
template <bool LOCALS>
[[gnu::always_inline]] inline bool run_call_record(const block_plan::Assignment& a, const block_plan::Term* terms,
                                       const plan_run::Bases& at, Cell* slot, Cell* target) {
    Cell value;
    Cell* out = a.poke ? &value : target;
    int32_t x, y, sum;
    if (a.call_fast && plan_run::integer_operand<LOCALS>(a.left, x, at) && plan_run::call_integer(a.right, y, at) &&
        arith::integer_result(static_cast<int>(a.call_fast), x, y, sum)) [[likely]] {
        set_integer(out, sum);
    } else if (a.lone) {
        value = a.text;
    } else if (a.words_fast && plan_run::integer_operand<LOCALS>(a.left, x, at) &&
               plan_run::integer_operand<LOCALS>(a.right, y, at) &&
               arith::integer_result(static_cast<int>(a.words_fast), x, y, sum)) {
        set_integer(out, sum);
    } else if (!plan_run::run_chain<LOCALS, true>(terms + a.first, a.terms, out)) {
        return false;
    }
    if (!a.poke) return true;
    const Cell* args[3];
    if (a.poke == block_plan::RECORD_POKE) {
        // (Its way takes nothing a word would call: a block and an integer.)
        args[0] = at.values + a.target;
        args[1] = at.values + a.index;
        args[2] = &value;
        return actions::poke_in_place(args, slot);
    }
    // (append's way declines any value but a block's or a text's.)
    args[0] = at.values + a.target;
    args[1] = &value;
    return actions::append_in_place(args, slot);
}

// The planned assignments of records `r` (which hold: records_hold), each
// done in turn from the first, or from `from` (the records before it done
// in this run); a poke's value is left at `slot`. Returns the one that
// declined (none done of it nor after it), or null when all were done.
// CALLS: 0, no record calls (Records' `calls` is 0); 1, no record makes a
// value nor appends a word's (Records' `made` is 0); 2, any record.
// The records' tables, read once for a stretch of runs: a record's call
// may store anywhere as far as the compiler knows, which would have each
// run read them again from the records.
struct RecordTables {
    const block_plan::Term* terms;
    const block_plan::Assignment* first;
    const block_plan::Assignment* end;
    explicit RecordTables(const block_plan::Records* r)
        : terms(block_plan::terms_of(r)), first(block_plan::assignments_of(r)), end(first + r->assignments) {}
};
template <bool LOCALS, int CALLS>
[[gnu::always_inline]] inline const block_plan::Assignment* run_assignments_with(
    const RecordTables& tables, Cell* slot, const block_plan::Assignment* from = nullptr) {
    const plan_run::Bases at = plan_run::bases_now();
    const block_plan::Term* terms = tables.terms;
    const block_plan::Assignment* a = from ? from : tables.first;
    const block_plan::Assignment* end = tables.end;
    for (; a < end; ++a) {
        // (A global word, or the running function's, is set in place, as
        // the walk sets it.)
        Cell* target = (LOCALS && a->local ? at.locals : at.values) + a->target;
        // (Where records make values, those are told first: they have no
        // fast way.)
        if constexpr (CALLS == 2) {
            if (a->lone > block_plan::LONE_TEXT) {
                if (!run_made_record(*a, terms, at, slot, target)) return a;
                continue;
            }
        }
        int32_t x, y, sum;
        if (a->fast && plan_run::integer_operand<LOCALS>(a->left, x, at) &&
            plan_run::integer_operand<LOCALS>(a->right, y, at) &&
            arith::integer_result(static_cast<int>(a->fast), x, y, sum)) [[likely]] {
            set_integer(target, sum);
            continue;
        }
        if (CALLS && a->calls) [[unlikely]] {
            if (!run_call_record<LOCALS>(*a, terms, at, slot, target)) return a;
            continue;
        }
        if (!plan_run::run_chain<LOCALS>(terms + a->first, a->terms, target)) return a;
    }
    return nullptr;
}
template <bool LOCALS, int CALLS>
[[gnu::always_inline]] inline const block_plan::Assignment* run_assignments_with(
    const block_plan::Records* r, Cell* slot, const block_plan::Assignment* from = nullptr) {
    return run_assignments_with<LOCALS, CALLS>(RecordTables(r), slot, from);
}
// (Records of global words alone, the commonest, read no term's kind for
// where its value lies.)
// (A loop of runs reads the records' tables once: `tables`.)
template <int CALLS = 1>
[[gnu::always_inline]] inline const block_plan::Assignment* run_assignments(const block_plan::Records* r,
                                                                            const RecordTables& tables, Cell* slot) {
    if (CALLS && r->made) [[unlikely]]
        return r->local_ctx ? run_assignments_with<true, 2>(tables, slot) : run_assignments_with<false, 2>(tables, slot);
    return r->local_ctx ? run_assignments_with<true, CALLS>(tables, slot)
                        : run_assignments_with<false, CALLS>(tables, slot);
}
template <int CALLS = 1>
[[gnu::always_inline]] inline const block_plan::Assignment* run_assignments(const block_plan::Records* r,
                                                                            Cell* slot) {
    return run_assignments<CALLS>(r, RecordTables(r), slot);
}

// The planned assignments at the head of the block whose cells start at
// `head`, by its plan `plan` (made from that head, its stamp holding), the
// last value left at `slot` when all were done. Returns the cell the
// general walk goes on from (0: none was done), or plan_run::STALE when a
// guard or a paren's stamp failed (nothing was done).
[[gnu::always_inline]] inline uint32_t follow_plan(Node plan, Cell* slot) {
    const block_plan::Records* r = block_plan::records_of(plan);
    // (A full stack is the general walk's to report.)
    if (!r->assignments || slot >= stack::args_end || !locals_in_reach(r)) return 0;
    if (!records_hold(r)) return plan_run::STALE;
    const block_plan::Assignment* first = block_plan::assignments_of(r);
    if (const block_plan::Assignment* a = run_assignments(r, slot)) {
        if (a == first) return 0;
        // (The value of the last record done is the walk's to leave: it
        // takes its value from `slot` only at its end.)
        return a[-1].end;
    }
    const block_plan::Assignment* last = first + r->assignments - 1;
    if (!last->poke) copy_halves((last->local ? stack::running_values : memory::watched_cells) + last->target, slot);
    return last->end;
}

}  // namespace zel::interpreter
