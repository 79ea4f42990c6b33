// The saved Wi-Fi networks over recorded networksetup listings, and forgetting them through a
// recording administrator.
#include <gtest/gtest.h>

#include <mutex>

#include "PrivacyFixture.h"

using namespace kiv;
using namespace kiv::test;

namespace {

const std::string networksetup = "/usr/sbin/networksetup";
// Ethernet with en1 comes first, so an engine that took the first device instead of the Wi-Fi one
// would ask about en1 and fail the check of the recorded runs.
const std::string ports = "\nHardware Port: Ethernet\nDevice: en1\n\nHardware Port: Wi-Fi\nDevice: en0\n\n";
// Expected both when the response has no entry for a network and when its entry failed with an
// empty message.
const std::string notForgotten = "macOS did not forget this network.";

struct WiFiMac : PrivacyMac {
    // Sets all three listings at once, so a test that expects fewer runs shows that the engine
    // stopped by itself and not for want of an answer.
    void answer(std::string portList, std::string preferred, std::string current) {
        tools->answers[networksetup + " -listallhardwareports"] = {0, std::move(portList)};
        tools->answers[networksetup + " -listpreferredwirelessnetworks"] = {0, std::move(preferred)};
        tools->answers[networksetup + " -getairportnetwork"] = {0, std::move(current)};
    }
};

// Builds the same path and rule that a scan gives a saved network, so clean() can be tested
// without scanning first.
ScanItem network(const std::string& name) { return keyItem("wifi:" + name, "privacy.wifi"); }

// std::get throws when an operation is of another kind, so this also proves that the request holds
// nothing but networks to forget. Request order is kept.
std::vector<std::string> forgotten(const PrivilegedRequest& request) {
    std::vector<std::string> names;
    for (const auto& op : request.operations) names.push_back(std::get<PrivilegedOperation::ForgetWiFiNetwork>(op.value).name);
    return names;
}

TEST(WiFi, TheSavedNetworksOfTheWiFiDevice) {
    WiFiMac mac;
    // One more than the 32 bytes an SSID can have. Such a name is still listed, but locked, with a
    // subtitle that sends the user to System Settings.
    const std::string long33(33, 'n');
    // Each line tests one reading rule: the heading is skipped, spaces and tabs around "Office 5G"
    // are trimmed, a line without a leading tab is dropped, and a colon inside a name is kept.
    mac.answer(ports, "Preferred networks on en0:\n\tHome\n\t  Office 5G \t\nnot indented\n\tHotel: Lobby\n\t" + long33 + "\n\tHome\n",
               "Current Wi-Fi Network: Office 5G\n");
    const auto result = mac.engine().scan(mac.context(), nullptr);
    ASSERT_EQ(result.categories.size(), 1u);
    const ScanCategory& wifi = result.categories[0];
    EXPECT_EQ(wifi.id, "wifi");
    EXPECT_EQ(wifi.title, "Wi-Fi networks");
    EXPECT_EQ(wifi.symbol, "wifi");
    EXPECT_EQ(wifi.explanation,
              "Networks this Mac remembers and joins by itself. Forgetting needs an administrator password. Networks "
              "saved in iCloud Keychain can come back from your other devices.");
    ASSERT_EQ(wifi.groups.size(), 1u);
    EXPECT_EQ(wifi.groups[0].id, "wifi");
    EXPECT_EQ(wifi.groups[0].title, "");

    struct Expected {
        std::string name;
        std::string subtitle;
        std::int64_t flags;
    };
    const Expected expected[] = {
        {"Home", "Saved network", 0},
        {"Office 5G", "You are connected to it now", ItemFlags::locked},
        {"Hotel: Lobby", "Saved network", 0},
        {long33, "Forget it in System Settings \u203a Wi-Fi", ItemFlags::locked},
        {"Home", "Saved network", 0},  // listed twice, shown twice
    };
    const auto items = wifi.items();
    // Must stop the test on a mismatch, because the loop below indexes expected by the position of
    // the item.
    ASSERT_EQ(items.size(), std::size(expected));
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        EXPECT_EQ(item.path, "wifi:" + expected[i].name);
        EXPECT_EQ(item.anchor, item.path);
        EXPECT_EQ(item.title, expected[i].name);
        EXPECT_EQ(item.subtitle, expected[i].subtitle);
        // Compares the whole flag value, so an extra flag beside locked fails too.
        EXPECT_EQ(item.flags.rawValue, expected[i].flags) << item.title;
        EXPECT_EQ(item.bytes, 0);
        EXPECT_EQ(item.ruleID, "privacy.wifi");
        EXPECT_EQ(item.privilege, Privilege::admin);
        EXPECT_FALSE(item.iconPath);
        EXPECT_EQ(item.reason,
                  "A network this Mac joins by itself when it is near. Forget networks you no longer use, such as hotel "
                  "or caf\u00e9 networks.");
    }
    // The order matters: the port listing yields en0, which the two later commands take as their
    // argument.
    EXPECT_EQ(mac.tools->runs(), (std::vector<ToolRun>{{networksetup, {"-listallhardwareports"}},
                                                       {networksetup, {"-listpreferredwirelessnetworks", "en0"}},
                                                       {networksetup, {"-getairportnetwork", "en0"}}}));
}

TEST(WiFi, NoCategoryWithoutADeviceOrASavedNetwork) {
    struct Case {
        std::string ports;
        std::string preferred;
        // 1 when the port listing names no Wi-Fi device, since there is nothing further to ask
        // about; 3 when it does, even if no saved network turns up.
        std::size_t runs;
    };
    const Case cases[] = {
        {"Hardware Port: Ethernet\nDevice: en1\n", "Preferred networks on en1:\n\tHome\n", 1},
        {"", "Preferred networks on en0:\n\tHome\n", 1},
        {ports, "Preferred networks on en0:\n", 3},
        {ports, "\tHome\n", 3},  // the first line is never a name
        {ports, "Preferred networks on en0:\n\t \t\n", 3},
    };
    for (const auto& c : cases) {
        // A new fixture for each case, so that the recorded runs start from none.
        WiFiMac mac;
        // The Mac is connected to Home in each case, which shows that the current network alone
        // does not make a category.
        mac.answer(c.ports, c.preferred, "Current Wi-Fi Network: Home\n");
        EXPECT_TRUE(mac.engine().scan(mac.context(), nullptr).categories.empty()) << c.preferred;
        EXPECT_EQ(mac.tools->runs().size(), c.runs) << c.preferred;
    }
}

TEST(WiFi, ListingsAsTheyAreRead) {
    // Only a tab counts as indentation, so " C" is dropped while "\t\tB " gives "B". Trimming
    // takes spaces and tabs but not a carriage return, hence "D\r".
    EXPECT_EQ(PrivacyEngine::preferredNetworks("Preferred networks on en0:\n\n\tA\n\t\tB \n C\n\tD\r\n"),
              (std::vector<std::string>{"A", "B", "D\r"}));
    // A single line is taken as the heading, even when it is indented like a name.
    EXPECT_TRUE(PrivacyEngine::preferredNetworks("\tA").empty());
    EXPECT_TRUE(PrivacyEngine::preferredNetworks("").empty());
    // The label must start its line and the first match wins. What follows "Network: " is kept up
    // to the line end, so two spaces after the colon leave one in the name.
    const std::pair<std::string, std::optional<std::string>> current[] = {
        {"Current Wi-Fi Network: Home\n", "Home"},
        {"Current Wi-Fi Network:  Home \n", " Home "},  // untrimmed
        {"x\nCurrent Wi-Fi Network: A\nCurrent Wi-Fi Network: B\n", "A"},
        {"You are not associated with an AirPort network.\n", std::nullopt},
        {" Current Wi-Fi Network: Home\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, name] : current) EXPECT_EQ(PrivacyEngine::currentNetwork(text), name) << text;
}

TEST(WiFi, AllNetworksGoInOneRequestBehindOnePrompt) {
    WiFiMac mac;
    mac.administrator = std::make_shared<RecordingAdministrator>();
    // The tool answers for the first and third network only, and refuses the fourth.
    mac.administrator->response = PrivilegedResponse({{0, true, 0, ""}, {2, true, 0, ""}, {3, false, 0, "The network name is not valid."},
                                                      {4, false, 0, ""}});
    // A position here is the index the response refers to: 1 is "Hotel: Lobby", which the response
    // leaves out, and 4 is "Quiet", which fails without a message.
    const std::vector<ScanItem> selected{network("Home"), network("Hotel: Lobby"), network("Office"), network("Bad"),
                                         network("Quiet")};
    std::vector<ScanProgress> reports;
    // Keeps the list of reports whole should progress arrive from more than one thread.
    std::mutex lock;
    const auto report = mac.engine().clean(selected, [&](const ScanProgress& p) {
        std::lock_guard<std::mutex> g(lock);
        reports.push_back(p);
    }, CancellationFlag());

    ASSERT_EQ(mac.administrator->requests.size(), 1u);
    const auto& request = mac.administrator->requests[0];
    EXPECT_EQ(request.uid, ::getuid());
    EXPECT_EQ(request.version, PrivilegedRequest::currentVersion);
    EXPECT_EQ(forgotten(request), (std::vector<std::string>{"Home", "Hotel: Lobby", "Office", "Bad", "Quiet"}));
    EXPECT_EQ(mac.administrator->prompts, std::vector<std::string>{PrivacyEngine::wifiPrompt});
    // Results follow the order of selection. Index 3 keeps the tool's own message, 1 and 4 fall
    // back to the general one, and a forgotten network counts as 0 bytes freed.
    EXPECT_EQ(report, (CleanReport{{{selected[0], ItemOutcome::removed(0)},
                                    {selected[1], ItemOutcome::failed(notForgotten)},
                                    {selected[2], ItemOutcome::removed(0)},
                                    {selected[3], ItemOutcome::failed("The network name is not valid.")},
                                    {selected[4], ItemOutcome::failed(notForgotten)}},
                                   false}));
    // Networks alone: no local work to report and no daemon to restart.
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(mac.tools->runs().empty());
}

TEST(WiFi, NetworksComeAfterTheLocalItems) {
    WiFiMac mac;
    mac.administrator = std::make_shared<RecordingAdministrator>();
    const std::string profile = mac.chromeProfile("Default");
    fileOf(profile + "/History", 100);
    const ScanItem history = keyItem(browserKey("chrome", "history", profile), "privacy.chrome.history");
    // The local item is selected between two networks, yet comes first in the report; the networks
    // keep their order among themselves.
    const auto report = mac.engine().clean({network("Home"), history, network("Office")}, nullptr, CancellationFlag());
    ASSERT_EQ(report.results.size(), 3u);
    EXPECT_EQ(report.results[0].item, history);
    EXPECT_EQ(report.results[1].item.path, "wifi:Home");
    EXPECT_EQ(report.results[2].item.path, "wifi:Office");
    EXPECT_FALSE(report.cancelled);
}

TEST(WiFi, EveryNetworkFailsWhenTheRequestCannotBeMade) {
    struct Case {
        std::optional<PrivilegedError> error;  // none: no administrator channel
        std::string message;
    };
    // The failed case carries a code and no text, and its message shows neither: the user reads
    // one fixed sentence.
    const Case cases[] = {
        {PrivilegedError::cancelled(), "The administrator password was not entered."},
        {PrivilegedError::badResponse(), "The administrator task gave an answer Kiv Tidewell could not read."},
        {PrivilegedError::failed(-60005, ""), "The administrator task did not finish."},
        {std::nullopt, "The administrator tool is not available."},
    };
    for (const auto& c : cases) {
        WiFiMac mac;
        if (c.error) {
            mac.administrator = std::make_shared<RecordingAdministrator>();
            mac.administrator->error = c.error;
        }
        const auto report = mac.engine().clean({network("Home"), network("Office")}, nullptr, CancellationFlag());
        ASSERT_EQ(report.results.size(), 2u) << c.message;
        // One request carries both networks, so its failure is reported for each of them.
        for (const auto& r : report.results) EXPECT_EQ(r.outcome, ItemOutcome::failed(c.message));
        // Holds for the dismissed password prompt as well: that is a failure of the items, not a
        // cancelled cleaning.
        EXPECT_FALSE(report.cancelled);
    }
}

TEST(WiFi, NetworksLeftForACancellationMarkTheReportCancelled) {
    WiFiMac mac;
    mac.administrator = std::make_shared<RecordingAdministrator>();
    const std::string profile = mac.chromeProfile("Default");
    fileOf(profile + "/History", 100);
    const ScanItem history = keyItem(browserKey("chrome", "history", profile), "privacy.chrome.history");
    CancellationFlag cancel;
    // Set while the last local item is in progress: that item is finished, the networks are not asked for.
    const auto report = mac.engine().clean({history, network("Home")}, [&](const ScanProgress&) { cancel.cancel(); }, cancel);
    // The freed size is read back from the report, so the test does not depend on how it is
    // measured. Home is absent from the results and only the cancelled mark tells of it.
    EXPECT_EQ(report, (CleanReport{{{history, ItemOutcome::removed(report.results.at(0).outcome.freedBytes())}}, true}));
    EXPECT_TRUE(report.results[0].outcome.isRemoved());
    EXPECT_TRUE(mac.administrator->requests.empty());

    // With the flag set before the start, the network gets no result at all, not a failed one.
    CancellationFlag already;
    already.cancel();
    EXPECT_EQ(mac.engine().clean({network("Home")}, nullptr, already), (CleanReport{{}, true}));
    EXPECT_TRUE(mac.administrator->requests.empty());
}

}  // namespace
