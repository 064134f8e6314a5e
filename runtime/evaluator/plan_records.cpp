// Prepared code: the records of a block's leading assignments of number
// chains (block_plan.h), read from its cells once.
#include <algorithm>
#include <cstring>
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/word.h"
#include "runtime/evaluator/arith.h"
#include "runtime/evaluator/block_plan.h"
#include "runtime/evaluator/lookup.h"
#include "runtime/evaluator/operands.h"
#include "runtime/memory/memory.h"

namespace zel::block_plan {

namespace {

struct Reader {
    std::vector<Guard> guards;
    std::vector<Node> parens;
    std::vector<Term> terms;
    std::vector<Assignment> assignments;
    uint32_t depth = 0;
    // Whether the parens read are stamped: not for a condition, read anew
    // for each stretch of runs in which nothing can change them.
    bool stamps = true;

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
    // subtract, multiply, divide.
    static bool combines_numbers(const Cell* op) {
        int fast = arith::fast_op_kind(op);
        int32_t math = arith::op_math(op);
        return (fast >= arith::FAST_ADD && fast <= arith::FAST_MUL) || (math >= OP_ADD && math <= OP_DIV);
    }

    // The guard on the global word `index`: that it names `op` at a run, or
    // (null) no op!.
    void guard(uint32_t index, const Cell* op) {
        for (const Guard& g : guards)
            if (g.index == index) return;
        Guard g{};
        g.index = index;
        if (op) {
            g.op_named = 1;
            g.op = *op;
        }
        guards.push_back(g);
    }

    // Appends the terms of the operand at cells[i], at stack depth `at`;
    // false when it is none the records take.
    bool operand(const Cell* cells, uint32_t i, uint32_t at) {
        const Cell* c = cells + i;
        uint32_t type = cell::type(c);
        Term t{};
        if (type == TYPE_INTEGER) {
            t.kind = TERM_INTEGER;
            t.arg = static_cast<uint32_t>(cell::get_int(c));
        } else if (type == TYPE_FLOAT) {
            t.kind = TERM_FLOAT;
            t.number = cell::get_float(c);
        } else if (type == TYPE_WORD) {
            const Cell* v = global_value(c);
            t.kind = TERM_GLOBAL;
            if (!v && (v = local_value(c))) t.kind = TERM_LOCAL;
            if (!v || !arith::is_number(cell::type(v))) return false;
            t.arg = word::index(c);
        } else if (type == TYPE_PAREN) {
            // A paren's chain, read while its stamp holds (each run checks it).
            Node paren = series::node(c);
            SeriesBuffer* b = series::buffer_of(paren);
            uint32_t from = series::index(c);
            if (from >= b->length()) return false;
            uint32_t end = chain(b->head_cell(), from, b->length(), at);
            if (end != b->length()) return false;
            if (stamps) stamp(paren);
            return true;
        } else {
            return false;
        }
        if (at + 1 > depth) depth = at + 1;
        terms.push_back(t);
        return true;
    }

    // Appends the terms of the chain from cells[i], before `n`, its value
    // at stack depth `at`: returns the cell after it, or UINT32_MAX when it
    // is none the records take.
    uint32_t chain(const Cell* cells, uint32_t i, uint32_t n, uint32_t at) {
        constexpr uint32_t NONE = UINT32_MAX;
        if (at + 2 > MAX_CHAIN_DEPTH || !operand(cells, i, at)) return NONE;
        bool combined = false;
        for (++i; i < n && cell::type(cells + i) == TYPE_WORD; i += 2) {
            const Cell* v = global_value(cells + i);
            if (v && cell::type(v) != TYPE_OP) {
                // The chain ends at a word that is no operator, while it stays none.
                guard(word::index(cells + i), nullptr);
                break;
            }
            if (!v || !combines_numbers(v) || i + 1 >= n || !operand(cells, i + 1, at + 1)) return NONE;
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

    void read(Node block) {
        SeriesBuffer* b = series::buffer_of(block);
        const Cell* cells = b->head_cell();
        uint32_t n = b->length();
        for (uint32_t i = 0; i + 1 < n && cell::type(cells + i) == TYPE_SET_WORD;) {
            // (A word naming an op! or a callable is never set: no guard is.)
            const Cell* now = global_value(cells + i);
            bool local = !now && (now = local_value(cells + i));
            if (!now || cell::type(now) == TYPE_OP || interpreter::is_callable(cell::type(now))) break;
            size_t kept[] = {guards.size(), parens.size(), terms.size()};
            uint32_t end = chain(cells, i + 1, n, 0);
            if (end == UINT32_MAX) {
                // (What the chain left would be checked for nothing.)
                guards.resize(kept[0]);
                parens.resize(kept[1]);
                terms.resize(kept[2]);
                break;
            }
            Assignment a{};
            a.target = word::index(cells + i);
            a.local = local;
            a.first = static_cast<uint32_t>(kept[2]);
            a.terms = static_cast<uint32_t>(terms.size() - kept[2]);
            a.end = end;
            const Term* t = terms.data() + a.first;
            if (a.terms == 3 && integer_kind(t[0]) && integer_kind(t[1]) && t[2].fast >= arith::FAST_ADD &&
                t[2].fast <= arith::FAST_MUL) {
                a.fast = t[2].fast;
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
        if (!operand(cells, 0, 0)) return false;
        uint32_t i = 1;
        for (; i + 1 < n && cell::type(cells + i) == TYPE_WORD; i += 2) {
            const Cell* v = global_value(cells + i);
            if (!v || cell::type(v) != TYPE_OP) return false;
            guard(word::index(cells + i), v);
            if (arith::fast_op_kind(v) >= arith::FAST_COMPARE) {
                left = static_cast<uint32_t>(terms.size());
                compare = v;
                return i + 2 == n && operand(cells, i + 1, 0);
            }
            if (!combines_numbers(v) || !operand(cells, i + 1, 1)) return false;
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
    out.resize((out.size() + 7) & ~size_t{7});
    std::memcpy(out.data(), &counts, sizeof counts);
}

bool read_condition(const Cell* head, const Cell* tail, Condition& out) {
    // (One reader kept for every condition: its tables keep their room.)
    static Reader r;
    r.clear();
    r.stamps = false;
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
