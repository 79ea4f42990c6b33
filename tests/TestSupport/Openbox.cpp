#include "TestSupport/Openbox.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "TestSupport/TestSupport.h"

namespace kiv::test {

namespace {
// A manager that has claimed the display names its check window on the root window.
bool claimed(const std::string& display) {
    const std::string command = "xprop -display " + display + " -root _NET_SUPPORTING_WM_CHECK 2>/dev/null";
    FILE* out = ::popen(command.c_str(), "r");
    if (!out) return false;
    char line[256] = {};
    const bool has = std::fgets(line, sizeof line, out) && std::string(line).find("window id #") != std::string::npos;
    ::pclose(out);
    return has;
}
}  // namespace

Openbox::Openbox(const std::string& display) {
    // Now and then, on a busy machine, the manager quits at once without a word; another start
    // then claims the display.
    for (int attempt = 0; attempt < 3 && !running_; ++attempt) start(display);
}

void Openbox::start(const std::string& display) {
    stopChild(pid_);  // one that never claimed the display
    pid_ = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string displayVar = "DISPLAY=" + display;
    const char* argv[] = {"setpriv", "--pdeathsig", "TERM", "--", "openbox", "--sm-disable", nullptr};
    const char* envp[] = {"PATH=/usr/bin:/bin", displayVar.c_str(), "HOME=/nonexistent", nullptr};
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), const_cast<char**>(envp)) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // Polled: the manager says nothing when it is ready. A dead one stops the wait.
    for (int i = 0; pid_ > 0 && i < 1000 && !running_; ++i) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        running_ = claimed(display);
        if (!running_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

Openbox::~Openbox() { stopChild(pid_); }

}  // namespace kiv::test
