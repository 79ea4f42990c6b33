// The menu-bar item as the desktop's panel sees it: the built app on Xvfb over a private session
// bus whose StatusNotifierWatcher (a program of the tests) reports a registered host. With the
// menu-bar switch on the app registers its item and the item goes with the process; with it off
// nothing registers. The item's Activate, called as the panel calls it, opens and closes the
// panel, a top-level window of the app; a second start hands over and registers nothing.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "PlatformKit/PropertyList.h"
#include "TestSupport/PrivateBus.h"
#include "TestSupport/TestSupport.h"
#include "TestSupport/Xvfb.h"
#include "StandInPanel.h"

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

// Its status once it ends; a process still running after two minutes is killed and reads -2, so a
// lost quit fails the test instead of hanging it.
int waitBounded(pid_t pid) {
    for (int i = 0; i < 2400; ++i) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        if (done < 0 && errno != EINTR) return -1;
        ::usleep(50'000);
    }
    ::kill(pid, SIGKILL);
    waitFor(pid);
    return -2;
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

// What a program prints, run with `env`.
std::string output(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& errors) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    const pid_t pid = spawn(argv, env, fds[1], errors);
    ::close(fds[1]);
    std::string text;
    char chunk[512];
    for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
    ::close(fds[0]);
    if (pid > 0) waitFor(pid);
    return text;
}

class RunningApp : public ::testing::Test {
protected:
    RunningApp() {
        test::makeDirs(home_ + "/Library/Preferences");
        platform::writePropertyListAtomically(home_ + "/Library/Preferences/com.kiv.tidewell.mac.plist",
                                              platform::PropertyList::Dictionary{{"hasCompletedOnboarding", true}});
        ::mkdir(runtime_.c_str(), 0700);
    }
    std::vector<std::string> env() const {
        return {"PATH=/usr/bin:/bin", "HOME=" + home_, "XDG_RUNTIME_DIR=" + runtime_,
                "DBUS_SESSION_BUS_ADDRESS=" + bus_.address(), "DISPLAY=" + x_.display(),
                "QT_QPA_PLATFORM=xcb", "ASAN_OPTIONS=detect_leaks=0"};
    }
    // The app's visible windows titled "Kiv Tidewell": the main window, and the panel while open.
    int windows() const {
        const std::string listed = output({"xdotool", "search", "--onlyvisible", "--name", "^Kiv Tidewell$"}, env(),
                                          dir_ / "xdotool.err");
        return static_cast<int>(std::count(listed.begin(), listed.end(), '\n'));
    }
    // Until the count is `n`; false when it never gets there.
    bool windowsBecome(int n) const {
        for (int i = 0; i < 1200; ++i) {
            if (windows() == n) return true;
            ::usleep(50'000);
        }
        return false;
    }
    std::string item(const std::string& service, const std::vector<std::string>& call) const {
        std::vector<std::string> argv{"dbus-send", "--session", "--print-reply", "--dest=" + service, "/StatusNotifierItem"};
        argv.insert(argv.end(), call.begin(), call.end());
        return output(argv, env(), dir_ / "dbus-send.err");
    }

    test::TempDir dir_{"kiv-status-panel"};
    std::string home_ = dir_ / "home";
    std::string runtime_ = dir_ / "runtime";
    test::PrivateBus bus_{dir_.path()};
    test::Xvfb x_;
};

TEST_F(RunningApp, ActivateOpensThePanelASecondClosesItAndASecondStartRegistersNothing) {
    ASSERT_FALSE(bus_.address().empty());
    ASSERT_FALSE(x_.display().empty());
    test::StandInPanel panel(env(), dir_ / "watcher.err");
    ASSERT_TRUE(panel.ready()) << test::readFile(dir_ / "watcher.err");
    const pid_t app = spawn({KIV_APP_PATH, "--reduce-motion"}, env(), -1, dir_ / "app.err");
    ASSERT_GT(app, 0);
    const std::string registered = panel.line();
    ASSERT_TRUE(registered.starts_with("registered ")) << registered << test::readFile(dir_ / "app.err");
    const std::string service = registered.substr(11);

    // The panel reads the title and the tooltip's title; both name the app.
    const auto property = [&](const char* name) {
        return item(service, {"org.freedesktop.DBus.Properties.Get", "string:org.kde.StatusNotifierItem",
                              std::string("string:") + name});
    };
    EXPECT_NE(property("ToolTip").find("\"Kiv Tidewell\""), std::string::npos) << property("ToolTip");
    EXPECT_NE(property("Title").find("\"Kiv Tidewell\""), std::string::npos) << property("Title");
    EXPECT_NE(property("Status").find("\"Active\""), std::string::npos) << property("Status");

    ASSERT_TRUE(windowsBecome(1)) << windows();
    item(service, {"org.kde.StatusNotifierItem.Activate", "int32:0", "int32:0"});
    EXPECT_TRUE(windowsBecome(2)) << windows();
    item(service, {"org.kde.StatusNotifierItem.Activate", "int32:0", "int32:0"});
    EXPECT_TRUE(windowsBecome(1)) << windows();

    // Second starts hand over to the running app and end.
    const pid_t link = spawn({KIV_APP_PATH, "kivcleaner://area/files"}, env(), -1, dir_ / "link.err");
    EXPECT_EQ(waitFor(link), 0) << test::readFile(dir_ / "link.err");
    const pid_t plain = spawn({KIV_APP_PATH}, env(), -1, dir_ / "plain.err");
    EXPECT_EQ(waitFor(plain), 0) << test::readFile(dir_ / "plain.err");
    EXPECT_EQ(windows(), 1);

    // The panel's last button, reached by keys as a user without a pointer would, ends the app.
    item(service, {"org.kde.StatusNotifierItem.Activate", "int32:0", "int32:0"});
    ASSERT_TRUE(windowsBecome(2)) << windows();
    output({"xdotool", "key", "--delay", "50", "Tab", "Tab", "Tab", "Tab", "space"}, env(), dir_ / "keys.err");
    EXPECT_EQ(waitBounded(app), 0);
    // Up to the item's end the watcher saw no other item come.
    EXPECT_EQ(panel.line(), "gone " + service);
    // No Qt warning, only the app's own log lines.
    const std::string errors = test::readFile(dir_ / "app.err");
    EXPECT_EQ(errors.find("warning"), std::string::npos) << errors;
}

}  // namespace
}  // namespace kiv
