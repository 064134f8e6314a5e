// Fuzzes PARSE: rules loaded from one part of the input run over the rest,
// as a string!, a binary! and a loaded block. Whatever the rules, the engine
// must end (no hang, no deep machine stack), raise nothing but script
// errors, and leave its stacks empty. Each parse runs again with a trace
// callback that lets it go on, which takes the engine's general way for
// every rule: both runs must agree on the result, the input left and
// whether an error was raised. Rules with parens are passed over: they
// would run arbitrary code.
// Run: parse_fuzz -max_total_time=60 -max_len=512 corpus/
#include <cstdlib>
#include <cstring>
#include "runtime/actions.h"
#include "runtime/datatypes/binary.h"
#include "runtime/datatypes/function.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/string.h"
#include "runtime/errors.h"
#include "runtime/lexer/lexer.h"
#include "runtime/memory/cycles.h"
#include "runtime/memory/gc.h"
#include "runtime/memory/guards.h"
#include "runtime/memory/mark.h"
#include "runtime/parse/machine.h"
#include "runtime/parse/parse.h"
#include "runtime/runtime.h"
#include "runtime/stack.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zel;
using zel::fuzz::fresh_runtime;
using zel::fuzz::guarded;
using zel::fuzz::require;

namespace {

bool has_paren(const Cell* blk, int depth) {
    if (depth > 64) return true;
    SeriesBuffer* b = series::buffer_of(blk);
    for (const Cell* c = b->head_cell(); c < b->tail_cell(); ++c) {
        uint32_t t = cell::type(c);
        if (t == TYPE_PAREN) return true;
        if (any_block(t) && has_paren(c, depth + 1)) return true;
    }
    return false;
}

// The trace callback: func [e m r i s] [1], made once and kept by the collector.
Cell go_on;

void mark_go_on() { gc::mark_value(&go_on); }

const Cell* trace_callback() {
    if (cell::type(&go_on) != TYPE_FUNCTION) {
        static const char text[] = "[e m r i s] [1]";
        Cell def;
        lexer::scan(&def, reinterpret_cast<const uint8_t*>(text), sizeof text - 1, false, true, true, true, nullptr,
                    nullptr, nullptr, nullptr);
        collector::Root keep(&def);
        Cell* top = stack::top;
        go_on = *function::make(nullptr, &def, TYPE_FUNCTION);
        stack::top = top;
        gc::add_marker(mark_go_on);
    }
    return &go_on;
}

bool empty_stacks() {
    return parse::rule_stack.size() == 0 && parse::input_stack.size() == 0 && parse::machines == nullptr;
}

// The bound words of the rules, deeply, appended to a block.
void rule_words(const Cell* blk, int depth, Cell* words) {
    if (depth > 64) return;
    SeriesBuffer* b = series::buffer_of(blk);
    for (uint32_t k = 0; k < (b->tail - b->head) / sizeof(Cell); ++k) {
        Cell c = *(series::buffer_of(blk)->head_cell() + k);
        uint32_t t = cell::type(&c);
        if (t >= TYPE_WORD && t <= TYPE_GET_WORD && t != TYPE_LIT_WORD && word::context(&c)) {
            cell::set_type(&c, TYPE_WORD);
            block::append_copy(words, &c);
        } else if (t == TYPE_BLOCK) {
            rule_words(&c, depth + 1, words);
        }
    }
}

// The words' values, each series deeply copied, so that a run that changes
// one in place leaves the copy as it was.
void save_values(const Cell* words, Cell* values) {
    SeriesBuffer* b = series::buffer_of(words);
    for (uint32_t k = 0; k < (b->tail - b->head) / sizeof(Cell); ++k) {
        Cell w = *(series::buffer_of(words)->head_cell() + k);
        Cell v = *context::get(&w);
        collector::RootedCell copied(v);
        if (any_series(cell::type(&v))) actions::copy(&v, copied.get(), nullptr, true, nullptr);
        block::append_copy(values, copied.get());
    }
}

void restore_values(const Cell* words, const Cell* values, bool copies) {
    SeriesBuffer* b = series::buffer_of(words);
    for (uint32_t k = 0; k < (b->tail - b->head) / sizeof(Cell); ++k) {
        Cell w = *(series::buffer_of(words)->head_cell() + k);
        Cell v = *(series::buffer_of(values)->head_cell() + k);
        collector::RootedCell copied(v);
        if (copies && any_series(cell::type(&v))) actions::copy(&v, copied.get(), nullptr, true, nullptr);
        *context::get(&w) = *copied.get();
    }
}

bool same_values(const Cell* a, const Cell* b) {
    SeriesBuffer* ba = series::buffer_of(a);
    for (uint32_t k = 0; k < (ba->tail - ba->head) / sizeof(Cell); ++k) {
        Cell x = *(series::buffer_of(a)->head_cell() + k);
        Cell y = *(series::buffer_of(b)->head_cell() + k);
        if (cell::type(&x) != cell::type(&y)) return false;
        if (cell::type(&x) != TYPE_UNSET && !actions::compare(&x, &y, COMP_STRICT_EQUAL)) return false;
    }
    return true;
}

void run(const Cell* input, const Cell* rules, bool strict) {
    // Each run parses a copy of its own (the rules may change the input),
    // with the rules' words as they were before the first run.
    collector::RootedCell plain_in, traced_in, plain_out, traced_out, words, before, plain_after, traced_after;
    Cell from = *input;
    actions::copy(&from, plain_in.get(), nullptr, true, nullptr);
    actions::copy(&from, traced_in.get(), nullptr, true, nullptr);
    block::make_at(words.get(), 8);
    block::make_at(before.get(), 8);
    block::make_at(plain_after.get(), 8);
    block::make_at(traced_after.get(), 8);
    // (A word of a function's context raises when read: nothing is compared then.)
    bool words_read = guarded([&] {
        rule_words(rules, 0, words.get());
        save_values(words.get(), before.get());
    });
    // Comparing with a value whose datatype is not written yet (money!) is
    // not-done.
    bool plain_ok = guarded(
        [&] { parse::process(plain_in.get(), rules, strict, 0, nullptr, plain_out.get()); }, "not-done");
    require(empty_stacks());
    if (words_read) {
        save_values(words.get(), plain_after.get());
        restore_values(words.get(), before.get(), true);
    }
    const Cell* callback = trace_callback();
    bool traced_ok = guarded(
        [&] { parse::process(traced_in.get(), rules, strict, 0, callback, traced_out.get()); }, "not-done");
    require(empty_stacks());
    if (!words_read) return;
    save_values(words.get(), traced_after.get());
    require(plain_ok == traced_ok);
    if (plain_ok) {
        require(actions::compare(plain_out.get(), traced_out.get(), COMP_STRICT_EQUAL));
        require(actions::compare(plain_in.get(), traced_in.get(), COMP_STRICT_EQUAL));
        require(same_values(plain_after.get(), traced_after.get()));
    }
}

// The global words' values as the runtime started, put back before each
// input: rules set words (`copy x`, `set x`), and an input that read a word
// an earlier one had set would not behave the same run alone.
Cell started_globals;

void mark_started_globals() { gc::mark_value(&started_globals); }

void reset_globals() {
    if (cell::type(&started_globals) != TYPE_BLOCK) {
        block::make_at(&started_globals, 64);
        gc::add_marker(mark_started_globals);
        for (uint32_t k = 0; const Cell* slot = context::global_slot(k); ++k)
            block::append_copy(&started_globals, slot);
        return;
    }
    SeriesBuffer* b = series::buffer_of(&started_globals);
    uint32_t kept = (b->tail - b->head) / sizeof(Cell);
    for (uint32_t k = 0; Cell* slot = context::global_slot(k); ++k) {
        if (k < kept) *slot = series::buffer_of(&started_globals)->head_cell()[k];
        else set_unset(slot);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 2048) return 0;
    fresh_runtime();
    reset_globals();
    const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    if (!split) return 0;
    uint32_t in_size = static_cast<uint32_t>(split - data);
    const uint8_t* rules_text = split + 1;
    uint32_t rules_size = static_cast<uint32_t>(size - in_size - 1);
    // (The collector may run in a traced run: what the runs share is rooted.)
    collector::RootedCell rules_cell, text_cell, bin_cell, cells_cell;
    Cell& rules = *rules_cell.get();
    if (!guarded([&] {
            lexer::scan(&rules, rules_text, rules_size, false, true, true, true, nullptr, nullptr, nullptr, nullptr);
        }))
        return 0;
    if (cell::type(&rules) != TYPE_BLOCK || has_paren(&rules, 0)) return 0;
    Cell& text = *text_cell.get();
    text = fuzz::latin1_string_of(data, in_size);
    run(&text, &rules, false);
    run(&text, &rules, true);
    Cell& bin = *bin_cell.get();
    bin = fuzz::binary_of(data, in_size);
    run(&bin, &rules, false);
    Cell& cells = *cells_cell.get();
    if (guarded([&] {
            lexer::scan(&cells, data, in_size, false, true, true, true, nullptr, nullptr, nullptr, nullptr);
        }) &&
        cell::type(&cells) == TYPE_BLOCK)
        run(&cells, &rules, false);
    return 0;
}
