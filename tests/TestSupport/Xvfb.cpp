#include "TestSupport/Xvfb.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>


#include "TestSupport/TestSupport.h"

namespace kiv::test {

Xvfb::Xvfb() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // Neither output may hold the runner's pipe open: a test that crashes would leave the server
    // behind and the runner waiting for its end of file.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string fd = std::to_string(fds[1]);
    // The server ends with the test program, even one that crashed.
    const char* argv[] = {"setpriv", "--pdeathsig", "TERM", "--", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0",
                          "1280x800x24", "-nolisten", "tcp", nullptr};
    const char* envp[] = {"PATH=/usr/bin:/bin", nullptr};
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), const_cast<char**>(envp)) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The server writes its display number once it accepts connections.
    std::string number;
    char c;
    while (pid_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
}

Xvfb::~Xvfb() { stopChild(pid_); }

}  // namespace kiv::test
