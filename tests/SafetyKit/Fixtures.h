// Helpers of the safety tests: running a piece of a test in a child process (as an ordinary user,
// or in a mount namespace of its own), and building trees relative to descriptors.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace kiv::test {

inline constexpr uid_t nobody = 65534;

// Runs `body` in a forked child and returns its exit status (-1 when it did not exit normally).
inline int inChild(const std::function<int()>& body) {
    pid_t pid = ::fork();
    if (pid == 0) {
        int code = 99;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The same, after dropping every privilege to the ordinary user `nobody`.
inline int asOrdinaryUser(const std::function<int()>& body) {
    return inChild([&] {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
            ::setresuid(nobody, nobody, nobody) != 0)
            return 98;
        return body();
    });
}

// In a private mount namespace, with `fs` mounted at `where` (tmpfs). 97 when that cannot be done.
inline int withMount(const std::string& where, const std::function<int()>& body) {
    return inChild([&] {
        if (::unshare(CLONE_NEWNS) != 0) return 97;
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 97;
        if (::mount("tmpfs", where.c_str(), "tmpfs", 0, "size=4m") != 0) return 97;
        return body();
    });
}

inline void chownPath(const std::string& path, uid_t uid) {
    if (::lchown(path.c_str(), uid, uid) != 0) throw std::runtime_error("lchown " + path);
}

}  // namespace kiv::test
