// Process launching over posix_spawn, pipes and poll.
#include "platform/process.h"
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>

// Starts a child program with its three standard streams inherited, discarded, tied to files or
// piped to memory, and returns its exit code or, when not waiting, its process id. run() prepares
// the descriptors first, spawns the child, closes its own copies of the child's ends, then pumps
// the pipes before it waits for the end. A child left running is remembered in a shared list,
// which the next run() clears of those that have ended. Two helpers stand apart from running: a
// search of PATH and the splitting of a command line into words.
extern char** environ;

namespace zel::process {

namespace {

// Children started without waiting: reaped when they have ended, so that
// they do not stay as zombies for the life of the console.
std::vector<pid_t> unwaited;

void reap() {
    // With WNOHANG, waitpid gives 0 while the child still runs. A pid (just reaped) or -1 (nothing
    // to wait for) both drop the entry.
    std::erase_if(unwaited, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

// A file descriptor closed when it goes out of scope.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    // A copy would close the same number twice, and by then the number could belong to another
    // open file.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { close(); }
    void close() {
        if (fd >= 0) ::close(fd);
        // The -1 makes a second close harmless, and tells pump() that this stream is finished.
        fd = -1;
    }
};

// The descriptor the child gets for one stream (-1: this process's own) and,
// for data and captures, the parent's end of the pipe.
struct Plumbing {
    Fd child, parent;
};

bool open_pipe(Plumbing& p, bool child_reads) {
    int fds[2];
    // Close-on-exec keeps the child from inheriting the parent's ends: holding the write end of
    // its own input, it would never see the end of it. The copies dup2 makes in the child do not
    // carry the flag.
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    p.child.fd = child_reads ? fds[0] : fds[1];
    p.parent.fd = child_reads ? fds[1] : fds[0];
    // Only the parent's end is non-blocking, so the child sees an ordinary pipe. A blocking write
    // of large input could stall here while the child is itself stuck on an output nobody drains.
    return fcntl(p.parent.fd, F_SETFL, O_NONBLOCK) == 0;
}

int open_null() { return open("/dev/null", O_RDWR | O_CLOEXEC); }

bool plumb_input(const Stream& s, Plumbing& p) {
    switch (s.kind) {
        case Stream::INHERIT: return true;
        case Stream::NUL: p.child.fd = open_null(); return p.child.fd >= 0;
        case Stream::FILE: p.child.fd = open(s.path.c_str(), O_RDONLY | O_CLOEXEC); return p.child.fd >= 0;
        case Stream::DATA: return open_pipe(p, true);
        case Stream::CAPTURE: return false;
    }
    return false;
}

bool plumb_output(const Stream& s, Plumbing& p) {
    switch (s.kind) {
        case Stream::INHERIT: return true;
        // A file that cannot be opened leaves the child writing to nothing.
        case Stream::FILE:
            p.child.fd = open(s.path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
            if (p.child.fd >= 0) return true;
            [[fallthrough]];
        case Stream::NUL: p.child.fd = open_null(); return p.child.fd >= 0;
        case Stream::CAPTURE: return open_pipe(p, false);
        case Stream::DATA: return false;
    }
    return false;
}

int exit_code(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child killed by a signal gets the shell's convention: signal 9 gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Feeds the input and drains both outputs until the child has closed them.
void pump(Launch& l, Plumbing& in, Plumbing& out, Plumbing& err) {
    size_t written = 0;
    // With nothing to send, closing at once lets the child read end of input.
    if (in.parent.fd >= 0 && l.input.bytes.empty()) in.parent.close();
    uint8_t chunk[65536];
    while (in.parent.fd >= 0 || out.parent.fd >= 0 || err.parent.fd >= 0) {
        // The list is built anew each round, since streams close at different times. A null sink
        // marks the input.
        pollfd fds[3];
        Fd* owners[3];
        std::vector<uint8_t>* sinks[3];
        nfds_t n = 0;
        if (in.parent.fd >= 0) fds[n] = {in.parent.fd, POLLOUT, 0}, owners[n] = &in.parent, sinks[n++] = nullptr;
        if (out.parent.fd >= 0) fds[n] = {out.parent.fd, POLLIN, 0}, owners[n] = &out.parent, sinks[n++] = &l.output.bytes;
        if (err.parent.fd >= 0) fds[n] = {err.parent.fd, POLLIN, 0}, owners[n] = &err.parent, sinks[n++] = &l.error.bytes;
        if (poll(fds, n, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (nfds_t i = 0; i < n; ++i) {
            // A hang-up or error also sets revents, even though it was not asked for; the read or
            // write below then reports it and the stream is closed.
            if (!fds[i].revents) continue;
            if (!sinks[i]) {
                ssize_t w = write(fds[i].fd, l.input.bytes.data() + written, l.input.bytes.size() - written);
                if (w > 0) written += static_cast<size_t>(w);
                // Done, or the child will read no more (EPIPE).
                if (written == l.input.bytes.size() || (w < 0 && errno != EAGAIN && errno != EINTR)) owners[i]->close();
                continue;
            }
            ssize_t r = read(fds[i].fd, chunk, sizeof chunk);
            if (r > 0) sinks[i]->insert(sinks[i]->end(), chunk, chunk + r);
            else if (r == 0 || (errno != EAGAIN && errno != EINTR)) owners[i]->close();
        }
    }
}

bool spawn(pid_t& pid, const std::vector<std::string>& words, const Plumbing* plumbing[3]) {
    std::vector<char*> argv;
    // The pointers lead into `words`, which must stay unchanged until the spawn call returns.
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int i = 0; i < 3; ++i)
        if (plumbing[i]->child.fd >= 0) posix_spawn_file_actions_adddup2(&actions, plumbing[i]->child.fd, i);
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns its error rather than setting errno, and run() looks at errno to decide
    // on its second attempt.
    errno = rc;
    return rc == 0;
}

}  // namespace

bool installed(const char* program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t at = 0; at <= dirs.size();) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        std::string file = dirs.substr(at, end - at) + "/" + program;
        if (access(file.c_str(), X_OK) == 0) return true;
        // Steps over the colon. For "/usr/bin:/bin" the entries start at 0 and 10, and the next
        // start, 15, is past the size of 14 and ends the loop.
        at = end + 1;
    }
    return false;
}

std::vector<std::string> split_command(const std::string& command) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false, quoted = false;
    for (size_t i = 0; i < command.size(); ++i) {
        char c = command[i];
        // A backslash escapes only a quote or another backslash; before anything else it is kept,
        // so C:\dir survives.
        if (c == '\\' && i + 1 < command.size() && (command[i + 1] == '"' || command[i + 1] == '\\')) {
            word += command[++i];
            in_word = true;
        } else if (c == '"') {
            quoted = !quoted;
            // Marks a word even when the quotes hold nothing, so "" yields an empty argument.
            // Quotes may also open inside a word: a"b c"d is the single word ab cd.
            in_word = true;
        } else if ((c == ' ' || c == '\t' || c == '\n') && !quoted) {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) words.push_back(word);
    return words;
}

int64_t run(Launch& l) {
    reap();
    // The system reads these as C strings: a NUL would cut them short and
    // start another program or open another file than the one named.
    for (const std::string* text : {&l.command, &l.input.path, &l.output.path, &l.error.path})
        if (text->find('\0') != std::string::npos) return -1;
    bool redirected = l.input.kind == Stream::DATA || l.input.kind == Stream::FILE ||
                      l.output.kind == Stream::FILE || l.output.kind == Stream::CAPTURE ||
                      l.error.kind == Stream::FILE || l.error.kind == Stream::CAPTURE;
    // A redirected stream forces waiting even when the caller did not ask for it; INHERIT and NUL
    // do not. A child left running therefore never has a pipe that this process must serve.
    bool wait = l.wait || l.console || redirected;
    Plumbing in, out, err;
    if (!plumb_input(l.input, in) || !plumb_output(l.output, out) || !plumb_output(l.error, err)) return -1;
    const Plumbing* plumbing[3] = {&in, &out, &err};
    std::vector<std::string> shell_words = {"/bin/sh", "-c", l.command};
    std::vector<std::string> words = l.shell ? shell_words : split_command(l.command);
    if (words.empty()) return -1;
    pid_t pid;
    if (!spawn(pid, words, plumbing)) {
        // A name not found as a program may still be something the shell knows, such as a builtin,
        // so the whole command is tried there. Other errors are final.
        if (l.shell || errno != ENOENT || !spawn(pid, shell_words, plumbing)) return -1;
    }
    // Must come before the pump: while this process holds the write end of a capture pipe, reading
    // it never reaches the end.
    in.child.close();
    out.child.close();
    err.child.close();
    // Must precede waitpid, because a child blocked on a full output pipe would never exit.
    // Without pipes it returns at once.
    pump(l, in, out, err);
    if (!wait) {
        unwaited.push_back(pid);
        return pid;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return exit_code(status);
}

}  // namespace zel::process
