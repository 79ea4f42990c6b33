/*
 * Runs a program, collects its output and, on top of that, runs shell scripts as root. Both
 * elevators build an argument list around "-c" and the script, pass it to capture with the fixed
 * environment and limit, and translate the result into an ElevatedRun. The pkexec form also reads
 * two exit statuses as answers from the password dialog. Calls block until the child has closed
 * its output and ended.
 */
#include "PlatformKit/Elevator.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kiv::platform {

namespace {

// The pointers borrow from `texts`, which must outlive the result and stay unchanged. The null at
// the end is what posix_spawn needs to find the end of the list.
std::vector<char*> cStrings(const std::vector<std::string>& texts) {
    std::vector<char*> out;
    out.reserve(texts.size() + 1);
    for (const auto& t : texts) out.push_back(const_cast<char*>(t.c_str()));
    out.push_back(nullptr);
    return out;
}

ElevatedRun fromCapture(CapturedRun run) {
    ElevatedRun r;
    // The outcome keeps its default, couldNotStart.
    if (!run.started) return r;
    r.outcome = ElevatedRun::Outcome::finished;
    r.status = run.status;
    r.output = std::move(run.out);
    r.errorOutput = std::move(run.err);
    r.outputTruncated = run.outTruncated;
    return r;
}

}  // namespace

CapturedRun capture(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                    std::size_t limit) {
    CapturedRun result;
    if (argv.empty()) return result;
    int outPipe[2], errPipe[2];
    // Close-on-exec keeps the pipe ends themselves out of the new program; the copies made by dup2
    // below do not carry the flag and stay open as its output and error.
    if (::pipe2(outPipe, O_CLOEXEC) != 0) return result;
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with default signal handling and an empty mask, whatever this process set.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    auto args = cStrings(argv);
    auto env = cStrings(environment);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0].c_str(), &actions, &attr, args.data(), env.data());
    // The write ends are closed here as well: while this process held one, its pipe would never
    // report end of file and the loop below would not finish.
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (rc != 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        return result;
    }
    result.started = true;

    // Both pipes are read in one loop. Reading one to its end first could leave the child blocked
    // on the other, once that is full.
    struct Stream {
        int fd;
        std::string* text;
        bool* truncated;
    } streams[2] = {{outPipe[0], &result.out, &result.outTruncated}, {errPipe[0], &result.err, &result.errTruncated}};
    char buf[65536];
    int open = 2;
    while (open > 0) {
        pollfd fds[2];
        int n = 0;
        Stream* which[2];
        // A closed stream has fd -1 and is left out, so `which` maps each poll slot back to its
        // stream.
        for (auto& s : streams)
            if (s.fd >= 0) {
                fds[n] = {s.fd, POLLIN, 0};
                which[n++] = &s;
            }
        if (::poll(fds, static_cast<nfds_t>(n), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < n; ++i) {
            // A hang-up also leads to a read, which fetches what is left in the pipe and then
            // returns 0 for the end.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t got = ::read(which[i]->fd, buf, sizeof buf);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                ::close(which[i]->fd);
                which[i]->fd = -1;
                --open;
                continue;
            }
            // Keeps only what still fits. With a limit of 10, 8 bytes held and 5 read, 2 are
            // appended and the stream is marked truncated; at the limit, 0 are.
            std::size_t keep = std::min<std::size_t>(static_cast<std::size_t>(got), limit - std::min(limit, which[i]->text->size()));
            which[i]->text->append(buf, keep);
            if (keep < static_cast<std::size_t>(got)) *which[i]->truncated = true;
        }
    }
    for (auto& s : streams)
        if (s.fd >= 0) ::close(s.fd);
    int status = 0;
    // The child has to be waited for or it would remain as a zombie. If waiting fails, `started`
    // is true and the status stays -1.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return result;
    // A child ended by a signal has no exit status and gives -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::vector<std::string> administratorEnvironment() {
    return {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
}

ElevatedRun DirectElevator::runAsAdministrator(const std::string& script, const std::string&) {
    return fromCapture(capture({shell_, "-c", script}, administratorEnvironment(), limit_));
}

ElevatedRun PkexecElevator::runAsAdministrator(const std::string& script, const std::string&) {
    auto r = fromCapture(capture({pkexec_, shell_, "-c", script}, administratorEnvironment(), limit_));
    // Only the outcome changes for these two; status and captured output stay in the result.
    if (r.outcome == ElevatedRun::Outcome::finished) {
        if (r.status == 126) r.outcome = ElevatedRun::Outcome::dismissed;
        if (r.status == 127) r.outcome = ElevatedRun::Outcome::notAuthorized;
    }
    return r;
}

std::shared_ptr<Elevator> makeElevator() {
    if (::geteuid() == 0) return std::make_shared<DirectElevator>();
    return std::make_shared<PkexecElevator>();
}

}  // namespace kiv::platform
