#include "platform/files.h"
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include "runtime/errors.h"

namespace zel::platform::files {

namespace {

// Pieces in which files of unknown size are read.
constexpr size_t CHUNK = 64 * 1024;

// read() resumed after a signal; -1 on failure, 0 at the end.
ssize_t read_some(int fd, uint8_t* p, size_t n) {
    for (;;) {
        ssize_t got = ::read(fd, p, n);
        if (got >= 0 || errno != EINTR) return got;
    }
}

// open() resumed after a signal (opening a FIFO waits for its other end,
// and a window resize may break that wait); an interrupt is honoured there,
// as a wait honours it, rather than waiting on for the other end.
int open_path(const std::string& path, int flags, mode_t mode = 0) {
    for (;;) {
        int fd = ::open(path.c_str(), flags, mode);
        if (fd >= 0 || errno != EINTR) return fd;
        if (sys::interrupt_pending) sys::honour_interrupt();
    }
}

// Skips n bytes of a descriptor that cannot seek (a pipe); false on failure.
bool skip_bytes(int fd, int64_t n) {
    uint8_t scratch[4096];
    while (n > 0) {
        ssize_t got = read_some(fd, scratch, static_cast<size_t>(std::min<int64_t>(n, sizeof scratch)));
        if (got < 0) return false;
        if (got == 0) return true;
        n -= got;
    }
    return true;
}

}  // namespace

bool read_file(const std::string& path, int64_t seek, int64_t part, std::vector<uint8_t>& out) {
    out.clear();
    int fd = open_path(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Closed on every way out: the vector's growth may throw std::bad_alloc.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) return false;
    bool ok = true;
    if (seek > 0 && ::lseek(fd, seek, SEEK_SET) < 0) ok = skip_bytes(fd, seek);
    int64_t limit = part >= 0 ? part : INT64_MAX;
    // A regular file's size is a hint for the first allocation only: a file
    // that reports 0 (or grows meanwhile) is still read to its end.
    // (With one byte more, so that the read that finds the end fills no
    // chunk of zeros first: a short script is read with two small reads.)
    if (ok && S_ISREG(st.st_mode) && st.st_size > 0) {
        int64_t rest = std::max<int64_t>(0, st.st_size - std::max<int64_t>(seek, 0));
        out.reserve(static_cast<size_t>(std::min(rest, limit - 1) + 1));
    }
    while (ok && static_cast<int64_t>(out.size()) < limit) {
        size_t want = static_cast<size_t>(std::min<int64_t>(limit - static_cast<int64_t>(out.size()), CHUNK));
        size_t at = out.size();
        if (out.capacity() > at) want = std::min(want, out.capacity() - at);
        out.resize(at + want);
        ssize_t got = read_some(fd, out.data() + at, want);
        if (got < 0) ok = false;
        out.resize(at + (got > 0 ? static_cast<size_t>(got) : 0));
        if (got <= 0) break;
    }
    if (!ok) out.clear();
    return ok;
}

bool write_fd(int fd, const void* data, size_t n) {
    auto* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        ssize_t put = ::write(fd, p, n);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

Writer::Writer(const std::string& path, bool append, int64_t seek) {
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
    if (append) flags |= O_APPEND;
    else if (seek < 0) flags |= O_TRUNC;
    fd = open_path(path, flags, 0666);
    if (fd >= 0 && !append && seek > 0 && ::lseek(fd, seek, SEEK_SET) < 0) ok = false;
}

Writer::~Writer() {
    if (fd >= 0) ::close(fd);
}

bool Writer::write(const void* data, size_t n) {
    if (fd < 0 || !ok) return false;
    ok = write_fd(fd, data, n);
    return ok;
}

bool Writer::close() {
    if (fd < 0) return false;
    bool closed = ::close(fd) == 0;
    fd = -1;
    return ok && closed;
}

bool list_dir(const std::string& path, std::vector<DirEntry>& out) {
    out.clear();
    DIR* d = ::opendir(path.empty() ? "." : path.c_str());
    if (!d) return false;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        bool dir = e->d_type == DT_DIR;
        // Some file systems do not fill the entry's type; a link to a
        // directory is listed as one, as the shell does.
        if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            struct stat st {};
            dir = ::fstatat(dirfd(d), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        out.push_back({std::move(name), dir});
    }
    ::closedir(d);
    std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return true;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool make_dir(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

bool remove(const std::string& path, bool dir) { return (dir ? ::rmdir(path.c_str()) : ::unlink(path.c_str())) == 0; }

// A file already at the new name is never replaced (it would be lost): the
// rename then fails, as it does where the language was first at home.
bool rename(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename: check first.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) return false;
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool last_write(const std::string& path, bool want_dir, timespec& out) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    if (want_dir && !S_ISDIR(st.st_mode)) return false;
    out = st.st_mtim;
    return true;
}

}  // namespace zel::platform::files
