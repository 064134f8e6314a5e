// The engine's two stacks and their marking. Both are reserved at their
// limits once, so an entry's address holds while nested calls push above
// it; each call works above the bases it found and cuts the stacks back to
// them on every way out (machine's guard in engine.cpp).
#include "runtime/errors.h"
#include "runtime/memory/gc.h"
#include "runtime/memory/mark.h"
#include "runtime/parse/machine.h"
#include "runtime/parse/parse.h"

namespace zel::parse {

RuleStack rule_stack;
std::vector<Saved> input_stack;
Machine* machines = nullptr;

namespace {

// Every cell a running call holds: its machine's, its entries', its saved inputs'.
void mark_stacks() {
    for (Machine* m = machines; m; m = m->prev) {
        gc::mark_value(&m->input);
        gc::mark_value(&m->rules);
        gc::mark_value(&m->callback);
        gc::mark_value(&m->result);
        gc::mark_value(&m->scratch[0]);
        gc::mark_value(&m->scratch[1]);
    }
    for (const Entry& e : rule_stack) {
        gc::mark_value(&e.rules);
        gc::mark_value(&e.arg);
        gc::mark_value(&e.word);
    }
    for (const Saved& s : input_stack) gc::mark_value(&s.input);
}

}  // namespace

size_t push_entry(Machine& m, Code code) {
    if (rule_stack.size() >= MAX_RULE_ENTRIES) fire(ERR_SCRIPT, "parse-stack");
    Entry& e = rule_stack.push();
    e.code = code;
    e.flags = 0;
    e.rule_pos = m.ri;
    e.start = m.pos;
    e.left = code == C_REPEAT || code == C_WHILE ? left_of(m) : 0;
    e.min = e.max = e.count = e.idle = 0;
    e.outer = -1;
    set_none(&e.rules);
    set_none(&e.arg);
    set_none(&e.word);
    return rule_stack.size() - 1;
}

void push_input(Machine& m) {
    if (input_stack.size() >= MAX_INPUT_ENTRIES) fire(ERR_SCRIPT, "parse-stack");
    input_stack.push_back(Saved{m.input, m.pos, m.limit, m.family});
}

size_t rule_depth() { return rule_stack.size(); }

void init() {
    rule_stack.reserve(MAX_RULE_ENTRIES);
    input_stack.reserve(MAX_INPUT_ENTRIES);
    gc::add_marker(mark_stacks);
}

}  // namespace zel::parse
