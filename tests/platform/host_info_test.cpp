// The host's description: the command line, the folder for kept files and
// the operating system's name, architecture and version.
#include "platform/host_info.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <sys/utsname.h>

namespace zel::platform::host_info {
namespace {

// An argument is quoted when it is empty or holds a space or a quote, and an inner quote is
// doubled: say "hi" becomes "say ""hi""". The others stay bare.
TEST(Host, CommandLineQuotesWhatNeedsIt) {
    char a0[] = "zel", a1[] = "my script.zel", a2[] = "", a3[] = "say \"hi\"", a4[] = "--catch";
    char* argv[] = {a0, a1, a2, a3, a4};
    keep_arguments(5, argv);
    EXPECT_EQ(arguments().size(), 5u);
    EXPECT_EQ(command_line(), "zel \"my script.zel\" \"\" \"say \"\"hi\"\"\" --catch");
}

TEST(Host, CacheFolder) {
    // The values are copied into strings because setenv and unsetenv may invalidate what getenv
    // returned. An unset variable reads as empty here, and the end of the test sets back only
    // non-empty values.
    std::string xdg = getenv("XDG_CACHE_HOME") ? getenv("XDG_CACHE_HOME") : "";
    std::string home = getenv("HOME") ? getenv("HOME") : "";
    setenv("XDG_CACHE_HOME", "/x/cache/", 1);
    EXPECT_EQ(cache_dir(), "/x/cache/zel/");
    // A relative XDG_CACHE_HOME is ignored, so the folder comes from HOME, just as when the
    // variable is unset.
    setenv("XDG_CACHE_HOME", "relative", 1);
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(cache_dir(), "/home/u/.cache/zel/");
    unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(cache_dir(), "/home/u/.cache/zel/");
    unsetenv("HOME");
    EXPECT_EQ(cache_dir(), ".cache/zel/");
    if (!xdg.empty()) setenv("XDG_CACHE_HOME", xdg.c_str(), 1);
    if (!home.empty()) setenv("HOME", home.c_str(), 1);
}

TEST(Host, OsDescription) {
    // PRETTY_NAME wins although NAME comes first in the text.
    EXPECT_EQ(os_release_name("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
              "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(os_release_name("NAME='Alpine \"Linux\"'\n"), "Alpine \"Linux\"");
    EXPECT_EQ(os_release_name("NAME=Plain\n"), "Plain");
    EXPECT_EQ(os_release_name(""), "");
    for (auto [machine, word] : {std::pair{"x86_64", "x86-64"}, {"i686", "x86-32"}, {"aarch64", "ARM64"},
                                 {"armv7l", "ARM"}, {"ia64", "IA-64"}, {"riscv64", "Unknown"}})
        EXPECT_EQ(arch_word(machine), word) << machine;
    uint8_t v[3];
    release_numbers("6.1.0-13-amd64", v);
    EXPECT_EQ((std::vector<int>{v[0], v[1], v[2]}), (std::vector<int>{6, 1, 0}));
    release_numbers("5.15", v);
    EXPECT_EQ((std::vector<int>{v[0], v[1], v[2]}), (std::vector<int>{5, 15, 0}));
    // 999 does not fit the byte and is capped at 255; plain truncation would give 231.
    release_numbers("999.x", v);
    EXPECT_EQ(v[0], 255);
    OsInfo info = os_info();
    EXPECT_FALSE(info.name.empty());
    utsname u{};
    ASSERT_EQ(uname(&u), 0);
    // The machine running the test varies, so the expected word is worked out from uname instead
    // of being fixed.
    EXPECT_EQ(info.arch, arch_word(u.machine));
}

}  // namespace
}  // namespace zel::platform::host_info
