#include "platform/file_probe.h"
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zel::platform {

namespace {
// Closes the descriptor on every way out.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};
}  // namespace

int64_t file_size(const char* path) {
    Fd f{open(path, O_RDONLY | O_CLOEXEC)};
    struct stat st;
    // A directory opens here, but it is no file with a content size.
    if (f.fd < 0 || fstat(f.fd, &st) != 0 || S_ISDIR(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool read_whole_file(const char* path, std::string& out) {
    Fd f{open(path, O_RDONLY | O_CLOEXEC)};
    struct stat st;
    if (f.fd < 0 || fstat(f.fd, &st) != 0 || S_ISDIR(st.st_mode)) return false;
    out.clear();
    if (st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
    // Read to the end rather than to the size: pipes and /proc files say 0.
    char buf[65536];
    for (;;) {
        ssize_t got = read(f.fd, buf, sizeof buf);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) return true;
        out.append(buf, static_cast<size_t>(got));
    }
}

}  // namespace zel::platform
