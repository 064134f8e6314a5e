// The start-up check of the boot library against the native list and the
// action slot list: the real library passes; a library whose numbers and
// words disagree with the lists is reported, each mismatch on its line.
#include <fstream>
#include <sstream>
#include <string>
#include "boot/library.h"
#include "tests/runtime/test_support.h"

namespace zel {
namespace {

std::string source(const char* name) {
    std::ifstream in(std::string(ZEL_SOURCE_DIR "/boot/zel/") + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text with the words of two definitions exchanged ("print: make ..."
// and "prin: make ..."): each number then goes to the other word.
std::string swapped(std::string text, std::string a, std::string b) {
    size_t at_a = text.find("\n" + a + ": make") + 1, at_b = text.find("\n" + b + ": make") + 1;
    EXPECT_TRUE(at_a && at_b);
    if (at_a > at_b) {
        std::swap(at_a, at_b);
        std::swap(a, b);
    }
    text.replace(at_b, b.size(), a);  // the later one first: the earlier place stays
    text.replace(at_a, a.size(), b);
    return text;
}

void run(const std::string& text) { boot::run_source(reinterpret_cast<const uint8_t*>(text.data()), text.size()); }

class LibraryCheck : public test::RuntimeTest {};

TEST_F(LibraryCheck, TheRealLibraryAgreesWithTheLists) { EXPECT_EQ(boot::check_library(), ""); }

TEST_F(LibraryCheck, AWrongLibraryIsReported) {
    struct Case {
        const char* file;
        std::string wrong;
        const char* report;
    };
    const std::string natives = source("02-natives.zel"), actions = source("01-actions.zel");
    const Case cases[] = {
        {"02-natives.zel", swapped(natives, "print", "prin"),
         "*** Boot Error: native 24 is prin in the native list but print in the boot library\n"
         "*** Boot Error: native 23 is print in the native list but prin in the boot library\n"},
        {"01-actions.zel", swapped(actions, "head?", "tail?"),
         "*** Boot Error: action 49 is tail? in the action list but head? in the boot library\n"
         "*** Boot Error: action 33 is head? in the action list but tail? in the boot library\n"},
        {"02-natives.zel", "transcode: none",
         "*** Boot Error: native 106 is transcode in the native list but not made in the boot library\n"},
    };
    for (const Case& c : cases) {
        run(c.wrong);
        EXPECT_EQ(boot::check_library(), c.report);
        run(source(c.file));  // the real definitions again
        EXPECT_EQ(boot::check_library(), "") << c.file;
    }
}

}  // namespace
}  // namespace zel
