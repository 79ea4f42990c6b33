// networksetup answered by nmcli, over recorded terse outputs of nmcli.
#include <gtest/gtest.h>

#include <map>

#include "PlatformKit/NetworkSetup.h"
#include "PlatformKit/ToolRunner.h"

namespace kiv::platform {
namespace {

using Args = std::vector<std::string>;
// Both identifiers appear twice in the forgetting test: in the UUID column of the recorded listing
// and as the last argument of the expected delete. They have the 8-4-4-4-12 hexadecimal form
// because a value that is no UUID never gets as far as a delete.
const std::string uuidHome = "0f8a3c2e-1b4d-4e5f-9a6b-7c8d9e0f1a2b";
const std::string uuidCafe = "a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d";

// Answers nmcli by its arguments joined with spaces; status 0 and no output for anything else.
struct RecordedNmcli {
    // Keyed by the whole argument list joined with spaces, so an answer is found only if the
    // options, their order and the field list match exactly.
    std::map<std::string, Shell::Output> answers;
    // Each call in order, answered or not. Tests that share one recorder across cases clear it
    // before each case.
    std::vector<std::pair<std::string, Args>> runs;

    // The returned function holds this object by pointer, so the recorder must outlive it. Answers
    // are looked up at call time, so they may also be added after the runner is taken.
    Shell::Runner runner() {
        return [this](const std::string& tool, const Args& arguments) {
            runs.emplace_back(tool, arguments);
            std::string joined;
            for (const auto& a : arguments) joined += (joined.empty() ? "" : " ") + a;
            auto it = answers.find(joined);
            // An unexpected command looks like a success without output, so tests have to look at
            // the recorded runs to notice one.
            return it == answers.end() ? Shell::Output(0, "") : it->second;
        };
    }
};

// The field list fixes the column order of the recorded lines: an answer under this key has to
// give the device before its type.
const std::string devices = "-t -f DEVICE,TYPE device";
const std::string saved = "-t -f NAME,TYPE connection show";
const std::string active = "-t -f NAME,TYPE,DEVICE connection show --active";
// Adds the UUID between name and type. Forgetting a network needs it, while the plain listing of
// saved networks does without.
const std::string savedWithUUIDs = "-t -f NAME,UUID,TYPE connection show";

// A backslash makes the next character literal, so only an unescaped colon separates. In
// back\\slash\\:x each pair becomes one backslash and the colon after the second pair still
// splits. A lone backslash at the end is kept, and an empty line is one empty field, not none.
TEST(NetworkSetup, TerseFieldsAreUnescaped) {
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"wlp2s0:wifi", {"wlp2s0", "wifi"}},
        {"Caf\u00e9\\: Lobby:802-11-wireless", {"Caf\u00e9: Lobby", "802-11-wireless"}},
        {"back\\\\slash\\\\:x", {"back\\slash\\", "x"}},
        {"a::b", {"a", "", "b"}},
        {"", {""}},
        {"tail\\", {"tail\\"}},
    };
    for (const auto& [line, fields] : cases) EXPECT_EQ(terseFields(line), fields) << line;
}

TEST(NetworkSetup, ListingsInNetworksetupsWords) {
    RecordedNmcli nmcli;
    // Only the two devices whose type is exactly wifi may be listed. The wifi-p2p companion would
    // slip in if the type were matched by its beginning.
    nmcli.answers[devices] = {0,
                              "enp3s0:ethernet\nwlp2s0:wifi\np2p-dev-wlp2s0:wifi-p2p\nwlx00c0ca123456:wifi\nlo:loopback\n"};
    // The escaped colon in the last line leaves a single field and so no type, which is why the
    // line must be skipped and not read past its end.
    nmcli.answers[saved] = {0,
                            "Wired connection 1:802-3-ethernet\nHome:802-11-wireless\nCaf\u00e9\\: Lobby:802-11-wireless\n"
                            "back\\\\slash:802-11-wireless\nWarning\\: odd line\n"};
    // Two Wi-Fi connections are active at once, and the one asked for first comes last, so taking
    // the first Wi-Fi row instead of comparing the device would answer "Other" for wlp2s0.
    nmcli.answers[active] = {0, "Wired connection 1:802-3-ethernet:enp3s0\nOther:802-11-wireless:wlx00c0ca123456\n"
                                "Hotel\\: 5G:802-11-wireless:wlp2s0\n"};
    const auto run = nmcli.runner();
    const std::string ports =
        "Hardware Port: Wi-Fi\nDevice: wlp2s0\n\nHardware Port: Wi-Fi\nDevice: wlx00c0ca123456\n\n";
    struct Case {
        Args arguments;
        Shell::Output output;
        std::string ran;
    };
    // The last three rows are refused before nmcli is started: a command that is not offered, a
    // known one with an argument too many, and no command at all.
    const Case cases[] = {
        {{"-listallhardwareports"}, {0, ports}, devices},
        {{"-listpreferredwirelessnetworks", "wlp2s0"},
         {0, "Preferred networks on wlp2s0:\n\tHome\n\tCaf\u00e9: Lobby\n\tback\\slash\n"},
         saved},
        {{"-getairportnetwork", "wlp2s0"}, {0, "Current Wi-Fi Network: Hotel: 5G\n"}, active},
        {{"-getairportnetwork", "wlx00c0ca123456"}, {0, "Current Wi-Fi Network: Other\n"}, active},
        {{"-getairportnetwork", "enp3s0"}, {0, "You are not associated with an AirPort network.\n"}, active},
        {{"-setairportpower", "wlp2s0", "off"}, {1, "networksetup: not supported here\n"}, ""},
        {{"-listallhardwareports", "wlp2s0"}, {1, "networksetup: not supported here\n"}, ""},
        {{}, {1, "networksetup: not supported here\n"}, ""},
    };
    for (const auto& c : cases) {
        nmcli.runs.clear();
        EXPECT_EQ(networksetup(run, c.arguments), c.output) << (c.arguments.empty() ? "" : c.arguments[0]);
        if (c.ran.empty()) {
            EXPECT_TRUE(nmcli.runs.empty());
        } else {
            // An assertion that ends the test, because the next lines read the first run and would
            // index an empty vector.
            ASSERT_EQ(nmcli.runs.size(), 1u);
            EXPECT_EQ(nmcli.runs[0].first, "/usr/bin/nmcli");
            std::string joined;
            for (const auto& a : nmcli.runs[0].second) joined += (joined.empty() ? "" : " ") + a;
            EXPECT_EQ(joined, c.ran);
        }
    }
}

TEST(NetworkSetup, NoNetworkManagerMeansNoDevice) {
    RecordedNmcli nmcli;
    // Every listing fails the same way, so each command meets the failure in its first nmcli call.
    for (const auto& listing : {devices, saved, active, savedWithUUIDs})
        nmcli.answers[listing] = {8, "Error: NetworkManager is not running.\n"};
    const auto run = nmcli.runner();
    for (const Args& arguments : {Args{"-listallhardwareports"}, Args{"-listpreferredwirelessnetworks", "wlp2s0"},
                                  Args{"-getairportnetwork", "wlp2s0"},
                                  Args{"-removepreferredwirelessnetwork", "wlp2s0", "Home"}})
        EXPECT_EQ(networksetup(run, arguments), Shell::Output(8, "")) << arguments[0];
    // Not installed at all: the runner could not start it.
    const auto absent = [](const std::string&, const Args&) { return Shell::Output(-1, "No such file or directory"); };
    // The status of the runner passes through, but its message is dropped, as with status 8 above.
    EXPECT_EQ(networksetup(absent, {"-listallhardwareports"}), Shell::Output(-1, ""));
}

TEST(NetworkSetup, ForgettingDeletesTheSavedConnectionByItsUUID) {
    RecordedNmcli nmcli;
    // The name "Café: Lobby" stands in three rows. The first is wired and skipped, the second is
    // deleted, and the third shows that one call removes only the first Wi-Fi match. The "Odd" row
    // has --help in place of its UUID, which nmcli could take for an option.
    nmcli.answers[savedWithUUIDs] = {
        0, "Caf\u00e9\\: Lobby:11111111-2222-3333-4444-555555555555:802-3-ethernet\n"  // not Wi-Fi
           "Home:" + uuidHome + ":802-11-wireless\n"
           "Caf\u00e9\\: Lobby:" + uuidCafe + ":802-11-wireless\n"
           "Caf\u00e9\\: Lobby:ffffffff-2222-3333-4444-555555555555:802-11-wireless\n"
           "Odd:--help:802-11-wireless\n"};
    // The delete of "Home" fails with 4 and that must become the result. The delete of the other
    // network has no recorded answer and so succeeds with 0.
    nmcli.answers["connection delete uuid " + uuidHome] = {4, "Error: not all connections deleted.\n"};
    const auto run = nmcli.runner();
    struct Case {
        std::string name;
        std::int32_t status;
        Args deleted;  // empty: nothing deleted
    };
    // "home" finds nothing although "Home" is saved: names are compared with their case.
    const Case cases[] = {
        {"Caf\u00e9: Lobby", 0, {"connection", "delete", "uuid", uuidCafe}},
        {"Home", 4, {"connection", "delete", "uuid", uuidHome}},
        {"Odd", noSuchNetwork, {}},  // what stands for the UUID is no UUID
        {"Nowhere", noSuchNetwork, {}},
        {"home", noSuchNetwork, {}},
    };
    for (const auto& c : cases) {
        nmcli.runs.clear();
        EXPECT_EQ(networksetup(run, {"-removepreferredwirelessnetwork", "wlp2s0", c.name}).status, c.status) << c.name;
        // One run is the listing alone, two are the listing followed by the delete. Ending the
        // test here on a mismatch keeps the read of the second run in bounds.
        ASSERT_EQ(nmcli.runs.size(), c.deleted.empty() ? 1u : 2u) << c.name;
        EXPECT_EQ(nmcli.runs[0].second, (Args{"-t", "-f", "NAME,UUID,TYPE", "connection", "show"}));
        if (!c.deleted.empty()) {
            EXPECT_EQ(nmcli.runs[1].second, c.deleted);
        }
        // The name never reaches nmcli.
        for (const auto& r : nmcli.runs)
            for (const auto& a : r.second) EXPECT_NE(a, c.name);
    }
}

TEST(NetworkSetup, TheToolRunnerAnswersNetworksetupThroughNmcli) {
    RecordedNmcli nmcli;
    nmcli.answers[devices] = {0, "wlan0:wifi\n"};
    // The given runner becomes the one beneath the tool runner, so the recorder sees what is
    // really started while the caller still names networksetup by its path.
    const auto run = makeToolRunner(nmcli.runner());
    EXPECT_EQ(run("/usr/sbin/networksetup", {"-listallhardwareports"}),
              Shell::Output(0, "Hardware Port: Wi-Fi\nDevice: wlan0\n\n"));
    ASSERT_EQ(nmcli.runs.size(), 1u);
    EXPECT_EQ(nmcli.runs[0].first, "/usr/bin/nmcli");
}

}  // namespace
}  // namespace kiv::platform
