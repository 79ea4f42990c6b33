/*
 * Forks, applies the requested isolation in the child, runs the body there and carries its text to
 * the parent through a pipe. The exit code tells the two meanings of that text apart: 0 marks a
 * result, 1 the message of a caught exception.
 */
#include "ChildProcess.h"

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace kiv::test {

namespace {
// A write may take only part of the text, so it continues from the bytes already done.
void writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}
}  // namespace

std::optional<std::string> runInChild(const ChildOptions& options, const std::function<std::string()>& body,
                                      std::string* failure) {
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    pid_t pid = ::fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        ::close(fds[0]);
        int code = 0;
        std::string out;
        try {
            if (options.ownMounts) {
                if (::unshare(CLONE_NEWNS) != 0) throw std::runtime_error(std::string("unshare: ") + strerror(errno));
                // A new namespace can still share mount propagation with its parent; making the
                // whole tree private keeps the child's mounts from spreading back.
                if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                    throw std::runtime_error(std::string("private mounts: ") + strerror(errno));
            }
            if (options.asNobody) {
                // The user ID goes last, since giving up root first would forbid changing the
                // groups.
                if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                    ::setresuid(65534, 65534, 65534) != 0)
                    throw std::runtime_error(std::string("drop privileges: ") + strerror(errno));
            }
            out = body();
        } catch (const std::exception& e) {
            out = e.what();
            code = 1;
        }
        writeAll(fds[1], out);
        ::close(fds[1]);
        ::_exit(code);
    }
    ::close(fds[1]);
    std::string out;
    char buf[4096];
    // Reads to the end before waiting: a child with more text than the pipe holds would otherwise
    // block in write while the parent waits for it.
    for (;;) {
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return out;
    // No text usually means the child died before it could report, for instance by a signal.
    if (failure) *failure = out.empty() ? "child ended abnormally" : out;
    return std::nullopt;
}

void mountTmpfs(const std::string& path) {
    if (::mount("kivtest", path.c_str(), "tmpfs", 0, "size=16m") != 0)
        throw std::runtime_error("mount tmpfs on " + path + ": " + strerror(errno));
}

}  // namespace kiv::test
