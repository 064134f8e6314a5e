// Where the engine runs user code: paren actions, the trace callback, and
// words set by copy, set and set-words (an object's change handler may run).
// The machine's cells are roots throughout; the caller re-reads any buffer
// address afterwards.
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/word.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/natives/natives_support.h"
#include "runtime/memory/collector.h"
#include "runtime/parse/machine.h"
#include "runtime/stack.h"
#include "runtime/words.h"

namespace zel::parse {

namespace {
// The callback kind bit of a trace call (the lexer's is 1, sort's 4).
constexpr uint32_t PARSE_CALLBACK = 2;
}  // namespace

void eval_paren(Machine&, const Cell* paren, Cell* out) {
    Cell code = *paren;
    Cell* top = stack::top;
    interpreter::eval_block(&code, false);
    interpreter::throw_pending();
    if (stack::top > top) *out = stack::top[-1]; else set_unset(out);
    stack::top = top;
}

Cell word_value(const Cell* word) {
    if (word::context(word) == 0) fire(ERR_SCRIPT, "parse-rule", word);
    Cell v = *context::get(word);
    if (cell::type(&v) == TYPE_UNSET) fire(ERR_SCRIPT, "parse-rule", word);
    return v;
}

void set_word(Machine& m, const Cell* word, const Cell* value) {
    Cell w = *word;
    cell::set_type(&w, TYPE_WORD);
    m.scratch[0] = *value;
    context::set_in(&w, &m.scratch[0], word::context(&w), true);
    set_none(&m.scratch[0]);
}

// The rule stack as a block: one [rules-or-argument rule-index input-index]
// triple of values per entry of this call.
static void stack_block(const Machine& m, Cell* out) {
    size_t n = rule_stack.size() - m.rule_base;
    block::make_at(out, static_cast<int32_t>(n * 3));
    collector::Root keep(out);
    for (size_t i = m.rule_base; i < rule_stack.size(); ++i) {
        const Entry& e = rule_stack[i];
        Cell v;
        if (e.code == C_BLOCK) v = e.rules; else set_integer(&v, -static_cast<int32_t>(e.code));
        block::append_copy(out, &v);
        set_integer(&v, e.rule_pos);
        block::append_copy(out, &v);
        set_integer(&v, e.start);
        block::append_copy(out, &v);
    }
}

bool call_trace(Machine& m, const Cell* event) {
    Cell args[5];
    args[0] = *event;
    set_logic(&args[1], m.match);
    args[2] = m.rules;
    int32_t head = static_cast<int32_t>(series::index(&m.rules));
    args[2].w1 = static_cast<uint32_t>(m.ri < head ? head : m.ri);
    args[3] = input_at(m, m.pos);
    set_none(&args[4]);
    collector::Root k0(&args[0]), k2(&args[2]), k3(&args[3]), k4(&args[4]);
    stack_block(m, &args[4]);
    Cell* base = interpreter::call_with(&m.callback, args, 5, word::symbol(&words::_parse_callback_tag),
                                        PARSE_CALLBACK);
    bool go_on = natives::truthy(base);
    stack::pop(1);
    return go_on;
}

}  // namespace zel::parse
