/*
 * Starts a dbus-daemon with a nearly empty environment and learns its address through a pipe. The
 * constructor blocks until the daemon has printed a line or closed the pipe; the destructor stops
 * it. A failed pipe or spawn leaves the address empty.
 */
#include "TestSupport/PrivateBus.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "TestSupport/TestSupport.h"

namespace kiv::test {

PrivateBus::PrivateBus(const std::string& folder) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    std::string listen = "--address=unix:path=" + folder + "/bus";
    // The daemon inherits the write end under the same number, so that number can go on its
    // command line.
    std::string print = "--print-address=" + std::to_string(fds[1]);
    std::vector<std::string> args{"dbus-daemon", "--session", "--nofork", print, listen};
    // These pointers refer into args, which must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char* env[] = {const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
    if (posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, argv.data(), env) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The daemon prints its address once it accepts connections.
    char c;
    while (pid_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') address_ += c;
    ::close(fds[0]);
}

PrivateBus::~PrivateBus() { stopChild(pid_); }

}  // namespace kiv::test
