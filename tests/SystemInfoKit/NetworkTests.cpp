/*
 * Checks network rates, the choice of the primary interface and the reading of speed test output.
 * Fixture writes fake counters, routes and interface folders and supplies a clock that moves only
 * when a test changes seconds, so rates come out exact without waiting. The sampler measures
 * against the reading it stored earlier, so the order of clock changes, rewrites and sample calls
 * matters. The speed test is checked from literal JSON and through a replaceable tool runner.
 */
#include <gtest/gtest.h>

#include "SystemInfoKit/NetworkInfo.h"
#include "TestSupport/TestSupport.h"

using namespace kiv;
using kiv::test::TempDir;
using kiv::test::writeFile;

namespace {

// root must stay declared before sources, because members are initialised in that order and
// sources is built from root's path.
struct Fixture {
    TempDir root;
    double seconds = 1000;
    SystemSources sources{root / "proc", root / "sys"};

    Fixture() {
        writeFile(root / "sys/class/net/lo/flags", "0x9\n");
        writeFile(root / "sys/class/net/eth0/flags", "0x1003\n");
        writeFile(root / "sys/class/net/eth0/type", "1\n");
        writeFile(root / "sys/class/net/wlan0/flags", "0x1003\n");
        writeFile(root / "sys/class/net/wlan0/type", "1\n");
        // eth0 and wlan0 have the same flags and type, so this folder is what marks wlan0 as
        // wireless, apart from its name.
        test::makeDirs(root / "sys/class/net/wlan0/wireless");
        writeFile(root / "sys/class/net/tun0/flags", "0x1091\n");
        writeFile(root / "sys/class/net/tun0/type", "65534\n");
        counters(0, 0, 0);
        route("wlan0", 600);
    }
    // Received bytes are the first figure after the name and sent bytes the ninth. wlan0 stays at
    // 1000 and 2000, so it adds nothing to any difference.
    void counters(std::uint64_t loopback, std::uint64_t down, std::uint64_t up) {
        writeFile(root / "proc/net/dev",
                  "Inter-|   Receive                            |  Transmit\n"
                  " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets\n"
                  "    lo: " + std::to_string(loopback) + " 1 0 0 0 0 0 0 " + std::to_string(loopback) + " 1 0 0 0 0 0 0\n"
                  "  eth0: " + std::to_string(down) + " 5 0 0 0 0 0 0 " + std::to_string(up) + " 5 0 0 0 0 0 0\n"
                  " wlan0: 1000 5 0 0 0 0 0 0 2000 5 0 0 0 0 0 0\n");
    }
    // eth0 keeps a default route of metric 700, so the metric passed in decides which interface is
    // primary. The last row has the lowest metric, 100, but a nonzero destination, so it must not
    // be taken for a default route.
    void route(const std::string& defaultVia, int metric) {
        writeFile(root / "proc/net/route",
                  "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
                  "eth0\t00000000\t0102A8C0\t0003\t0\t0\t700\t00000000\t0\t0\t0\n"
                  + (defaultVia.empty() ? "" : defaultVia + "\t00000000\t0102A8C0\t0003\t0\t0\t" + std::to_string(metric) + "\t00000000\t0\t0\t0\n") +
                  "eth0\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n");
    }
    // The clock reads seconds through this object, so the fixture must outlive the sampler and
    // stay where it is.
    NetworkSampler sampler() {
        return NetworkSampler(sources, [this] { return dateFromSeconds(seconds); });
    }
};

}  // namespace

TEST(NetworkSampler, RatesBetweenSamples) {
    Fixture f;
    auto sampler = f.sampler();
    EXPECT_FALSE(sampler.sample());  // the first call only stores

    f.seconds += 0.1;
    f.counters(0, 500, 500);
    EXPECT_FALSE(sampler.sample());  // too soon, but it becomes the base

    f.seconds += 2;
    f.counters(999999, 2500, 1500);  // loopback traffic changes nothing
    auto rates = sampler.sample();
    ASSERT_TRUE(rates);
    // Measured from the early reading: 2500 - 500 over 2 seconds is 1000 down, and 1500 - 500 is
    // 500 up. The traffic is eth0's although wlan0 is named, so the rates cover more than the
    // primary interface.
    EXPECT_DOUBLE_EQ(rates->downBytesPerSecond, 1000);
    EXPECT_DOUBLE_EQ(rates->upBytesPerSecond, 500);
    EXPECT_EQ(rates->interface, "wlan0");
    EXPECT_EQ(rates->interfaceKind, "Wi-Fi");

    f.seconds += 1;
    f.counters(0, 100, 2500);  // received went down: an interface was reset
    rates = sampler.sample();
    ASSERT_TRUE(rates);
    // A falling counter gives 0 for its own direction only; the sent bytes still grow by 1000 in
    // one second.
    EXPECT_EQ(rates->downBytesPerSecond, 0);
    EXPECT_DOUBLE_EQ(rates->upBytesPerSecond, 1000);

    // Unreadable counters: none, and the stored reading stays.
    ::unlink((f.root / "proc/net/dev").c_str());
    f.seconds += 1;
    EXPECT_FALSE(sampler.sample());
    f.counters(0, 1100, 2500);
    f.seconds += 1;
    rates = sampler.sample();
    ASSERT_TRUE(rates);
    // The failed call left the base alone, so 1100 - 100 is spread over the 2 seconds since the
    // last good reading.
    EXPECT_DOUBLE_EQ(rates->downBytesPerSecond, 500);
}

TEST(NetworkSampler, PrimaryInterfaceAndItsKind) {
    Fixture f;
    EXPECT_EQ(NetworkCounters::primaryInterface(f.sources), "wlan0");
    f.route("wlan0", 800);  // the lowest metric wins
    EXPECT_EQ(NetworkCounters::primaryInterface(f.sources), "eth0");
    EXPECT_EQ(NetworkCounters::interfaceKind(f.sources, "eth0"), "Ethernet");
    EXPECT_EQ(NetworkCounters::interfaceKind(f.sources, "wlan0"), "Wi-Fi");
    // An interface that is neither Ethernet nor Wi-Fi is shown by its own name, and so is one that
    // does not exist.
    EXPECT_EQ(NetworkCounters::interfaceKind(f.sources, "tun0"), "tun0");
    EXPECT_EQ(NetworkCounters::interfaceKind(f.sources, "gone0"), "gone0");

    // Offline: no default route, rates still given.
    test::writeFile(f.root / "proc/net/route", "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n");
    auto sampler = f.sampler();
    sampler.sample();
    f.seconds += 1;
    auto rates = sampler.sample();
    ASSERT_TRUE(rates);
    // Rates need only the counters, so a missing route empties the interface fields and nothing
    // else.
    EXPECT_FALSE(rates->interface);
    EXPECT_FALSE(rates->interfaceKind);
}

TEST(SpeedTest, ToolOutput) {
    // Both throughputs are required and must be numbers; the text "1" is not converted.
    // Responsiveness is optional, so a missing or mistyped one is dropped and the rest is kept.
    struct Case {
        const char* text;
        std::optional<SpeedTestResult> expected;
    } cases[] = {
        {R"({"dl_throughput": 90000000, "ul_throughput": 12000000.5, "responsiveness": 812.3})", SpeedTestResult{9e7, 12000000.5, 812.3}},
        {R"({"dl_throughput": 1, "ul_throughput": 2})", SpeedTestResult{1, 2, std::nullopt}},
        {R"({"dl_throughput": 1, "ul_throughput": 2, "responsiveness": "fast"})", SpeedTestResult{1, 2, std::nullopt}},
        {R"({"dl_throughput": 1})", std::nullopt},
        {R"({"dl_throughput": "1", "ul_throughput": 2})", std::nullopt},
        {R"([1, 2])", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(SpeedTest::parse(c.text), c.expected) << c.text;

    std::vector<std::string> asked;
    auto ran = SpeedTest::run([&](const std::string& tool, const std::vector<std::string>& args) {
        asked = args;
        asked.insert(asked.begin(), tool);
        return Shell::Output(1, R"({"dl_throughput": 1, "ul_throughput": 2})");
    });
    EXPECT_FALSE(ran);  // a failing tool gives none, whatever it printed
    EXPECT_EQ(asked, (std::vector<std::string>{"/usr/bin/networkQuality", "-c"}));
    EXPECT_FALSE(SpeedTest::run(Shell::system));  // no such tool here
}
