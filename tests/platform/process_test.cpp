// Launching processes: captures, input, files appended to, the shell and its
// retry, exit codes, and a child that writes much on both outputs while its
// input is still being fed (no deadlock).
#include <gtest/gtest.h>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include "platform/process.h"

namespace zel::process {
namespace {

std::string text(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

Launch capture(const std::string& command, bool shell = false) {
    Launch l;
    l.command = command;
    l.shell = shell;
    l.output.kind = Stream::CAPTURE;
    l.error.kind = Stream::CAPTURE;
    return l;
}

TEST(Process, SplitsCommands) {
    struct Case {
        const char* in;
        std::vector<std::string> words;
    } cases[] = {
        {"ls -l  /tmp", {"ls", "-l", "/tmp"}},
        {R"(echo "two words" x)", {"echo", "two words", "x"}},
        {R"(say \"quoted\" a\\b c\d)", {"say", "\"quoted\"", "a\\b", "c\\d"}},
        {R"(x "" y)", {"x", "", "y"}},
        {"   ", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(split_command(c.in), c.words) << c.in;
}

TEST(Process, CapturesOutputErrorAndExitCode) {
    Launch l = capture("sh -c \"echo out; echo err >&2; exit 3\"");
    EXPECT_EQ(run(l), 3);
    EXPECT_EQ(text(l.output.bytes), "out\n");
    EXPECT_EQ(text(l.error.bytes), "err\n");
    Launch k = capture("kill -9 $$", true);
    EXPECT_EQ(run(k), 128 + 9);
}

TEST(Process, UnknownProgramIsRetriedThroughTheShell) {
    Launch l = capture("no-such-program-here-zel");
    EXPECT_EQ(run(l), 127);  // the shell's "not found"
    EXPECT_NE(text(l.error.bytes).find("not found"), std::string::npos);
    Launch shell = capture("echo $((6 * 7))", true);
    EXPECT_EQ(run(shell), 0);
    EXPECT_EQ(text(shell.output.bytes), "42\n");
}

TEST(Process, BigInputAndOutputsAtOnce) {
    // 500 KB in; the child copies it to its output and writes 300 KB of
    // errors before reading a byte: pipes of 64 KB would block either side
    // that waited for the other.
    Launch l = capture("head -c 300000 /dev/zero >&2; cat", true);
    l.input.kind = Stream::DATA;
    l.input.bytes.assign(500000, 'x');
    EXPECT_EQ(run(l), 0);
    EXPECT_EQ(l.output.bytes.size(), 500000u);
    EXPECT_EQ(l.error.bytes.size(), 300000u);
}

TEST(Process, FilesAreReadAndAppendedTo) {
    std::string in = testing::TempDir() + "zel_process_in.txt", out = testing::TempDir() + "zel_process_out.txt";
    std::ofstream(in) << "from a file\n";
    std::ofstream(out) << "kept\n";
    Launch l;
    l.command = "cat";
    l.input.kind = Stream::FILE;
    l.input.path = in;
    l.output.kind = Stream::FILE;
    l.output.path = out;
    EXPECT_EQ(run(l), 0);
    std::stringstream got;
    got << std::ifstream(out).rdbuf();
    EXPECT_EQ(got.str(), "kept\nfrom a file\n");
    Launch missing;
    missing.command = "cat";
    missing.input.kind = Stream::FILE;
    missing.input.path = testing::TempDir() + "no/such/file";
    EXPECT_EQ(run(missing), -1);
    std::remove(in.c_str());
    std::remove(out.c_str());
}

TEST(Process, WithoutWaitingAnswersTheProcessId) {
    Launch l;
    l.command = "true";
    int64_t pid = run(l);
    EXPECT_GT(pid, 1);
}

}  // namespace
}  // namespace zel::process
