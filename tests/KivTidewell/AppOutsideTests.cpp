// The built app reached from outside: a running app on an X server and a session bus of the
// test's own takes links and intents from a second start and from bus calls, and keeps the
// desktop entry that routes the link scheme to it. Closing its window ends it only with the
// menu-bar item off, and a copy of its bundle removes itself through its Help menu, driven by
// xdotool's clicks and keys.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVariant>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "PlatformKit/PropertyList.h"
#include "StandInPanel.h"
#include "TestSupport/PrivateBus.h"
#include "TestSupport/TestSupport.h"
#include "TestSupport/Xvfb.h"

extern char** environ;

namespace kiv {
namespace {

// One process of the app, with the test's own home, runtime folder, display and bus.
class AppProcess {
public:
    AppProcess(const test::TempDir& dir, const std::vector<std::string>& arguments, const std::vector<std::string>& env,
               const std::string& name, const std::string& program = KIV_APP_PATH) {
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> cargv, cenv;
        for (auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
        cargv.push_back(nullptr);
        for (auto& e : env) cenv.push_back(const_cast<char*>(e.c_str()));
        cenv.push_back(nullptr);
        out_ = dir / (name + ".out");
        err_ = dir / (name + ".err");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid_, cargv[0], &actions, nullptr, cargv.data(), cenv.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~AppProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            wait();
        }
    }
    int wait() {
        int status = 0;
        while (pid_ > 0 && ::waitpid(pid_, &status, 0) < 0)
            if (errno != EINTR) break;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string output() const { return test::readFile(out_); }
    std::string errors() const { return test::readFile(err_); }
    pid_t pid() const { return pid_; }
    // The exit status once the process has ended within about a minute; none while it runs.
    std::optional<int> ended() {
        int status = 0;
        for (int i = 0; i < 1200 && pid_ > 0; ++i) {
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            ::usleep(50'000);
        }
        return std::nullopt;
    }

private:
    pid_t pid_ = -1;
    std::string out_, err_;
};

class AppOutsideTest : public ::testing::Test {
protected:
    AppOutsideTest() {
        test::makeDirs(home_);
        ::mkdir(runtime_.c_str(), 0700);
    }
    std::vector<std::string> environment(const std::string& busAddress) const {
        std::vector<std::string> env;
        const auto dropped = [](const std::string& v) {
            for (const char* name : {"XDG_", "QT_QPA_PLATFORM=", "DISPLAY=", "WAYLAND_DISPLAY=", "HOME=",
                                     "DBUS_SESSION_BUS_ADDRESS="})
                if (v.starts_with(name)) return true;
            return false;
        };
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            // libdbus and the Mesa driver leak at exit; under the sanitizers the app runs without leak checks.
            if (!dropped(v)) env.push_back(v.starts_with("ASAN_OPTIONS=") ? v + ":detect_leaks=0" : v);
        }
        env.push_back("HOME=" + home_);
        env.push_back("XDG_RUNTIME_DIR=" + runtime_);
        env.push_back("DISPLAY=" + x_.display());
        env.push_back("DBUS_SESSION_BUS_ADDRESS=" + busAddress);
        return env;
    }
    std::string lineCount(const std::string& text) const {
        return std::to_string(std::count(text.begin(), text.end(), '\n'));
    }

    // The whole X screen, as ImageMagick grabs it.
    QImage grab(const std::string& name) const {
        const std::string file = dir_ / (name + ".png");
        AppProcess import(dir_, {"-display", x_.display(), "-window", "root", file}, environment(""), "import",
                          "/usr/bin/import");
        import.wait();
        return QImage(QString::fromStdString(file));
    }
    // The share of pixels that differ by more than a little in any channel.
    static double difference(const QImage& a, const QImage& b) {
        if (a.isNull() || b.isNull() || a.size() != b.size()) return 1;
        const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
        std::int64_t differing = 0;
        for (int row = 0; row < x.height(); ++row) {
            const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
            const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
            for (int col = 0; col < x.width(); ++col)
                differing += std::max({std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                                       std::abs(qBlue(p[col]) - qBlue(q[col]))}) > 40;
        }
        return static_cast<double>(differing) / (static_cast<double>(x.width()) * x.height());
    }
    // The screen once the app has drawn and holds still, and (when given) no longer shows `from`.
    QImage settled(const std::string& name, const QImage* from = nullptr) const {
        QImage last;
        for (int i = 0; i < 300; ++i) {
            QImage now = grab(name);
            // A new image's pixels are whatever memory it got, often an earlier grab: it is cleared.
            QImage black(now.size(), QImage::Format_RGB32);
            black.fill(Qt::black);
            const bool drawn = !now.isNull() && difference(now, black) > 0.2;
            if (drawn && now == last && (!from || difference(now, *from) > 0.05)) return now;
            last = std::move(now);
            ::usleep(100'000);
        }
        ADD_FAILURE() << "the screen never settled: " << name;
        return last;
    }
    void onboarded() const {
        test::makeDirs(home_ + "/Library/Preferences");
        platform::writePropertyListAtomically(home_ + "/Library/Preferences/com.kiv.tidewell.mac.plist",
                                              platform::PropertyList::Dictionary{{"hasCompletedOnboarding", true}});
    }
    // Onboarded and past this version's What's New.
    void pastWhatsNew() const {
        onboarded();
        const std::string built = std::filesystem::path(KIV_APP_PATH).parent_path().parent_path() / "Info.plist";
        auto info = platform::readPropertyList(built);
        const std::string* version = info ? info->text("CFBundleShortVersionString") : nullptr;
        setting("lastSeenVersion", version ? *version : std::string());
    }
    void setting(const std::string& key, platform::PropertyList value) const {
        const std::string file = home_ + "/Library/Preferences/com.kiv.tidewell.mac.plist";
        platform::PropertyList::Dictionary d;
        if (auto read = test::exists(file) ? platform::readPropertyList(file) : std::nullopt)
            if (read->dictionary()) d = *read->dictionary();
        d[key] = std::move(value);
        platform::writePropertyListAtomically(file, d);
    }
    std::string xdotool(const std::vector<std::string>& arguments) const {
        AppProcess run(dir_, arguments, environment(""), "xdotool", "/usr/bin/xdotool");
        run.wait();
        return run.output();
    }
    // The process's mapped windows named as the app (the main window and its alerts, not the
    // orb), waited for until there are `count` of them; empty otherwise.
    std::vector<std::string> windows(const AppProcess& app, std::size_t count) const {
        std::vector<std::string> ids;
        for (int i = 0; i < 600; ++i) {
            ids.clear();
            std::istringstream lines(xdotool({"search", "--onlyvisible", "--pid", std::to_string(app.pid())}));
            for (std::string line; std::getline(lines, line);)
                if (!line.empty() && xdotool({"getwindowname", line}) == "Kiv Tidewell\n") ids.push_back(line);
            if (ids.size() == count) return ids;
            ::usleep(100'000);
        }
        std::string seen;
        for (const auto& id : ids) seen += " " + xdotool({"getwindowgeometry", id});
        ADD_FAILURE() << "the app shows " << ids.size() << " windows, not " << count << ":" << seen;
        return {};
    }
    // A click at a point of the window; the pointer moves there first, as a hand would.
    void click(const std::string& window, int x, int y) const {
        xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y)});
        ::usleep(200'000);
        xdotool({"click", "1"});
    }
    bool answers(QDBusConnection& client) const {
        auto ping = QDBusMessage::createMethodCall("com.kiv.tidewell.mac", "/", "org.freedesktop.DBus.Peer", "Ping");
        return client.call(ping, QDBus::Block, 60'000).type() == QDBusMessage::ReplyMessage;
    }
    bool waitForName(QDBusConnection& client) const {
        for (int i = 0; i < 600; ++i) {
            if (client.interface()->isServiceRegistered("com.kiv.tidewell.mac").value()) return true;
            ::usleep(50'000);
        }
        return false;
    }

    test::TempDir dir_{"kiv-app-outside"};
    std::string home_ = dir_ / "home";
    std::string runtime_ = dir_ / "runtime";
    test::Xvfb x_;
};

TEST_F(AppOutsideTest, ARunningAppTakesASecondStartsIntentAndBusCalls) {
    ASSERT_FALSE(x_.display().empty());
    test::PrivateBus bus(dir_.path());
    ASSERT_FALSE(bus.address().empty());
    QDBusConnection client = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "kiv-test");
    ASSERT_TRUE(client.isConnected());

    AppProcess app(dir_, {}, environment(bus.address()), "app");
    // Ready once it owns the name; a start that never gets there fails after a long while.
    ASSERT_TRUE(waitForName(client)) << app.errors();

    const auto call = [&](const char* interface, const char* method, const QVariantList& arguments) {
        auto message = QDBusMessage::createMethodCall("com.kiv.tidewell.mac", "/com/kiv/tidewell/mac", interface, method);
        message.setArguments(arguments);
        return client.call(message, QDBus::Block, 120'000);
    };
    const QDBusMessage bogus = call("com.kiv.tidewell.mac.Intents", "OpenArea", {QString("menuBar")});
    EXPECT_EQ(bogus.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(bogus.errorName(), "org.freedesktop.DBus.Error.InvalidArgs");
    for (const char* choice : {"cloud", "applications", "storageMap"})
        EXPECT_EQ(call("com.kiv.tidewell.mac.Intents", "OpenArea", {QString(choice)}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(call("com.kiv.tidewell.mac.Intents", "RunSmartScan", {}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(call("com.kiv.tidewell.mac.Intents", "UninstallApp", {QString(" Nowhere.app ")}).type(),
              QDBusMessage::ReplyMessage);
    const QDBusMessage memory = call("com.kiv.tidewell.mac.Intents", "FreeUpMemory", {});
    ASSERT_EQ(memory.type(), QDBusMessage::ReplyMessage) << memory.errorMessage().toStdString();
    ASSERT_EQ(memory.arguments().size(), 1);
    const QString text = memory.arguments().front().toString();
    EXPECT_FALSE(text.isEmpty());
    EXPECT_EQ(call("org.freedesktop.Application", "Open", {QStringList{"kivcleaner://tool/chat"}, QVariantMap{}}).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(call("org.freedesktop.Application", "Activate", {QVariantMap{}}).type(), QDBusMessage::ReplyMessage);
    // The desktop entry's actions, as a desktop runs them.
    const auto action = [&](const char* name, const QVariantList& parameter) {
        return call("org.freedesktop.Application", "ActivateAction", {QString(name), parameter, QVariantMap{}});
    };
    EXPECT_EQ(action("open-area", {QVariant::fromValue(QDBusVariant(QString("cloud")))}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(action("smart-scan", {}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(action("open-area", {QVariant::fromValue(QDBusVariant(QString("menuBar")))}).errorName(),
              "org.freedesktop.DBus.Error.InvalidArgs");
    EXPECT_EQ(action("uninstall-app", {}).errorName(), "org.freedesktop.DBus.Error.InvalidArgs");
    EXPECT_EQ(action("dance", {}).errorName(), "org.freedesktop.DBus.Error.InvalidArgs");

    // A second start hands over and ends, printing the running app's answer.
    AppProcess second(dir_, {"--intent", "free-up-memory"}, environment(bus.address()), "second");
    EXPECT_EQ(second.wait(), 0) << second.errors();
    EXPECT_EQ(second.output(), text.toStdString() + "\n");
    AppProcess link(dir_, {"kivcleaner://area/files"}, environment(bus.address()), "link");
    EXPECT_EQ(link.wait(), 0) << link.errors();
    AppProcess bad(dir_, {"--intent", "open-area", "menuBar"}, environment(bus.address()), "bad");
    EXPECT_EQ(bad.wait(), 2);

    // The running app keeps the entry that routes the scheme to it.
    const std::string entry = home_ + "/.local/share/applications/com.kiv.tidewell.mac.desktop";
    ASSERT_TRUE(test::exists(entry));
    EXPECT_NE(test::readFile(entry).find("Exec=\"" + std::string(KIV_APP_PATH) + "\" %U"), std::string::npos);
    EXPECT_NE(test::readFile(home_ + "/.config/mimeapps.list").find("x-scheme-handler/kivcleaner=com.kiv.tidewell.mac.desktop;"),
              std::string::npos);
}

TEST_F(AppOutsideTest, WithoutASessionBusFreeingMemoryRunsHereAndPrintsOneLine) {
    ASSERT_FALSE(x_.display().empty());
    AppProcess alone(dir_, {"--intent", "free-up-memory"}, environment("unix:path=" + (dir_ / "no-bus")), "alone");
    EXPECT_EQ(alone.wait(), 0) << alone.errors();
    const std::string out = alone.output();
    EXPECT_EQ(lineCount(out), "1") << out;
    EXPECT_GT(out.size(), 1u);
    // It opened no app, so it kept no desktop entry either.
    EXPECT_FALSE(test::exists(home_ + "/.local/share/applications/com.kiv.tidewell.mac.desktop"));
}

TEST_F(AppOutsideTest, ALinkFromASecondStartOrGioReachesTheRunningWindowAsAFreshStartShowsIt) {
    ASSERT_FALSE(x_.display().empty());
    pastWhatsNew();  // the sheet of a first start after an update would cover what the links show
    test::PrivateBus bus(dir_.path());
    ASSERT_FALSE(bus.address().empty());
    QDBusConnection client = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "kiv-test-links");
    const std::vector<std::string> still{"--reduce-motion", "--appearance", "light"};
    const auto with = [&](std::vector<std::string> more) {
        more.insert(more.begin(), still.begin(), still.end());
        return more;
    };

    // A fresh start shows Smart Scan first and then its link, so each wait is for a screen past it.
    QImage first, storageMap, cloud;
    {
        AppProcess app(dir_, still, environment(bus.address()), "app");
        ASSERT_TRUE(waitForName(client)) << app.errors();
        first = settled("first");
        AppProcess link(dir_, {"kivcleaner://area/storageMap"}, environment(bus.address()), "link");
        EXPECT_EQ(link.wait(), 0) << link.errors();
        storageMap = settled("storage-map", &first);

        // The desktop's way: GLib reads the scheme's default from the home and starts its entry.
        AppProcess gio(dir_, {"open", "kivcleaner://area/cloud"}, environment(bus.address()), "gio", "/usr/bin/gio");
        EXPECT_EQ(gio.wait(), 0) << gio.errors();
        cloud = settled("cloud", &storageMap);
    }
    {
        AppProcess fresh(dir_, with({"kivcleaner://area/storageMap"}), environment(bus.address()), "fresh");
        ASSERT_TRUE(waitForName(client)) << fresh.errors();
        EXPECT_LT(difference(settled("fresh-storage-map", &first), storageMap), 0.01);
    }
    {
        // Without a bus the start is an app of its own, and still handles its link.
        AppProcess alone(dir_, with({"kivcleaner://area/cloud"}), environment("unix:path=" + (dir_ / "no-bus")), "alone");
        EXPECT_LT(difference(settled("alone-cloud", &first), cloud), 0.01);
    }
}

// The window's close button lies at (26, 26) of the window, its menu button at (99, 26).
TEST_F(AppOutsideTest, ClosingTheWindowEndsTheAppOnlyWithTheMenuBarItemOffAndASecondStartBringsItBack) {
    ASSERT_FALSE(x_.display().empty());
    pastWhatsNew();
    for (const bool menuBar : {true, false}) {
        SCOPED_TRACE(menuBar ? "menu bar on" : "menu bar off");
        setting("menuBarEnabled", menuBar);
        test::PrivateBus bus(dir_.path());
        ASSERT_FALSE(bus.address().empty());
        // The item shows only on a desktop with a tray; without one closing the window ends the app.
        std::optional<test::StandInPanel> tray;
        if (menuBar) {
            tray.emplace(environment(bus.address()), dir_ / "tray.err");
            ASSERT_TRUE(tray->ready()) << test::readFile(dir_ / "tray.err");
        }
        QDBusConnection client = QDBusConnection::connectToBus(QString::fromStdString(bus.address()),
                                                               menuBar ? "kiv-close-on" : "kiv-close-off");
        AppProcess app(dir_, {"--reduce-motion", "--appearance", "light"}, environment(bus.address()), "app");
        ASSERT_TRUE(waitForName(client)) << app.errors();
        const auto shown = windows(app, 1);
        ASSERT_EQ(shown.size(), 1u);
        const QImage before = settled(menuBar ? "before-close-on" : "before-close-off");
        click(shown[0], 26, 26);
        if (!menuBar) {
            EXPECT_EQ(app.ended(), 0) << app.errors();
            QDBusConnection::disconnectFromBus(client.name());
            continue;
        }
        EXPECT_TRUE(windows(app, 0).empty());
        EXPECT_TRUE(answers(client));
        AppProcess second(dir_, {}, environment(bus.address()), "second");
        EXPECT_EQ(second.wait(), 0) << second.errors();
        EXPECT_EQ(windows(app, 1).size(), 1u);
        // The area it showed, unchanged.
        EXPECT_LT(difference(settled("reopened"), before), 0.01);
        QDBusConnection::disconnectFromBus(client.name());
    }
}

TEST_F(AppOutsideTest, ACopiedBundleRemovesItselfFromItsHelpMenuOnceTheUserSaysSo) {
    ASSERT_FALSE(x_.display().empty());
    pastWhatsNew();
    namespace fs = std::filesystem;
    const fs::path built = fs::path(KIV_APP_PATH).parent_path().parent_path().parent_path();
    const std::string bundle = home_ + "/Applications/Kiv Tidewell.app";
    test::makeDirs(home_ + "/Applications");
    fs::copy(built, bundle, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    // Files of its own, one of them a link to the user's documents, and its start at login.
    test::writeFile(home_ + "/Library/Caches/com.kiv.tidewell.mac/cache.db", "x");
    test::writeFile(home_ + "/Library/Application Support/Kiv Tidewell/inside/file", "x");
    test::writeFile(home_ + "/Documents/keep.txt", "mine");
    test::makeDirs(home_ + "/Library/WebKit");
    fs::create_directory_symlink(home_ + "/Documents", home_ + "/Library/WebKit/com.kiv.tidewell.mac");
    test::writeFile(home_ + "/.config/autostart/com.kiv.tidewell.mac.desktop", "[Desktop Entry]\n");
    const std::string prefs = home_ + "/Library/Preferences/com.kiv.tidewell.mac.plist";
    const std::string entry = home_ + "/.local/share/applications/com.kiv.tidewell.mac.desktop";

    test::PrivateBus bus(dir_.path());
    ASSERT_FALSE(bus.address().empty());
    QDBusConnection client = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "kiv-self-removal");
    AppProcess app(dir_, {"--reduce-motion"}, environment(bus.address()), "app", bundle + "/Contents/MacOS/Kiv Tidewell");
    ASSERT_TRUE(waitForName(client)) << app.errors();
    const auto shown = windows(app, 1);
    ASSERT_EQ(shown.size(), 1u);
    for (int i = 0; i < 600 && !test::exists(entry); ++i) ::usleep(50'000);
    ASSERT_TRUE(test::exists(entry));
    // Help, its last item, and the question in a window of its own, which takes the key.
    const auto answer = [&](const char* key) {
        // The keys go to the window with the input focus, and only once the menu shows.
        xdotool({"windowfocus", "--sync", shown[0]});
        const auto press = [&](std::vector<const char*> keys, const std::function<void()>& first = {}) {
            const QImage before = grab("menu-before");
            if (first) first();
            for (const char* k : keys) xdotool({"key", k});
            for (int i = 0; i < 300 && difference(grab("menu-after"), before) < 0.002; ++i) ::usleep(100'000);
        };
        press({}, [&] { click(shown[0], 99, 26); });
        press({"Down", "Down", "Down", "Down", "Right"});
        xdotool({"key", "Down"});
        xdotool({"key", "space"});
        const auto both = windows(app, 2);
        if (both.size() != 2) return false;
        const std::string& box = both[0] == shown[0] ? both[1] : both[0];
        xdotool({"windowfocus", "--sync", box});
        xdotool({"key", key});
        return true;
    };
    ASSERT_TRUE(answer("Escape")) << app.errors();
    EXPECT_EQ(windows(app, 1).size(), 1u);
    EXPECT_TRUE(answers(client));
    EXPECT_TRUE(test::exists(home_ + "/Library/Caches/com.kiv.tidewell.mac/cache.db"));
    EXPECT_TRUE(test::exists(bundle + "/Contents/Info.plist"));

    ASSERT_TRUE(answer("Return")) << app.errors();  // its first button, "Uninstall"
    EXPECT_EQ(app.ended(), 0) << app.errors();
    for (auto relative : {"Library/Application Support/Kiv Tidewell", "Library/Caches/com.kiv.tidewell.mac",
                          "Library/WebKit/com.kiv.tidewell.mac"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(home_ + "/" + relative))) << relative;
    EXPECT_EQ(test::readFile(home_ + "/Documents/keep.txt"), "mine");
    EXPECT_FALSE(test::exists(entry));
    EXPECT_FALSE(test::exists(home_ + "/.config/autostart/com.kiv.tidewell.mac.desktop"));
    EXPECT_FALSE(test::exists(bundle));
    EXPECT_TRUE(test::exists(home_ + "/.Trash/Kiv Tidewell.app/Contents/Info.plist"));
    // What the app wrote to its settings on its way out goes with the clean-up after it ended.
    bool gone = false;
    for (int i = 0; i < 600 && !gone; ++i) {
        gone = !test::exists(prefs);
        if (!gone) ::usleep(50'000);
    }
    EXPECT_TRUE(gone);
    QDBusConnection::disconnectFromBus(client.name());
}

TEST_F(AppOutsideTest, WithoutABusTheAppLockRefusesASecondAppWithItsMessage) {
    ASSERT_FALSE(x_.display().empty());
    onboarded();
    const auto none = environment("unix:path=" + (dir_ / "no-bus"));
    AppProcess app(dir_, {"--reduce-motion"}, none, "app");
    // The lock is taken before the window opens, so a drawn screen means it is held.
    settled("first");
    AppProcess second(dir_, {"kivcleaner://area/files"}, none, "second");
    EXPECT_EQ(second.wait(), 1);
    EXPECT_EQ(second.errors(), "Kiv Tidewell is already running.\n");
    EXPECT_TRUE(test::exists(home_ + "/Library/Application Support/Kiv Tidewell/app.lock"));
}

TEST_F(AppOutsideTest, ATerminateOrInterruptSignalQuitsTheAppAsItsMenuWould) {
    ASSERT_FALSE(x_.display().empty());
    onboarded();
    const auto none = environment("unix:path=" + (dir_ / "no-bus"));
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        AppProcess app(dir_, {"--reduce-motion"}, none, "app");
        settled("up");
        ASSERT_EQ(::kill(app.pid(), sig), 0);
        // Killed outright the status would be the signal's; a quit ends normally.
        EXPECT_EQ(app.ended(), 0) << app.errors();
    }
}

}  // namespace
}  // namespace kiv
