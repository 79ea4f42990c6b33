// Reading the health facts from fixture trees, a fake volume source and disk tools that are real
// child processes: each source that cannot be read gives its empty value, and the app's own facts
// are stored as given.
#include <gtest/gtest.h>

#include "HealthEngine/HealthInputs.h"
#include "PlatformKit/PropertyList.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

using platform::PropertyList;
using test::TempDir;
using test::writeFile;

const Date clockNow = dateFromSeconds(1741215600);

struct Fixture {
    TempDir root;
    std::shared_ptr<platform::FakeVolumeSource> volumes = std::make_shared<platform::FakeVolumeSource>();

    // The disk tool is a script of the fixture, run as a real child with a short time-out.
    HealthSources sources(const std::string& diskTool, double timeout = Shell::standardTimeout) {
        std::string script = writeFile(root / "diskutil", "#!/bin/sh\n" + diskTool, 0755);
        HealthSources s{{root / "proc", root / "sys"}, root / "system", nullptr, volumes, [] { return clockNow; }};
        s.tool = [script, timeout](const std::string& tool, const std::vector<std::string>& args) {
            EXPECT_EQ(tool, "/usr/sbin/diskutil");
            return Shell::run(script, args, timeout, true);
        };
        return s;
    }
};

std::string smartStatus(const char* status) {
    return PropertyList(PropertyList::Dictionary{{"SMARTStatus", status}, {"DeviceNode", "/dev/disk3s1"}}).toXML();
}

TEST(HealthInputs, ReadsTheSystemFactsAndStoresTheGivenOnes) {
    Fixture f;
    writeFile(f.root / "proc/meminfo", "MemTotal: 16000000 kB\nAnonPages: 4000000 kB\n");
    writeFile(f.root / "proc/pressure/memory", "some avg10=12.00 avg60=0 avg300=0 total=1\nfull avg10=0 avg60=0\n");
    writeFile(f.root / "proc/stat", "cpu 1 2 3\nbtime " + std::to_string(1741215600 - 3 * 86400 - 5) + "\n");
    for (auto [file, value] : {std::pair{"type", "Battery"}, {"energy_now", "28800000"}, {"energy_full", "45000000"},
                               {"energy_full_design", "50000000"}, {"cycle_count", "88"}})
        writeFile(f.root / ("sys/class/power_supply/BAT0/" + std::string(file)), std::string(value) + "\n");
    using D = PropertyList::Dictionary;
    test::makeDirs(f.root / "system/Library/Preferences");
    platform::writePropertyListAtomically(
        f.root / "system/Library/Preferences/com.apple.SoftwareUpdate.plist",
        PropertyList(D{{"RecommendedUpdates",
                        PropertyList::Array{D{{"Display Name", "macOS Sonoma 14.6"}, {"Display Version", "14.6"}},
                                            D{{"Display Version", "2.0"}, {"Product Key", "nameless"}},
                                            D{{"Display Name", "Safari"}}}}}));
    f.volumes->setStats("/", {4096, 1000, 300, 250, false});

    const std::string tool = "printf '%s' '" + smartStatus("Verified") + "'\n";
    const HealthInputs in = HealthInputs::read(true, 2, clockNow - Seconds(60), clockNow - Seconds(120),
                                               std::int64_t{7000}, f.sources(tool));
    EXPECT_EQ(in.disk, VolumeSpace(4096000, 1024000, 1024000));
    ASSERT_TRUE(in.memory);
    EXPECT_EQ(in.memory->total, 16384000000);
    EXPECT_EQ(in.memory->appMemory, 4096000000);
    EXPECT_EQ(in.memory->pressure, MemoryPressure::warning);
    ASSERT_TRUE(in.battery);
    EXPECT_EQ(in.battery->percent, 64);
    EXPECT_EQ(in.battery->health, 0.9);
    EXPECT_EQ(in.battery->cycleCount, 88);
    EXPECT_EQ(in.diskHealth, DiskHealth::Status::verified);
    EXPECT_EQ(in.uptimeDays, 3);
    // The entry without a name is skipped; the one without a version has none.
    EXPECT_EQ(in.macUpdates, (std::vector<MacUpdate>{{"macOS Sonoma 14.6", "14.6"}, {"Safari", std::nullopt}}));
    EXPECT_TRUE(in.hasFullDiskAccess);
    EXPECT_EQ(in.threatsFound, 2);
    EXPECT_EQ(in.lastThreatScan, clockNow - Seconds(60));
    EXPECT_EQ(in.lastSmartScan, clockNow - Seconds(120));
    EXPECT_EQ(in.junkBytes, 7000);
}

TEST(HealthInputs, UnreadableSourcesGiveEmptyValues) {
    Fixture f;
    // Less than a day since the start; no battery, no update file, no volume figures.
    writeFile(f.root / "proc/stat", "btime " + std::to_string(1741215600 - 86399) + "\n");
    writeFile(f.root / "sys/class/power_supply/AC/type", "Mains\n");
    const struct {
        const char* what;
        std::string script;
        double timeout;
    } tools[] = {
        {"fails", "echo 'Could not find disk: /' >&2\nexit 1\n", Shell::standardTimeout},
        {"times out", "exec sleep 30\n", 0.2},
        {"prints no SMARTStatus", "printf '%s' '" + PropertyList(PropertyList::Dictionary{{"DeviceNode", "/dev/x"}}).toXML() + "'\n",
         Shell::standardTimeout},
        {"prints no property list", "echo Verified\n", Shell::standardTimeout},
    };
    for (const auto& t : tools) {
        const HealthInputs in = HealthInputs::read(false, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                   f.sources(t.script, t.timeout));
        HealthInputs expected;
        expected.memory = in.memory;  // always present; its figures come from the running system here
        EXPECT_EQ(in, expected) << t.what;
        EXPECT_TRUE(in.memory) << t.what;
    }
    // Without any /proc/stat the uptime is 0 as well.
    ::unlink((f.root / "proc/stat").c_str());
    EXPECT_EQ(HealthInputs::read(false, {}, {}, {}, {}, f.sources("exit 0\n")).uptimeDays, 0);
}

TEST(HealthInputs, ThisMachineHasNoDiskToolAndNoSoftwareUpdates) {
    const HealthInputs in = HealthInputs::read(false, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_TRUE(in.memory);
    EXPECT_GT(in.memory->total, 0);
    EXPECT_TRUE(in.disk);
    EXPECT_EQ(in.diskHealth, DiskHealth::Status::unknown);
    EXPECT_TRUE(in.macUpdates.empty());
    EXPECT_FALSE(in.threatsFound);
}

}  // namespace
}  // namespace kiv
