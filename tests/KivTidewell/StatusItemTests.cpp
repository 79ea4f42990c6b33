// The menu-bar item as the desktop's panel sees it: the built app on Xvfb over a private session
// bus whose StatusNotifierWatcher (a program of the tests) reports a registered host. With the
// menu-bar switch on the app registers its item and the item goes with the process; with it off
// nothing registers.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "PlatformKit/PropertyList.h"
#include "TestSupport/PrivateBus.h"
#include "TestSupport/TestSupport.h"
#include "TestSupport/Xvfb.h"

extern char** environ;

namespace kiv {
namespace {

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int out, const std::string& errors) {
    std::vector<char*> cargv, cenv;
    for (auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    for (auto& e : env) cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    else posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawnp(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

// The watcher's lines, read as they come.
class WatcherOutput {
public:
    explicit WatcherOutput(int fd) : in_(::fdopen(fd, "r")) {}
    ~WatcherOutput() {
        if (in_) std::fclose(in_);
    }
    // The next line, empty at the end.
    std::string line() {
        char buffer[512];
        if (!in_ || !std::fgets(buffer, sizeof buffer, in_)) return {};
        std::string s = buffer;
        if (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }

private:
    FILE* in_;
};

struct WatchedRun {
    std::vector<std::string> lines;  // the watcher's, after "ready", up to the item's end
    int status = -1;
    std::string errors;
};

// Runs the app once to its screenshot with the menu-bar switch as given.
WatchedRun runWithWatcher(bool menuBar) {
    WatchedRun run;
    test::TempDir dir("kiv-status-item");
    test::PrivateBus bus(dir.path());
    test::Xvfb x;
    if (bus.address().empty() || x.display().empty()) {
        ADD_FAILURE() << "no bus or X server";
        return run;
    }
    const std::string home = dir / "home";
    test::makeDirs(home + "/Library/Preferences");
    platform::writePropertyListAtomically(home + "/Library/Preferences/com.kiv.tidewell.mac.plist",
                                          platform::PropertyList::Dictionary{{"hasCompletedOnboarding", true},
                                                                             {"menuBarEnabled", menuBar}});
    const std::string runtime = dir / "runtime";
    ::mkdir(runtime.c_str(), 0700);
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + home, "XDG_RUNTIME_DIR=" + runtime,
                                    "DBUS_SESSION_BUS_ADDRESS=" + bus.address(), "DISPLAY=" + x.display(),
                                    "QT_QPA_PLATFORM=xcb", "ASAN_OPTIONS=detect_leaks=0"};

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return run;
    const pid_t watcher = spawn({STATUS_WATCHER_PATH}, env, fds[1], dir / "watcher.err");
    ::close(fds[1]);
    WatcherOutput out(fds[0]);
    if (watcher <= 0 || out.line() != "ready") {
        ADD_FAILURE() << "the watcher did not start: " << test::readFile(dir / "watcher.err");
        return run;
    }
    const pid_t app = spawn({KIV_APP_PATH, "--screenshot", dir / "shot.png"}, env, -1, dir / "app.err");
    run.status = app > 0 ? waitFor(app) : -1;
    run.errors = test::readFile(dir / "app.err");
    // Each registration was answered before the app went on, so its line is out by now; the
    // watcher then reports the item's end, as the app's connection closed with the process.
    if (menuBar)
        for (std::string line = out.line(); !line.empty(); line = out.line()) {
            run.lines.push_back(line);
            if (line.starts_with("gone ")) break;
        }
    ::kill(watcher, SIGTERM);
    waitFor(watcher);
    if (!menuBar)
        for (std::string line = out.line(); !line.empty(); line = out.line()) run.lines.push_back(line);
    return run;
}

TEST(StatusItem, RegistersWithTheWatcherWhileTheSwitchIsOnAndGoesWithTheApp) {
    const WatchedRun on = runWithWatcher(true);
    ASSERT_EQ(on.status, 0) << on.errors;
    ASSERT_EQ(on.lines.size(), 2u) << on.errors;
    EXPECT_TRUE(on.lines[0].starts_with("registered ") && on.lines[0].size() > 11) << on.lines[0];
    EXPECT_EQ(on.lines[1], "gone " + on.lines[0].substr(11));

    const WatchedRun off = runWithWatcher(false);
    ASSERT_EQ(off.status, 0) << off.errors;
    EXPECT_TRUE(off.lines.empty()) << off.lines.front();
}

}  // namespace
}  // namespace kiv
