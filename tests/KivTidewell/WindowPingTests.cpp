// The ping probe on a private X server, against small client programs of the test's own: which
// windows count as apps, how they are named and grouped, and that a stopped app is the only one
// that goes unanswered.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <filesystem>

#include "KivTidewell/WindowPing.h"
#include "TestSupport/TestSupport.h"
#include "TestSupport/Xvfb.h"

// Runs small client programs on a private X display and checks which of them WindowPing reports as
// apps and which it finds unanswering. SetUp() points DISPLAY at that display first, because the
// clients inherit the environment when start() spawns them. start() comes back with the window ids
// that a client printed, and listClients() then writes the chosen ids to the root window, where
// the apps are looked up. The same ids form the expected results.
extern char** environ;

namespace kiv {
namespace {

struct Client {
    pid_t pid = -1;
    std::vector<std::uint32_t> windows;
};

class WindowPingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(x_.display().empty());
        ::setenv("DISPLAY", x_.display().c_str(), 1);
    }
    ~WindowPingTest() override {
        for (const auto& c : clients_) {
            ::kill(c.pid, SIGKILL);
            ::waitpid(c.pid, nullptr, 0);
        }
    }
    // Starts the client and waits for its window ids.
    Client start(const std::string& program, const std::string& klass, const std::string& kind, int count = 1) {
        int out[2];
        if (::pipe(out) != 0) return {};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> args{program, klass, kind, std::to_string(count)};
        // argv points into the strings of args, so args is complete before the first pointer is
        // taken and outlives the spawn. The list ends with a null pointer, as posix_spawn
        // requires.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        Client client;
        if (posix_spawn(&client.pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) client.pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        FILE* lines = ::fdopen(out[0], "r");
        unsigned window = 0;
        // The parent's copy of the write end is closed by now, so a client that exits early brings
        // end of file here instead of an endless wait. The loop then stops with fewer than count
        // ids.
        for (int i = 0; i < count && std::fscanf(lines, "%u", &window) == 1; ++i) client.windows.push_back(window);
        std::fclose(lines);
        clients_.push_back(client);
        return client;
    }
    // What a window manager keeps on the root window.
    void listClients(const std::vector<std::uint32_t>& windows) {
        xcb_connection_t* c = xcb_connect(x_.display().c_str(), nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 16, "_NET_CLIENT_LIST"), nullptr);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, reply->atom, XCB_ATOM_WINDOW, 32,
                            static_cast<std::uint32_t>(windows.size()), windows.data());
        std::free(reply);
        xcb_aux_sync_free(c);
    }
    static void xcb_aux_sync_free(xcb_connection_t* c) {
        // Requests are buffered and sent without waiting. The reply to this one shows that the
        // server has handled those before it, so the new list is in place when the test goes on.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // a round trip
        xcb_disconnect(c);
    }

    test::TempDir dir_;
    test::Xvfb x_;
    std::vector<Client> clients_;
};

TEST_F(WindowPingTest, RegularAppsAreGroupedAndNamedAndOnlyTheStoppedOneGoesUnanswered) {
    // One client runs from an app bundle, whose name it then goes by.
    const std::string bundled = dir_ / "Pinger.app/Contents/MacOS/Pinger";
    test::makeDirs(dir_ / "Pinger.app/Contents/MacOS");
    std::filesystem::copy_file(KIV_PING_CLIENT, bundled);
    // The bundle name differs from both the file name Pinger and the window class PingerClass, so
    // the expected Pinger Pro has to come from this file.
    test::writeFile(dir_ / "Pinger.app/Contents/Info.plist",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                    "<key>CFBundleIdentifier</key><string>com.example.pinger</string>"
                    "<key>CFBundleName</key><string>Pinger Pro</string>"
                    "<key>CFBundleShortVersionString</key><string>1.0</string>"
                    "<key>CFBundleVersion</key><string>1</string></dict></plist>");

    const Client alpha = start(KIV_PING_CLIENT, "Alpha", "normal", 2);
    const Client pinger = start(bundled, "PingerClass", "normal");
    const Client dialog = start(KIV_PING_CLIENT, "Dialog", "dialog");
    const Client skip = start(KIV_PING_CLIENT, "Skip", "skip");
    const Client silent = start(KIV_PING_CLIENT, "NoPing", "noping");
    const Client self = start(KIV_PING_CLIENT, "Self", "normal");
    std::vector<std::uint32_t> all;
    // Pinger is listed before Alpha although it started later, and the expected apps follow this
    // list. Self is as normal a client as Alpha and is left out through the pid passed to
    // regularApps().
    for (const auto& c : {pinger, alpha, dialog, skip, silent, self}) {
        ASSERT_GT(c.pid, 0);
        ASSERT_FALSE(c.windows.empty());
        all.insert(all.end(), c.windows.begin(), c.windows.end());
    }
    listClients(all);

    const auto apps = WindowPing::regularApps(self.pid);
    EXPECT_EQ(apps, (std::vector<PingedApp>{{pinger.pid, "Pinger Pro", pinger.windows}, {alpha.pid, "Alpha", alpha.windows}}));
    EXPECT_EQ(WindowPing::unanswered(apps), std::set<std::int32_t>{});

    ::kill(pinger.pid, SIGSTOP);
    EXPECT_EQ(WindowPing::unanswered(apps), std::set<std::int32_t>{pinger.pid});
    EXPECT_EQ(WindowPing::unanswered(apps), std::set<std::int32_t>{pinger.pid});
    ::kill(pinger.pid, SIGCONT);
    EXPECT_EQ(WindowPing::unanswered(apps), std::set<std::int32_t>{});
}

TEST_F(WindowPingTest, WithoutADisplayOrAClientListNoAppIsProbed) {
    const Client alpha = start(KIV_PING_CLIENT, "Alpha", "normal");
    ASSERT_FALSE(alpha.windows.empty());
    EXPECT_TRUE(WindowPing::regularApps(0).empty());  // no client list on the root window
    // The display number lies between 60000 and 64999: pid 12345 gives 12345 % 5000 = 2345, so
    // :62345.
    const std::string gone = ":" + std::to_string(60000 + ::getpid() % 5000);
    EXPECT_TRUE(WindowPing::regularApps(0, gone).empty());
    // A display that can't be reached yields no verdict: Alpha isn't reported as unanswering when
    // it could not be asked.
    EXPECT_TRUE(WindowPing::unanswered({{alpha.pid, "Alpha", alpha.windows}}, 3000, gone).empty());
}

}  // namespace
}  // namespace kiv
