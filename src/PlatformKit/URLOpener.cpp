/*
 * Starts the desktop's program as a child process and turns its exit status into a yes or no. A
 * detached thread waits for the child, so that it leaves no zombie, and passes the result through
 * a shared, mutex-guarded record. The caller waits on that record for a limited time and takes
 * silence as success.
 */
#include "PlatformKit/URLOpener.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

extern char** environ;

namespace kiv::platform {

namespace {

// What the reaper thread found; shared so that either side may be the last to go.
struct Exit {
    std::mutex lock;
    std::condition_variable done;
    bool exited = false;
    bool succeeded = false;
};

class DesktopURLOpener : public URLOpener {
public:
    DesktopURLOpener(std::string program, std::chrono::milliseconds patience)
        : program_(std::move(program)), patience_(patience) {}

    bool open(const std::string& url) override {
        // The address is one argument of its own; no shell ever sees it.
        const char* argv[] = {program_.c_str(), url.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child gets /dev/null for all three standard streams, so it neither reads the app's
        // input nor mixes its messages into the app's output.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        int rc = posix_spawnp(&pid, program_.c_str(), &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawnp returns the error number itself. No child exists then, so there is nothing
        // to reap.
        if (rc != 0) return false;

        auto exit = std::make_shared<Exit>();
        try {
            std::thread([pid, exit] {
                int status = 0;
                pid_t got;
                // A signal can interrupt the wait before the child ends, so it is repeated.
                while ((got = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
                }
                std::lock_guard g(exit->lock);
                exit->exited = true;
                // A child killed by a signal, or a wait that failed (got is -1), counts as not
                // opened.
                exit->succeeded = got == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
                exit->done.notify_all();
            }).detach();
        } catch (const std::system_error&) {
            // No thread to reap it: wait here, as there is no other way to learn the answer.
            int status = 0;
            while (waitpid(pid, &status, 0) < 0)
                if (errno != EINTR) return false;
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        std::unique_lock g(exit->lock);
        // The predicate is checked before sleeping, so an exit reported before this point is not
        // missed, and a spurious wake-up does not end the wait. False means the time ran out with
        // the program still running.
        if (!exit->done.wait_for(g, patience_, [&] { return exit->exited; })) return true;
        return exit->succeeded;
    }

private:
    std::string program_;
    std::chrono::milliseconds patience_;
};

}  // namespace

std::shared_ptr<URLOpener> makeDesktopURLOpener(std::string program, std::chrono::milliseconds patience) {
    return std::make_shared<DesktopURLOpener>(std::move(program), patience);
}

}  // namespace kiv::platform
