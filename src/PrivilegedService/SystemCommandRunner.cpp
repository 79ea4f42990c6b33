/*
 * Runs external commands directly, without a shell, and waits for each to end. run and capture
 * both start the command through spawn, with a fixed environment and no input, and collect its
 * status through waitFor. run throws the output away, while capture reads it through a pipe up to
 * a limit.
 */
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "CleanerCore/Unicode.h"
#include "PrivilegedService/CommandRunning.h"

namespace kiv {

CapturedOutput CommandRunning::capture(const std::vector<std::string>& arguments) {
    return {run(arguments), {}};
}

namespace {

// Also the answer when waiting fails. A command that itself exits with 127 looks the same to the
// caller.
constexpr std::int32_t launchFailed = 127;

// Ties the file actions to a scope, so that each early return in spawn frees them. Copying is off
// because two copies would destroy the same actions.
class FileActions {
public:
    FileActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
    ~FileActions() {
        if (ok_) posix_spawn_file_actions_destroy(&actions_);
    }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    bool ok() const { return ok_; }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
    bool ok_ = false;
};

// Starts the command; stdoutFD, when given, becomes its standard output. None when it could not
// be started.
std::optional<pid_t> spawn(const std::vector<std::string>& arguments, int stdoutFD) {
    if (arguments.empty() || arguments[0].empty()) return std::nullopt;
    FileActions actions;
    if (!actions.ok()) return std::nullopt;
    // With /dev/null as input, a command that asks for something sees the end at once instead of
    // waiting.
    int rc = posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    if (rc == 0) {
        rc = stdoutFD >= 0 ? posix_spawn_file_actions_adddup2(actions.get(), stdoutFD, 1)
                           : posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0);
    }
    if (rc == 0) rc = posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0);
    if (rc != 0) return std::nullopt;

    std::vector<char*> argv;
    // The pointers lead into arguments, which must stay unchanged until posix_spawn returns.
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The caller's environment is not passed on. PATH serves only the command's own lookups:
    // posix_spawn does not search it, so arguments[0] has to be a path.
    char path[] = "PATH=/usr/bin:/bin:/usr/sbin:/sbin";
    char lang[] = "LANG=C";
    char* envp[] = {path, lang, nullptr};

    // The tool ignores SIGPIPE for its own answer; commands start with default handling.
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) return std::nullopt;
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    rc = posix_spawn(&pid, arguments[0].c_str(), actions.get(), &attributes, argv.data(), envp);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) return std::nullopt;
    return pid;
}

// Collects the child, so it may be called only once per pid. An exit with 3 gives 3; a death by
// signal 9 gives 128 + 9 = 137.
std::int32_t waitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return launchFailed;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return launchFailed;
}

}  // namespace

std::int32_t SystemCommandRunner::run(const std::vector<std::string>& arguments) {
    auto pid = spawn(arguments, -1);
    if (!pid) return launchFailed;
    return waitFor(*pid);
}

CapturedOutput SystemCommandRunner::capture(const std::vector<std::string>& arguments) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return {launchFailed, {}};
    auto pid = spawn(arguments, fds[1]);
    // The parent's write end must be closed before reading: while it is open, read would never
    // report the end of the output.
    close(fds[1]);
    if (!pid) {
        close(fds[0]);
        return {launchFailed, {}};
    }
    std::string bytes;
    bool readFailed = false;
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            readFailed = true;
            break;
        }
        if (n == 0) break;
        // Past the limit the rest is read and dropped, so the command can finish.
        if (bytes.size() < captureLimit)
            bytes.append(buffer, std::min(static_cast<std::size_t>(n), captureLimit - bytes.size()));
    }
    // Closing the pipe also frees a command whose output we stopped reading.
    close(fds[0]);
    std::int32_t status = waitFor(*pid);
    // After a read error the partial output is dropped, so it cannot pass for the whole; the
    // command's status is still returned.
    if (readFailed) bytes.clear();
    return {status, Unicode::displayText(bytes)};
}

}  // namespace kiv
