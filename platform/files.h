// Files and directories over POSIX: whole-file reads, writes that report
// every failure, listings, and the small queries (exists, delete, rename,
// make a directory, last-write time). Paths are UTF-8 POSIX paths; nothing
// here raises a language error: the callers decide.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace zel::platform::files {

// Reads from byte `seek` (-1 or 0: the start) at most `part` bytes (-1: to
// the end) into `out`. A file that reports no size (a pipe, /proc) is read
// to its end; a seek past the end gives nothing. False when the file cannot
// be opened or read.
bool read_file(const std::string& path, int64_t seek, int64_t part, std::vector<uint8_t>& out);

// A file opened for writing: truncated unless appending or seeking; with a
// seek position above 0 the writes start there. fd is -1 when it failed.
struct Writer {
    int fd = -1;
    bool ok = true;  // false once any write failed
    Writer(const std::string& path, bool append, int64_t seek);
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer();
    bool opened() const { return fd >= 0; }
    // Writes all n bytes (short writes are resumed); false on failure.
    bool write(const void* data, size_t n);
    // Closes the file; false when it, or any write before it, failed (a
    // full disk may only show at close).
    bool close();
};

// Writes n bytes to a descriptor, resuming short writes; false on failure.
bool write_fd(int fd, const void* data, size_t n);

struct DirEntry {
    std::string name;
    bool dir;
};
// The entries of a directory, "." and ".." left out, sorted by name (byte
// order). False when the directory cannot be listed.
bool list_dir(const std::string& path, std::vector<DirEntry>& out);

bool exists(const std::string& path);
bool make_dir(const std::string& path);
// A directory (`dir`) is removed with rmdir, anything else unlinked.
bool remove(const std::string& path, bool dir);
// Fails, replacing nothing, when something already has the new name.
bool rename(const std::string& from, const std::string& to);
// The last-write time (UTC); false when the file does not exist, or when
// `want_dir` is set and it is not a directory.
bool last_write(const std::string& path, bool want_dir, timespec& out);

}  // namespace zel::platform::files
