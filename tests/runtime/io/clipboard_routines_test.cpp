// The clipboard routines over the clipboard kept inside the process: the
// test clears DISPLAY and WAYLAND_DISPLAY so that no desktop tool is used.
#include <cstdlib>
#include <cstring>
#include "runtime/datatypes/function.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/word.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/io/clipboard_routines.h"
#include "runtime/lexer/lexer.h"
#include "tests/runtime/test_support.h"

namespace zel {
namespace {

// Runs the clipboard routines as source text would, with each value written and then read back.
// Set-up clears the display variables, registers the bodies and binds both words, in that order,
// and every test then goes through eval or molded. Results are compared as molded text, so
// datatype and content are checked together.
class ClipboardRoutinesTest : public test::RuntimeTest {
protected:
    void SetUp() override {
        test::RuntimeTest::SetUp();
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        // The bodies must be registered before bind, whose push_new looks each one up by its name.
        clipboard_routines::register_bodies();
        bind("read-clipboard", "[]");
        bind("write-clipboard", "[data [any-type!]]");
    }
    Cell eval(const char* text) {
        Cell code;
        lexer::scan(&code, reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(std::strlen(text)), false,
                    true, true, true, nullptr, nullptr, nullptr, nullptr);
        interpreter::eval_block(&code, false);
        // The value is copied out of the top stack cell, so later evaluations can reuse the stack.
        return *stack::top_cell();
    }
    void bind(const char* name, const char* spec_text) {
        Cell spec = eval(spec_text);
        Cell* r = routine::push_new(&spec, name);
        Cell w;
        word::load(name, &w);
        word::set(&w, r);
    }
    // The mold of an expression's value.
    std::string molded(const std::string& code) {
        // The joined string is a temporary that lives until the whole statement ends, so its c_str
        // stays valid while eval reads it.
        Cell r = eval(("mold " + code).c_str());
        return string::to_utf8(&r);
    }
};

// The cases share one clipboard, so each write must also replace what the case before it left: the
// empty block follows two files, and none follows the empty block.
TEST_F(ClipboardRoutinesTest, TextAndFilesRoundTrip) {
    const char* cases[][2] = {
        {"write-clipboard {Größe 😀 a^/b}", "\"Größe 😀 a^/b\""},
        {"write-clipboard \"\"", "\"\""},
        {"write-clipboard [%/tmp/a.txt %\"/tmp/with space/b%25.txt\"]", "[%/tmp/a.txt %\"/tmp/with space/b%25.txt\"]"},
        {"write-clipboard []", "[]"},
        {"write-clipboard none", "none"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(molded(c[0]), "true") << c[0];
        EXPECT_EQ(molded("read-clipboard"), c[1]) << c[0];
    }
}

TEST_F(ClipboardRoutinesTest, OtherValuesAreRefusedBeforeAnythingIsWritten) {
    eval("write-clipboard \"kept\"");
    // The block starts with a good file, so its 5 has to be found before %a replaces the kept
    // text.
    for (const char* bad : {"write-clipboard 5", "write-clipboard [%a 5]", "write-clipboard #{00}"})
        EXPECT_EQ(test::raised_id([&] { eval(bad); }), "invalid-arg") << bad;
    EXPECT_EQ(molded("read-clipboard"), "\"kept\"");
}

}  // namespace
}  // namespace zel
