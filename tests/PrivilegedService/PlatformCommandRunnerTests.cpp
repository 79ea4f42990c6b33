// The root tool forgets a Wi-Fi network through nmcli: the executor asks for networksetup, the
// platform runner answers it from recorded nmcli outputs and deletes the connection by its UUID.
#include <gtest/gtest.h>

#include <map>

#include "PlatformKit/StaticCode.h"
#include "PrivilegedService/PlatformCommandRunner.h"
#include "PrivilegedService/PrivilegedExecutor.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

using Args = std::vector<std::string>;
// The commands below start with this path, and it is also the one path for which the check handed
// to the executor in forget answers true.
const std::string nmcli = "/usr/bin/nmcli";
const std::string uuid = "6c1f0e9a-2b3d-4c5e-8f70-9a1b2c3d4e5f";
// The recorded answers are found by the whole argument vector, so these three must match what the
// platform runner issues word for word. With one flag changed, the fake finds no record and
// answers with code 0 and no text.
const Args listDevices{nmcli, "-t", "-f", "DEVICE,TYPE", "device"};
const Args listSaved{nmcli, "-t", "-f", "NAME,UUID,TYPE", "connection", "show"};
const Args deleteSaved{nmcli, "connection", "delete", "uuid", uuid};

// Every command it is given, by which operation; captured output by the whole vector.
struct RecordedCommands : CommandRunning {
    std::vector<std::pair<char, Args>> ran;  // 'r' for run, 'c' for capture
    std::map<Args, CapturedOutput> outputs;

    std::int32_t run(const Args& arguments) override {
        ran.emplace_back('r', arguments);
        return 0;
    }
    // An unrecorded command counts as a success with empty output instead of failing the test, so
    // a missing record shows only in the result or in ran.
    CapturedOutput capture(const Args& arguments) override {
        ran.emplace_back('c', arguments);
        auto it = outputs.find(arguments);
        return it == outputs.end() ? CapturedOutput{0, ""} : it->second;
    }
};

struct Forgetting : ::testing::Test {
    test::TempDir root{"kiv-forget"};
    std::shared_ptr<RecordedCommands> inner = std::make_shared<RecordedCommands>();

    // Builds the policy, runner and executor anew on each call around whatever inner points to at
    // that moment, so a test may swap inner between calls. The policy and the request carry the
    // same uid, 1501.
    PrivilegedResult forget(const std::string& name) {
        const std::string home = root / "home";
        auto policy = PrivilegedPolicy::make(
            1501, root.path(), [home](std::uint32_t) { return PrivilegedPolicy::UserRecord{home, 1501}; },
            std::make_shared<platform::FakeStaticCode>());
        if (!policy) throw std::runtime_error("no policy");
        PrivilegedExecutor executor(*policy, std::make_shared<PlatformCommandRunner>(inner),
                                    [](const std::string& path) { return path == nmcli; });
        auto response = executor.execute(PrivilegedRequest(1501, {PrivilegedOperation::ForgetWiFiNetwork{name}}));
        return response.results.at(0);
    }
};

TEST_F(Forgetting, TheSavedConnectionGoesByItsUUID) {
    inner->outputs[listDevices] = {0, "enp3s0:ethernet\nwlp2s0:wifi\n"};
    // Terse nmcli output separates fields with colons and escapes a colon inside a name with a
    // backslash, so "Home\: 5G" must be read back as "Home: 5G". The wired "Home" carries another
    // UUID, which must not be the one deleted.
    inner->outputs[listSaved] = {0, "Home:0a0a0a0a-0000-4000-8000-000000000000:802-3-ethernet\nHome\\: 5G:" + uuid +
                                        ":802-11-wireless\n"};
    const auto result = forget("Home: 5G");
    EXPECT_TRUE(result.ok) << result.message;
    // The order counts: devices first, then saved connections, then the deletion. All three go
    // through capture, none through run.
    EXPECT_EQ(inner->ran, (std::vector<std::pair<char, Args>>{{'c', listDevices}, {'c', listSaved}, {'c', deleteSaved}}));
}

TEST_F(Forgetting, WhatNmcliSaysBecomesTheToolsAnswer) {
    struct Case {
        CapturedOutput devices;
        CapturedOutput saved;
        CapturedOutput deleted;
        std::string message;
    };
    const std::string home = "Home:" + uuid + ":802-11-wireless\n";
    // Code 4 is the deletion's own exit code passed on, while 10 comes up when no saved connection
    // has the name, here because only "Office" is there. The last three rows do hold a saved
    // "Home", so their message can only come from the device list: no wifi device, or a listing
    // that failed with 8 or 127.
    const Case cases[] = {
        {{0, "wlan0:wifi\n"}, {0, home}, {4, "Error: not all connections deleted.\n"},
         "macOS did not forget the network (code 4)."},
        {{0, "wlan0:wifi\n"}, {0, "Office:" + uuid + ":802-11-wireless\n"}, {0, ""},
         "macOS did not forget the network (code 10)."},
        {{0, "enp3s0:ethernet\n"}, {0, home}, {0, ""}, "This Mac has no Wi-Fi."},
        {{8, ""}, {0, home}, {0, ""}, "This Mac has no Wi-Fi."},
        {{127, ""}, {0, home}, {0, ""}, "This Mac has no Wi-Fi."},
    };
    for (const auto& c : cases) {
        // A fresh recorder keeps one row's outputs and command list out of the next. It has to be
        // in place before forget, which hands the pointer on.
        inner = std::make_shared<RecordedCommands>();
        inner->outputs[listDevices] = c.devices;
        inner->outputs[listSaved] = c.saved;
        inner->outputs[deleteSaved] = c.deleted;
        EXPECT_EQ(forget("Home").message, c.message);
    }
}

TEST(PlatformCommandRunner, PassesEveryOtherCommandOn) {
    auto inner = std::make_shared<RecordedCommands>();
    // Code 3 together with text shows that both halves of the output come back unchanged.
    inner->outputs[{"/usr/bin/resolvectl", "status"}] = {3, "text"};
    PlatformCommandRunner runner(inner);
    EXPECT_EQ(runner.run({"/usr/bin/sync"}), 0);
    EXPECT_EQ(runner.capture({"/usr/bin/resolvectl", "status"}), (CapturedOutput{3, "text"}));
    // The recorder's run returns 0, so this 1 is the platform runner's own answer. The list below
    // confirms that the command never reached inner.
    EXPECT_EQ(runner.run({"/usr/sbin/networksetup", "-setairportpower", "wlan0", "off"}), 1);
    EXPECT_EQ(inner->ran, (std::vector<std::pair<char, Args>>{{'r', {"/usr/bin/sync"}},
                                                              {'c', {"/usr/bin/resolvectl", "status"}}}));
}

}  // namespace
}  // namespace kiv
