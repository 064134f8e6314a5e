// Fuzzes PARSE: rules loaded from one part of the input run over the rest,
// as a string!, a binary! and a loaded block. Whatever the rules, the engine
// must end (no hang, no deep machine stack), raise nothing but script
// errors, and leave its stacks empty. Rules with parens are passed over:
// they would run arbitrary code.
// Run: parse_fuzz -max_total_time=60 -max_len=512 corpus/
#include <cstdlib>
#include <cstring>
#include "runtime/datatypes/binary.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/string.h"
#include "runtime/errors.h"
#include "runtime/lexer/lexer.h"
#include "runtime/memory/cycles.h"
#include "runtime/parse/machine.h"
#include "runtime/parse/parse.h"
#include "runtime/runtime.h"
#include "runtime/stack.h"

using namespace zel;

namespace {

void ignore_uncaught(const Cell*) {}

void require(bool ok) {
    if (!ok) std::abort();
}

void fresh_runtime() {
    static bool started = false;
    if (!started) {
        cycles::init();
        runtime::init();
        stack::set_uncaught_handler(ignore_uncaught);
        started = true;
    }
    stack::call_top = stack::call_begin;
    stack::arguments = stack::top = stack::bottom;
}

// Runs fn under a try frame; returns false when it raised (a script error
// or no-memory, nothing else).
template <typename Fn>
bool guarded(Fn fn) {
    Cell name{TYPE_WORD, 0, 0, 0};
    CallFrame* depth = stack::call_top;
    stack::mark_try(&name);
    try {
        fn();
    } catch (const Thrown& t) {
        require(t.code == THROWN_ERROR);
        ErrClass cls = errors::class_of(stack::top_cell());
        require(cls == ERR_SCRIPT || cls == ERR_SYNTAX ||
                std::strcmp(errors::id_of(stack::top_cell()), "no-memory") == 0);
        stack::call_top = depth;
        return false;
    }
    if (stack::call_top > depth) stack::unwind();
    return true;
}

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

void run(const Cell* input, const Cell* rules, bool strict) {
    Cell out;
    guarded([&] { parse::process(input, rules, strict, 0, nullptr, &out); });
    require(parse::rule_stack.size() == 0 && parse::input_stack.size() == 0 && parse::machines == nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 2048) return 0;
    fresh_runtime();
    const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    if (!split) return 0;
    uint32_t in_size = static_cast<uint32_t>(split - data);
    const uint8_t* rules_text = split + 1;
    uint32_t rules_size = static_cast<uint32_t>(size - in_size - 1);
    Cell rules;
    if (!guarded([&] {
            lexer::scan(&rules, rules_text, rules_size, false, true, true, true, nullptr, nullptr, nullptr, nullptr);
        }))
        return 0;
    if (cell::type(&rules) != TYPE_BLOCK || has_paren(&rules, 0)) return 0;
    Cell text;
    string::make_in(&text, in_size, 1);
    SeriesBuffer* buf = series::buffer_of(&text);
    if (in_size) std::memcpy(buf->data() + buf->head, data, in_size);
    buf->tail = buf->head + in_size;
    run(&text, &rules, false);
    run(&text, &rules, true);
    Cell bin;
    binary::load_in(&bin, in_size);
    buf = series::buffer_of(&bin);
    if (in_size) std::memcpy(buf->data() + buf->head, data, in_size);
    buf->tail = buf->head + in_size;
    run(&bin, &rules, false);
    Cell cells;
    if (guarded([&] {
            lexer::scan(&cells, data, in_size, false, true, true, true, nullptr, nullptr, nullptr, nullptr);
        }) &&
        cell::type(&cells) == TYPE_BLOCK)
        run(&cells, &rules, false);
    return 0;
}
