// The desktop's panel as the tests play it: the StatusWatcher program (watcher and host in one) on
// the session bus of the environment it is given, its lines read as they come.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace kiv::test {

class StandInPanel {
public:
    StandInPanel(const std::vector<std::string>& env, const std::string& errorsFile) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        std::vector<char*> argv{const_cast<char*>(STATUS_WATCHER_PATH), nullptr};
        std::vector<char*> cenv;
        for (auto& e : env) cenv.push_back(const_cast<char*>(e.c_str()));
        cenv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), cenv.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        in_ = fds[0];
        ready_ = pid_ > 0 && line() == "ready";
    }
    ~StandInPanel() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
        if (in_ >= 0) ::close(in_);
    }
    StandInPanel(const StandInPanel&) = delete;
    StandInPanel& operator=(const StandInPanel&) = delete;

    bool ready() const { return ready_; }
    // The next line; empty when the watcher ended or said nothing for two minutes, so a lost
    // line fails the test instead of hanging it.
    std::string line() {
        while (true) {
            const auto end = buffer_.find('\n');
            if (end != std::string::npos) {
                std::string s = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return s;
            }
            pollfd p{in_, POLLIN, 0};
            if (in_ < 0 || ::poll(&p, 1, 120'000) <= 0) return {};
            char chunk[512];
            const ssize_t n = ::read(in_, chunk, sizeof chunk);
            if (n <= 0) return {};
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

private:
    pid_t pid_ = -1;
    int in_ = -1;
    bool ready_ = false;
    std::string buffer_;
};

}  // namespace kiv::test
