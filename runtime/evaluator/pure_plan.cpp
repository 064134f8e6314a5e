// Whole-function plans: reading a body and the bodies it calls into a
// program (pure_program.h), and keeping the plans.
#include <algorithm>
#include <cstring>
#include <vector>
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/function.h"
#include "runtime/datatypes/native.h"
#include "runtime/datatypes/word.h"
#include "runtime/evaluator/arith.h"
#include "runtime/evaluator/block_plan.h"
#include "runtime/evaluator/calls_internal.h"
#include "runtime/evaluator/operands.h"
#include "runtime/evaluator/pure_plan.h"
#include "runtime/evaluator/pure_program.h"
#include "runtime/memory/mark.h"
#include "runtime/natives/natives.h"
#include "runtime/actions.h"
#include "runtime/stack.h"

namespace zel::pure_plan {

std::vector<Node> plan_of;
uint32_t epoch = 0;
bool set_aside = false;

namespace {

// The bodies that have a plan (one whose body died leaves at the next
// collection).
std::vector<Node> planned;

// A node of the tree read from the cells, before it is laid out.
struct Tree {
    Ins ins;
    std::vector<uint32_t> kids;
};

// Reads the bodies of the functions of one plan. Any cell of a shape the
// plan does not serve stops it (`ok` false); it only reads.
class Reader {
public:
    std::vector<Tree> trees;
    std::vector<Func> funcs;
    std::vector<Guard> guards;
    std::vector<Node> blocks;
    std::vector<uint32_t> roots;  // each function's body's tree
    uint32_t deepest = 0;         // the deepest tree, in nodes from a body's root
    bool ok = true;

    // The function's index in the plan, added when new (its kind, its
    // arguments' kinds and its body checked); -1 when it cannot be planned.
    int32_t func_of(const Cell* fn) {
        for (uint32_t i = 0; i < funcs.size(); ++i)
            if (cell::type(&funcs[i].fn) == cell::type(fn) && cell::same_words(&funcs[i].fn, fn)) return int32_t(i);
        // (A function with refinements, whose kind says so, only as the
        // one run first: see below.)
        uint32_t kind = cell::type(fn) == TYPE_FUNCTION ? uint32_t{interpreter::call_kind(fn)} : 0u;
        if (funcs.size() >= MAX_FUNCS ||
            (kind != interpreter::CALL_FUNCTION && (kind != interpreter::CALL_FUNCTION_REST || !funcs.empty())))
            return -1;
        const Cell* body = interpreter::more_of(fn);
        if (cell::type(body) != TYPE_BLOCK || series::index(body) != 0) return -1;
        const Cell* summary = interpreter::own_cells(node_table[series::node(interpreter::more_of(fn) + 1)]);
        uint32_t count = interpreter::plan_count(summary);
        if (count > interpreter::PLAIN_NATIVE_ARGS || count > MAX_SLOTS) return -1;
        Func f{};
        f.fn = *fn;
        f.ctx = function::context(fn);
        f.slots = count;
        // A function with refinements (or locals) is planned only as the
        // one run first: its frame's every word a slot, as its caller's
        // general call filled them. A call made within a plan fills its
        // leading arguments alone (term's check).
        uint32_t words = context::word_count(f.ctx);
        if (words != count) {
            if (!funcs.empty() || words > MAX_SLOTS) return -1;
            f.slots = words;
        }
        const uint64_t* types = interpreter::plan_types(summary);
        constexpr uint64_t plain = interpreter::ARG_TYPES & ~interpreter::NOT_PLAIN_TYPES;
        f.any = 1;
        for (uint32_t i = 0; i < count; ++i) {
            f.takes[i] = types[i];
            if (plain & ~types[i]) f.any = 0;
        }
        funcs.push_back(f);
        return int32_t(funcs.size() - 1);
    }

    // Reads each function's body, those it calls added as they are met.
    void read_all() {
        for (uint32_t i = 0; ok && i < funcs.size(); ++i) {
            const Cell* body = interpreter::more_of(&funcs[i].fn);
            now = i;
            roots.push_back(block(series::node(body), 1));
        }
    }

private:
    uint32_t now = 0;  // the function whose body is read

    uint32_t add(Ins ins, std::vector<uint32_t> kids = {}) {
        trees.push_back(Tree{ins, std::move(kids)});
        return uint32_t(trees.size() - 1);
    }
    uint32_t fail() {
        ok = false;
        return 0;
    }

    void guard(uint32_t index, const Cell* v, bool whole) {
        for (const Guard& g : guards)
            if (g.index == index) return;
        Guard g{};
        g.value = *v;
        g.index = index;
        g.whole = whole;
        guards.push_back(g);
    }

    // A block's values (a body, a branch, a paren), its stamp kept.
    uint32_t block(Node node, uint32_t depth) {
        if (std::find(blocks.begin(), blocks.end(), node) == blocks.end()) blocks.push_back(node);
        SeriesBuffer* b = node_table[node];
        const Cell* c = b->head_cell();
        const Cell* end = b->tail_cell();
        if (c == end) return fail();
        std::vector<uint32_t> values;
        while (ok && c < end) values.push_back(expression(c, end, depth + 1));
        if (!ok) return 0;
        if (values.size() == 1) return values[0];
        // Each value but the last left for the next: an if or unless over
        // a slot so left is one instruction with it (refine's body).
        uint32_t rest = values.back();
        for (size_t i = values.size() - 1; i-- > 0;) {
            const Tree& t = trees[values[i]];
            if (t.ins.op == I_IF_LOCAL || t.ins.op == I_UNLESS_LOCAL) {
                Ins ins{nullptr, uint8_t(t.ins.op == I_IF_LOCAL ? I_IF_LOCAL_THEN : I_UNLESS_LOCAL_THEN), 0, t.ins.x,
                        0, 0, 0};
                rest = add(ins, {t.kids[0], rest});
            } else {
                rest = add(Ins{nullptr, I_THEN, 0, 0, 0, 0, 0}, {values[i], rest});
            }
        }
        return rest;
    }

    // A term and the operators after it, from `c`, which it passes.
    uint32_t expression(const Cell*& c, const Cell* end, uint32_t depth) {
        uint32_t left = term(c, end, depth + 1);
        while (ok && c < end && cell::type(c) == TYPE_WORD) {
            const Cell* op = global(c);
            if (!op || cell::type(op) != TYPE_OP) break;
            int fast = arith::fast_op_kind(op);
            if (fast != arith::FAST_ADD && fast != arith::FAST_SUB && fast != arith::FAST_MUL &&
                fast < arith::FAST_COMPARE)
                return fail();
            guard(word::index(c), op, false);
            ++c;
            if (c == end) return fail();
            uint32_t right = term(c, end, depth + 1);
            if (!ok) return 0;
            const Ins& l = trees[left].ins;
            const Ins& r = trees[right].ins;
            if (l.op == I_LOCAL && r.op == I_CONST && r.x == KIND_INTEGER)
                left = add(Ins{nullptr, I_MATH_LK, uint8_t(fast), l.x, r.k, 0, 0});
            else
                left = add(Ins{nullptr, I_MATH, uint8_t(fast), 0, 0, 0, 0}, {left, right});
        }
        return left;
    }

    // The value of a global word, else null.
    static const Cell* global(const Cell* w) {
        Node ctx = word::context(w);
        if (!ctx || !context::reads_global_slot(ctx)) return nullptr;
        return context::global_slot(word::index(w));
    }

    // A literal block (a branch, its stamp kept), from `c`, which it passes.
    uint32_t branch(const Cell*& c, const Cell* end, uint32_t depth) {
        if (c == end || cell::type(c) != TYPE_BLOCK || series::index(c) != 0) return fail();
        return block(series::node(c++), depth + 1);
    }

    uint32_t term(const Cell*& c, const Cell* end, uint32_t depth) {
        deepest = std::max(deepest, depth);
        const Cell* at = c++;
        uint32_t t = cell::type(at);
        if (t == TYPE_INTEGER) {
            // (A literal with flags, a new-line marker, gives them to a
            // result the general route makes of it.)
            if (at->header != TYPE_INTEGER || at->w1 || at->w3) return fail();
            return add(Ins{nullptr, I_CONST, 0, KIND_INTEGER, cell::get_int(at), 0, 0});
        }
        if (t == TYPE_PAREN) {
            if (series::index(at) != 0) return fail();
            return block(series::node(at), depth + 1);
        }
        if (t == TYPE_SET_WORD) {
            if (word::context(at) != funcs[now].ctx || word::index(at) >= funcs[now].slots ||
                c == end)
                return fail();
            uint32_t value = expression(c, end, depth + 1);
            return add(Ins{nullptr, I_SET, 0, uint16_t(word::index(at)), 0, 0, 0}, {value});
        }
        if (t != TYPE_WORD) return fail();
        if (word::context(at) == funcs[now].ctx) {
            if (word::index(at) >= funcs[now].slots) return fail();
            return add(Ins{nullptr, I_LOCAL, 0, uint16_t(word::index(at)), 0, 0, 0});
        }
        const Cell* v = global(at);
        if (!v) return fail();
        uint32_t index = word::index(at);
        uint32_t vt = cell::type(v);
        if (vt == TYPE_INTEGER || vt == TYPE_LOGIC) {
            // A global word's value, the very cell at each entry: the
            // value read is then the one planned.
            if (vt == TYPE_INTEGER ? (v->header != TYPE_INTEGER || v->w1 || v->w3)
                                   : (v->header != TYPE_LOGIC || v->w1 > 1 || v->w2 || v->w3))
                return fail();
            guard(index, v, true);
            return add(Ins{nullptr, I_CONST, 0, uint16_t(vt == TYPE_INTEGER ? KIND_INTEGER : KIND_LOGIC),
                           int32_t(vt == TYPE_INTEGER ? v->w2 : v->w1), 0, 0});
        }
        if (vt == TYPE_NATIVE) {
            uint32_t kind = interpreter::call_kind(v);
            uint32_t position = native::position(v);
            if (kind != interpreter::CALL_EITHER && kind != interpreter::CALL_IF) return fail();
            Ins ins{};
            if (position == natives::NATIVE_EITHER) ins.op = I_EITHER;
            else if (position == natives::NATIVE_IF) ins.op = I_IF;
            else if (position == natives::NATIVE_UNLESS) ins.op = I_UNLESS;
            else return fail();
            guard(index, v, false);
            if (c == end) return fail();
            std::vector<uint32_t> kids{expression(c, end, depth + 1)};
            kids.push_back(branch(c, end, depth));
            if (ins.op == I_EITHER) kids.push_back(branch(c, end, depth));
            if (!ok) return 0;
            // (Either over a comparison of a slot with a literal, fib's, in
            // one instruction.)
            const Ins& test = trees[kids[0]].ins;
            if (ins.op == I_EITHER && test.op == I_MATH_LK && test.fast >= arith::FAST_COMPARE) {
                ins = Ins{nullptr, I_EITHER_LK, test.fast, test.x, test.k, 0, 0};
                kids.erase(kids.begin());
            }
            // (If or unless over a slot, a refinement's flag mostly: refine's.)
            if (ins.op != I_EITHER && test.op == I_LOCAL) {
                ins = Ins{nullptr, uint8_t(ins.op == I_IF ? I_IF_LOCAL : I_UNLESS_LOCAL), 0, test.x, 0, 0, 0};
                kids.erase(kids.begin());
            }
            return add(ins, std::move(kids));
        }
        if (interpreter::is_intrinsic(v) && native::position(v) == ACT_PICK) {
            // Pick of a block by an integer, read where it lies.
            guard(index, v, false);
            std::vector<uint32_t> kids;
            for (uint32_t i = 0; ok && i < 2; ++i) {
                if (c == end) return fail();
                kids.push_back(expression(c, end, depth + 1));
            }
            return add(Ins{nullptr, I_PICK, 0, 0, 0, 0, 0}, std::move(kids));
        }
        if (vt == TYPE_ROUTINE && interpreter::call_kind(v) == interpreter::CALL_ROUTINE) {
            // A type predicate that takes any value with no check.
            const Cell* more = interpreter::more_of(v);
            uint32_t type = routine::tested_type(static_cast<uint32_t>(cell::get_int(more + 2)));
            const Cell* descs = interpreter::own_cells(node_table[series::node(more + 1)]);
            if (!type || !(interpreter::plan_bits(descs) & interpreter::PLAN_ANY_FIRST) || c == end) return fail();
            guard(index, v, false);
            uint32_t value = expression(c, end, depth + 1);
            return add(Ins{nullptr, I_TYPE_IS, 0, uint16_t(type), 0, 0, 0}, {value});
        }
        int32_t f = func_of(v);
        if (f < 0) return fail();
        const Cell* summary = interpreter::own_cells(node_table[series::node(interpreter::more_of(v) + 1)]);
        if (interpreter::plan_count(summary) != funcs[uint32_t(f)].slots) return fail();
        guard(index, v, false);
        std::vector<uint32_t> kids;
        for (uint32_t i = 0; ok && i < funcs[uint32_t(f)].slots; ++i) {
            if (c == end) return fail();
            kids.push_back(expression(c, end, depth + 1));
        }
        return add(Ins{nullptr, I_CALL, uint8_t(funcs[uint32_t(f)].slots), uint16_t(f), 0, 0, 0}, std::move(kids));
    }
};

// Lays the tree out depth first into `code`.
bool lay_out(const std::vector<Tree>& trees, uint32_t at, std::vector<Ins>& code) {
    if (code.size() >= MAX_CODE) return false;
    const Tree& t = trees[at];
    size_t self = code.size();
    code.push_back(t.ins);
    for (size_t i = 0; i < t.kids.size(); ++i) {
        uint32_t offset = uint32_t(code.size() - self);
        if (i == 1) {
            code[self].a = offset;
        } else if (i == 2) {
            code[self].b = offset;
        } else if (i == 3) {
            code[self].k = int32_t(offset);
        }
        if (!lay_out(trees, t.kids[i], code)) return false;
    }
    return code.size() < MAX_CODE;
}

template <class T>
void put(std::vector<uint8_t>& out, const std::vector<T>& items) {
    size_t at = out.size();
    out.resize(at + items.size() * sizeof(T));
    if (!items.empty()) std::memcpy(out.data() + at, items.data(), items.size() * sizeof(T));
}

}  // namespace

Node make(const Cell* fn, const Cell* body) {
    Reader r;
    if (series::index(body) != 0 || r.func_of(fn) != 0) return 0;
    r.read_all();
    if (!r.ok) return 0;
    std::vector<Ins> code;
    for (uint32_t i = 0; i < r.funcs.size(); ++i) {
        r.funcs[i].code = uint32_t(code.size());
        if (!lay_out(r.trees, r.roots[i], code)) return 0;
    }
    Header h{};
    for (Ins& ins : code) {
        ins.run = handler_of(ins);
        if (ins.op == I_CALL) h.calls = 1;
    }
    h.guards = uint32_t(r.guards.size());
    h.funcs = uint32_t(r.funcs.size());
    h.code = uint32_t(code.size());
    h.blocks = uint32_t(r.blocks.size());
    // What the general route stacks for a level of calls is bounded by its
    // frame and, for each node from the body's root to the call, a frame
    // and a few cells (a control's, an operator's left value, a call's
    // result and arguments), with some to spare.
    h.cells_per_level = 8 + 2 * MAX_SLOTS + 6 * r.deepest;
    h.frames_per_level = 2 + 2 * r.deepest;
    Node body_node = series::node(body);
    if (body_node < plan_of.size() && plan_of[body_node]) {
        const Header* old = header_of(node_table[plan_of[body_node]]);
        h.replans = old->replans;
        h.declines = old->declines;
    }
    std::vector<uint8_t> bytes(sizeof h);
    put(bytes, r.guards);
    put(bytes, r.funcs);
    put(bytes, code);
    put(bytes, r.blocks);
    Node plan = series::alloc_bytes(bytes.size());
    // Stamped once allocated: a block found unstamped (new, or changed
    // since another plan read it) makes every plan made before it be made
    // again before it is followed.
    for (Node b : r.blocks) {
        SeriesBuffer* buf = node_table[b];
        if (!(buf->flags & SERIES_PURE)) {
            ++epoch;
            buf->flags |= SERIES_PURE;
        }
    }
    h.epoch = epoch;
    std::memcpy(bytes.data(), &h, sizeof h);
    SeriesBuffer* pb = node_table[plan];
    std::memcpy(pb->head_ptr(), bytes.data(), bytes.size());
    pb->tail = pb->head + uint32_t(bytes.size());
    if (body_node >= plan_of.size()) plan_of.resize(std::max<size_t>(body_node + 1, plan_of.size() * 2), 0);
    if (!plan_of[body_node]) planned.push_back(body_node);
    plan_of[body_node] = plan;
    return plan;
}

uint64_t bytes_held() {
    uint64_t total = 0;
    for (Node body : planned)
        if (plan_of[body]) total += node_table[plan_of[body]]->size;
    return total;
}

void after_mark() {
    std::erase_if(planned, [](Node body) {
        Node plan = plan_of[body];
        if (!plan) return true;
        if (!memory::node_in_use(body) || !gc::kept(node_table[body])) {
            plan_of[body] = 0;
            return true;
        }
        gc::keep(plan);
        // A plan that names a value or context the collection freed is
        // made again before it is followed (the body's stamp cleared: a
        // new one given their nodes would pass for them).
        const Header* h = header_of(node_table[plan]);
        bool kept = true;
        for (const Guard *g = guards_of(h), *end = g + h->guards; g < end; ++g) kept &= block_plan::value_kept(&g->value);
        for (const Func *f = funcs_of(h), *end = f + h->funcs; f < end; ++f)
            kept &= block_plan::value_kept(&f->fn) && block_plan::node_kept(f->ctx);
        for (const Node *b = blocks_of(h), *end = b + h->blocks; b < end; ++b) kept &= block_plan::node_kept(*b);
        if (!kept) node_table[body]->flags &= ~SERIES_PURE;
        return false;
    });
}

}  // namespace zel::pure_plan
