// posix_spawn with an explicit environment and file actions, then one loop that reads the output
// pipe and watches the process through a pidfd, so the time-out needs no timer thread. The child is
// reaped by this loop alone, so a signal sent before reaping can never reach a recycled pid.
#include "CleanerCore/Shell.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "CleanerCore/Unicode.h"

namespace kiv::Shell {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Asks the user database first and trusts HOME only when that gives no folder; "/" is the last
// resort, so the result is never empty.
std::string homeFolder() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may answer -1 when it has no fixed limit, hence the fallback size.
    std::vector<char> buffer(static_cast<size_t>(size > 0 ? size : 16384));
    struct passwd pw;
    struct passwd* found = nullptr;
    // A user without an entry also returns 0, with `found` left null, so both are tested. The text
    // lives in `buffer` and is copied into the returned string.
    if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir)
        return found->pw_dir;
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/";
}

// The cast drops fractions, so one is added to keep poll from waking just before a deadline and
// spinning: 1.5 ms becomes 2. The cap of a minute only means an extra pass of the loop.
int milliseconds(SteadyClock::duration d) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count() + 1;
    return ms < 0 ? 0 : ms > 60000 ? 60000 : static_cast<int>(ms);
}

SteadyClock::duration seconds(double s) {
    // Written this way round so that NaN also becomes zero. The cap below keeps the conversion to
    // the clock's ticks from overflowing.
    if (!(s > 0)) return SteadyClock::duration::zero();
    if (s > 1e9) s = 1e9;
    return std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(s));
}

// Ties both spawn structures to the scope, so every return from run() frees them.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

}  // namespace

// The status is the tool's exit code, or the signal number if a signal ended it; -1 with an error
// text means the pipe or the spawn failed.
Output run(const std::string& tool, const std::vector<std::string>& arguments, double timeout, bool includeErrors) {
    int pipeFDs[2];
    if (::pipe2(pipeFDs, O_CLOEXEC) != 0) return Output(-1, std::strerror(errno));
    const int readFD = pipeFDs[0], writeFD = pipeFDs[1];

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    // File actions run in the order added: the copies to 1 and 2 must exist before closefrom
    // closes the pipe's original descriptor. They do not inherit close-on-exec.
    posix_spawn_file_actions_adddup2(&setup.actions, writeFD, 1);
    if (includeErrors)
        posix_spawn_file_actions_adddup2(&setup.actions, writeFD, 2);
    else
        posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
    // Nothing of the app's own descriptors reaches the tool.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    // A blocked mask and ignored signals would carry over into the tool, and a blocked SIGTERM
    // would defeat the time-out. SIGKILL and SIGSTOP are left out because their handling cannot be
    // changed.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setsigdefault(&setup.attributes, &all);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(tool.c_str()));
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The strings must outlive the spawn, as envp only points into them. This PATH is for the
    // tool's own use; posix_spawn does not search it, so `tool` has to be a path.
    std::string path = "PATH=/usr/bin:/bin:/usr/sbin:/sbin", lang = "LANG=en_US.UTF-8", home = "HOME=" + homeFolder();
    char* envp[] = {path.data(), lang.data(), home.data(), nullptr};

    pid_t pid = -1;
    // The error comes back as the return value, not in errno. The parent's write end is closed
    // right after, or the read below would never see the end of output.
    int rc = ::posix_spawn(&pid, tool.c_str(), &setup.actions, &setup.attributes, argv.data(), envp);
    ::close(writeFD);
    if (rc != 0) {
        ::close(readFD);
        return Output(-1, std::strerror(rc));
    }

    // Gives -1 where the kernel lacks the call; the loop then checks the process every 20 ms at
    // most.
    int pidFD = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    const auto started = SteadyClock::now();
    const auto stopAt = started + seconds(timeout);
    SteadyClock::time_point killAt = SteadyClock::time_point::max();
    SteadyClock::time_point drainUntil = SteadyClock::time_point::max();
    bool pipeOpen = true, reaped = false, terminated = false, killed = false;
    int waitStatus = 0;
    std::string bytes;
    char buffer[65536];

    // Collects the exit status once. ECHILD also counts as done, since there is nothing left to
    // wait for. The drain deadline starts here, limiting how long leftover output is awaited.
    auto reap = [&](bool block) {
        if (reaped) return;
        pid_t r;
        do {
            r = ::waitpid(pid, &waitStatus, block ? 0 : WNOHANG);
        } while (r < 0 && errno == EINTR);
        if (r == pid || (r < 0 && errno == ECHILD)) {
            reaped = true;
            drainUntil = SteadyClock::now() + seconds(stopGrace);
        }
    };

    // Both conditions matter: a tool may close its output and run on, or exit with bytes still in
    // the pipe.
    while (pipeOpen || !reaped) {
        auto now = SteadyClock::now();
        if (!reaped) {
            // At the time-out comes SIGTERM, and stopGrace later SIGKILL if the process is still
            // there. A timeout of 0 sends SIGTERM on the first pass.
            if (!terminated && now >= stopAt) {
                ::kill(pid, SIGTERM);
                terminated = true;
                killAt = now + seconds(stopGrace);
            } else if (terminated && !killed && now >= killAt) {
                ::kill(pid, SIGKILL);
                killed = true;
            }
        } else if (pipeOpen && now >= drainUntil) {
            break;  // a child of the tool keeps the output open; the tool itself is done
        }

        struct pollfd fds[2];
        nfds_t count = 0;
        // The pipe goes in first, so fds[0] is the pipe whenever pipeOpen holds; the read below
        // depends on it.
        if (pipeOpen) fds[count++] = {readFD, POLLIN, 0};
        const bool watchPid = !reaped && pidFD >= 0;
        if (watchPid) fds[count++] = {pidFD, POLLIN, 0};
        // Sleeps until whichever deadline comes next; after SIGKILL there is none, so it looks
        // again each second.
        SteadyClock::time_point next = reaped ? drainUntil : !terminated ? stopAt : !killed ? killAt : now + seconds(1);
        int wait = milliseconds(next - now);
        if (!reaped && pidFD < 0 && wait > 20) wait = 20;  // no pidfd: look at the process now and then

        int n = ::poll(fds, count, wait);
        if (n < 0 && errno != EINTR) break;
        // A hang-up is read too, because bytes may remain; a read of 0 then marks the end.
        if (n > 0 && pipeOpen && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            ssize_t got = ::read(readFD, buffer, sizeof buffer);
            if (got > 0)
                bytes.append(buffer, static_cast<size_t>(got));
            else if (got == 0 || (errno != EINTR && errno != EAGAIN))
                pipeOpen = false;
        }
        if (!reaped) reap(false);
    }
    ::close(readFD);
    if (pidFD >= 0) ::close(pidFD);
    // Still unreaped here only if poll failed; the blocking wait avoids leaving a zombie.
    if (!reaped) reap(true);

    std::int32_t status = -1;
    if (WIFEXITED(waitStatus))
        status = WEXITSTATUS(waitStatus);
    else if (WIFSIGNALED(waitStatus))
        status = WTERMSIG(waitStatus);
    return Output(status, Unicode::displayText(bytes));
}

Output system(const std::string& tool, const std::vector<std::string>& arguments) {
    return run(tool, arguments, standardTimeout, true);
}

}  // namespace kiv::Shell
