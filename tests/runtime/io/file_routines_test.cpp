// The boot routines over folders and standard output, called as the
// routine registration calls them: arguments in, result in the first cell.
#include "runtime/io/file_routines.h"
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/url.h"
#include "tests/runtime/test_support.h"

namespace zel {
namespace {

// Calls the routine bodies directly on cells, with no evaluator between, and checks their effect
// on the real file system and on descriptor 1. Each test works in a fresh temporary folder, and
// the working folder is saved at set-up and put back at the end, because entering a folder changes
// it for the whole process.
class FileRoutines : public test::RuntimeTest {
protected:
    std::string dir;
    std::string saved_cwd;

    void SetUp() override {
        test::RuntimeTest::SetUp();
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/zel-file-routines-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        saved_cwd = cwd;
    }
    void TearDown() override {
        // The test may have left the process inside dir, so it steps out before the folder is
        // removed.
        EXPECT_EQ(chdir(saved_cwd.c_str()), 0);
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        test::RuntimeTest::TearDown();
    }

    static Cell file(const std::string& path) {
        Cell f;
        string::rs_make_at(&f, 16);
        string::concatenate_utf8(&f, path.data(), static_cast<uint32_t>(path.size()));
        // The cell is filled as a string first and only then retyped, as a file here is the same
        // series under another type.
        cell::set_type(&f, TYPE_FILE);
        return f;
    }
    // Each character is cut to one byte, so é comes back as the single byte E9 and not as UTF-8.
    // Callers can compare only the ASCII parts, which is why the folder test searches for "/sub "
    // without the é.
    static std::string text(const Cell* c) {
        std::string out;
        for (int32_t i = 0; i < string::rs_length_q(c); ++i)
            out += static_cast<char>(string::get_char_at(c, string::head_index(c) + static_cast<uint32_t>(i)));
        return out;
    }
};

TEST_F(FileRoutines, FoldersMadeEnteredAndFound) {
    Cell args[1] = {file(dir + "/sub é")};
    file_routines::create_dir_(args, 1);
    EXPECT_EQ(cell::type(&args[0]), uint32_t{TYPE_UNSET});
    struct stat st {};
    ASSERT_EQ(stat((dir + "/sub é").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    args[0] = file(dir + "/sub é");
    file_routines::exists_q_(args, 1);
    // The routine has put its logic result over the file argument, with the truth value in w1, so
    // args[0] must be filled again before the next call.
    EXPECT_TRUE(args[0].w1);
    args[0] = file(dir + "/none");
    file_routines::exists_q_(args, 1);
    EXPECT_FALSE(args[0].w1);

    args[0] = file(dir + "/sub é/");
    file_routines::set_current_dir_(args, 1);
    file_routines::get_current_dir_(args, 1);
    EXPECT_EQ(cell::type(&args[0]), uint32_t{TYPE_FILE});
    std::string got = text(&args[0]);
    EXPECT_EQ(got.back(), '/');
    EXPECT_NE(got.find("/sub "), std::string::npos);
}

TEST_F(FileRoutines, FailuresRaiseTheirErrors) {
    // Neither a nor a/b exists, so this also pins that missing parent folders are not made on the
    // way.
    Cell args[1] = {file(dir + "/a/b/c")};
    EXPECT_EQ(test::raised_id([&] { file_routines::create_dir_(args, 1); }), "no-create");
    args[0] = file(dir + "/missing/");
    EXPECT_EQ(test::raised_id([&] { file_routines::set_current_dir_(args, 1); }), "cannot-open");
}

TEST_F(FileRoutines, WriteStdoutWritesTheBytesAlone) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Text already buffered in stdout must leave before descriptor 1 is redirected, or it could
    // land in the pipe among the bytes under test.
    std::fflush(stdout);
    int saved = dup(1);
    dup2(fds[1], 1);
    Cell args[1];
    string::rs_make_at(&args[0], 8);
    string::concatenate_utf8(&args[0], "h\xc3\xa9", 3);
    file_routines::write_stdout_(args, 1);
    dup2(saved, 1);
    close(saved);
    // With descriptor 1 restored and this end closed, the pipe has no writer left, so the read
    // below returns 0 and does not hang if nothing was written.
    close(fds[1]);
    char buf[16] = {};
    ssize_t n = read(fds[0], buf, sizeof buf);
    close(fds[0]);
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "h\xc3\xa9");
}

}  // namespace
}  // namespace zel
