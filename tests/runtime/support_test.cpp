// The shared runtime fixture (compiled into the unit test binary).
#include "tests/runtime/test_support.h"
#include "runtime/memory/collector.h"
#include "runtime/memory/cycles.h"
#include "runtime/memory/gc.h"
#include "boot/library.h"
#include "runtime/stack.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/lexer/lexer.h"
#include <cstring>

namespace zel::test {

namespace {
bool started = false;
void uncaught_for_tests(const Cell*) {}
}  // namespace

void ensure_runtime() {
    if (started) return;
    cycles::init();
    runtime::init();
    boot::load_library();  // the natives, actions and operators, for tests that evaluate
    // An error with no try frame must not end the test binary.
    stack::set_uncaught_handler(uncaught_for_tests);
    started = true;
}

Cell eval_text(const char* text) {
    Cell code;
    lexer::scan(&code, reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(std::strlen(text)), false, true,
                true, true, nullptr, nullptr, nullptr, nullptr);
    interpreter::eval_block(&code, false);
    return *stack::top_cell();
}

void collect_moving() {
    stack::arguments = stack::top = stack::bottom;
    collector::stress = true;
    gc::collect();
    collector::stress = false;
    collector::buffers_moved();
}

void RuntimeTest::SetUp() {
    ensure_runtime();
    stack::call_top = stack::call_begin;
    stack::arguments = stack::top = stack::bottom;
    cycles::reset();
}

void RuntimeTest::TearDown() {
    // A test may collect through gc::collect, which moves buffers without
    // telling the caches that keep addresses; the next test in the same
    // process must not meet them stale.
    collector::buffers_moved();
    stack::call_top = stack::call_begin;
    stack::arguments = stack::top = stack::bottom;
}

}  // namespace zel::test
