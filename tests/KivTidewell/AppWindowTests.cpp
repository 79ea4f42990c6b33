// The app's window as its user sees it: the app runs as a child process on Xvfb, saves its
// window as a PNG, and the picture is checked for its size, its content and its resolved colours.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TestSupport/TestSupport.h"

extern char** environ;

namespace kiv {
namespace {

struct AppRun {
    int status = -1;
    std::string errors;  // what the app wrote to standard error
};

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            posix_spawn_file_actions_t* actions) {
    std::vector<char*> cargv, cenv;
    for (auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    for (auto& e : env) cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, cargv[0], actions, nullptr, cargv.data(), cenv.data()) != 0) return -1;
    return pid;
}

int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An X server of our own on a display number it picks itself, so that parallel runs (of this
// suite or anyone else's) never race for one.
class Xvfb {
public:
    Xvfb() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
                     {"PATH=/usr/bin:/bin"}, &actions);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        std::string number;
        char c;
        while (pid_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~Xvfb() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            waitFor(pid_);
        }
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// Runs the app with `arguments` on an X server of its own, or on the Qt platform `platform`
// names, with `extra` added to the environment and a private runtime folder (Qt warns as root
// without one).
AppRun runApp(const test::TempDir& dir, const std::vector<std::string>& arguments,
              const std::vector<std::string>& extra = {}, const std::string& platform = "") {
    std::optional<Xvfb> x;
    if (platform.empty()) {
        x.emplace();
        if (x->display().empty()) {
            ADD_FAILURE() << "Xvfb did not start";
            return {};
        }
    }
    std::string runtime = dir / "runtime";
    ::mkdir(runtime.c_str(), 0700);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        if (v.starts_with("XDG_RUNTIME_DIR=") || v.starts_with("QT_QPA_PLATFORM=") || v.starts_with("DISPLAY=") ||
            v.starts_with("WAYLAND_DISPLAY="))
            continue;
        // libdbus and the Mesa driver, which stays loaded to the end, leak at exit: under the
        // sanitizers the app runs here without leak detection, everything else as given.
        if (v.starts_with("ASAN_OPTIONS=")) v += ":detect_leaks=0";
        env.push_back(v);
    }
    env.push_back("XDG_RUNTIME_DIR=" + runtime);
    if (x) env.push_back("DISPLAY=" + x->display());
    if (!platform.empty()) env.push_back("QT_QPA_PLATFORM=" + platform);
    for (const auto& e : extra) env.push_back(e);

    std::vector<std::string> argv{KIV_APP_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string errors = dir / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    AppRun run;
    pid_t pid = spawn(argv, env, &actions);
    posix_spawn_file_actions_destroy(&actions);
    if (pid > 0) run.status = waitFor(pid);
    if (test::exists(errors)) run.errors = test::readFile(errors);
    return run;
}

QColor at(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }

struct Look {
    const char* appearance;
    QColor background;
    QColor card;
};

TEST(AppWindow, ScreenshotsShowTheTokensInBothAppearances) {
    const Look looks[] = {
        {"light", QColor(0xF8, 0xF8, 0xFB), QColor(Qt::white)},
        {"dark", QColor(0x1A, 0x1A, 0x40), QColor(0x26, 0x26, 0x54)},
    };
    for (const auto& look : looks) {
        SCOPED_TRACE(look.appearance);
        test::TempDir dir;
        std::string png = dir / "window.png";
        AppRun run = runApp(dir, {"--screenshot", png, "--appearance", look.appearance});
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.errors, "");
        QImage image(QString::fromStdString(png));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(1200, 720));
        std::set<QRgb> colours;
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 200u) << "the window drew its swatches, gradients and text";
        // The margin left of the cards is the window's background; the empty top-right corner of
        // the colours card is the card colour.
        EXPECT_EQ(at(image, 10, 400), look.background);
        EXPECT_EQ(at(image, 548, 166), look.card);
    }
}

// Without a session bus there is no portal to ask: the window is light, and nothing warns.
TEST(AppWindow, WithoutAPortalTheWindowIsLightAndQuiet) {
    test::TempDir dir;
    std::string png = dir / "window.png";
    AppRun run = runApp(dir, {"--screenshot", png}, {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + dir.path() + "/no-bus"});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    QImage image(QString::fromStdString(png));
    EXPECT_EQ(at(image, 548, 166), QColor(Qt::white));
}

TEST(AppWindow, TheFontsPageDraws) {
    test::TempDir dir;
    std::string png = dir / "fonts.png";
    AppRun run = runApp(dir, {"--screenshot", png, "--page", "fonts"});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(QImage(QString::fromStdString(png)).size(), QSize(1200, 720));
}

TEST(AppWindow, AScreenshotFailsAfterAWarningOrOnTheSoftwareRenderer) {
    test::TempDir dir;
    std::string png = dir / "window.png";
    // An unknown scene-graph backend is warned about and replaced by the default one.
    AppRun warned = runApp(dir, {"--screenshot", png}, {"QT_QUICK_BACKEND=nonexistent"});
    EXPECT_EQ(warned.status, 1) << warned.errors;
    EXPECT_NE(warned.errors.find("nonexistent"), std::string::npos);

    AppRun software = runApp(dir, {"--screenshot", png, "--appearance", "light"}, {}, "offscreen");
    EXPECT_EQ(software.status, 3) << software.errors;
    EXPECT_NE(software.errors.find("software renderer"), std::string::npos);
}

TEST(AppWindow, BadOptionsAreRefusedWithAReason) {
    struct Case {
        std::vector<std::string> arguments;
        const char* reason;
    } cases[] = {
        {{"--appearance", "sepia"}, "--appearance takes light or dark"},
        {{"--screenshot"}, "--screenshot needs a file name"},
        {{"--page", "colours"}, "--page takes tokens or fonts"},
        {{"--frobnicate"}, "unknown option --frobnicate"},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        AppRun run = runApp(dir, c.arguments, {}, "offscreen");
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.errors.find(c.reason), std::string::npos) << run.errors;
    }
}

}  // namespace
}  // namespace kiv
