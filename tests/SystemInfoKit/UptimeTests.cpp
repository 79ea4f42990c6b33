#include <gtest/gtest.h>

#include "PlatformKit/PropertyList.h"
#include "SystemInfoKit/Uptime.h"
#include "TestSupport/TestSupport.h"

using namespace kiv;
using kiv::test::TempDir;
using kiv::test::writeFile;

TEST(Uptime, WholeDaysSinceTheBoot) {
    TempDir root;
    writeFile(root / "proc/stat", "cpu 1 2 3 4\nintr 5\nbtime 1700000000\nprocesses 9\n");
    SystemSources sources{root / "proc", root / "sys"};
    auto boot = Uptime::bootDate(sources);
    ASSERT_TRUE(boot);
    EXPECT_EQ(secondsSince1970(*boot), 1700000000);
    // Part days are cut off, not rounded: 47 hours is one day and 23 hours, so 1, and 23 hours
    // alone gives 0.
    EXPECT_EQ(Uptime::days(*boot + Seconds(47 * 3600), sources), 1);
    EXPECT_EQ(Uptime::days(*boot + Seconds(23 * 3600), sources), 0);
    EXPECT_EQ(Uptime::days(*boot - Seconds(5 * 86400), sources), 0);  // a boot in the future
    EXPECT_EQ(Uptime::days(*boot + Seconds(10 * 86400 + 1), sources), 10);

    // Zero, negative, non-numeric and absent boot times must all give no date. Each pass replaces
    // the whole file, so no earlier btime line is left to be found.
    for (const char* bad : {"btime 0\n", "btime -5\n", "btime x\n", "cpu 1\n"}) {
        writeFile(root / "proc/stat", bad);
        EXPECT_FALSE(Uptime::bootDate(sources)) << bad;
        EXPECT_EQ(Uptime::days(now(), sources), 0);
    }
    EXPECT_TRUE(Uptime::bootDate());  // this machine
}

TEST(MacUpdate, TitleAndIdentifier) {
    EXPECT_EQ((MacUpdate{"X", "2.1"}).title(), "X 2.1");
    // The identifier joins name and version with no space, unlike the title.
    EXPECT_EQ((MacUpdate{"X", "2.1"}).id(), "X2.1");
    // The name already contains the version text ("14.2.1" contains "2.1"), so the title must not
    // add it again.
    EXPECT_EQ((MacUpdate{"macOS 14.2.1", "2.1"}).title(), "macOS 14.2.1");
    EXPECT_EQ((MacUpdate{"X", ""}).title(), "X");
    EXPECT_EQ((MacUpdate{"X", std::nullopt}).title(), "X");
    EXPECT_EQ((MacUpdate{"X", std::nullopt}).id(), "X");
}

TEST(DiskHealth, StatusRawValues) {
    for (auto s : {DiskHealth::Status::verified, DiskHealth::Status::failing, DiskHealth::Status::unknown})
        EXPECT_EQ(DiskHealth::statusFromRawValue(DiskHealth::rawValue(s)), s);
    // Raw values are matched exactly, while the parser below accepts diskutil's word in either
    // case.
    EXPECT_FALSE(DiskHealth::statusFromRawValue("Verified"));
}

TEST(DiskHealth, DiskToolPropertyList) {
    using platform::PropertyList;
    auto answer = [](PropertyList::Dictionary d) { return PropertyList(std::move(d)).toXML(); };
    struct Case {
        std::string text;
        DiskHealth::Status expected;
    } cases[] = {
        {answer({{"SMARTStatus", "Verified"}, {"DeviceNode", "/dev/disk0"}}), DiskHealth::Status::verified},
        {answer({{"SMARTStatus", "VERIFIED"}}), DiskHealth::Status::verified},
        {answer({{"SMARTStatus", "Failing"}}), DiskHealth::Status::failing},
        {answer({{"SMARTStatus", "Not Supported"}}), DiskHealth::Status::unknown},
        {answer({{"SMARTStatus", 1}}), DiskHealth::Status::unknown},
        {answer({}), DiskHealth::Status::unknown},
        {PropertyList(PropertyList::Array{"Verified"}).toXML(), DiskHealth::Status::unknown},
        {"Could not find disk: /", DiskHealth::Status::unknown},
    };
    for (const auto& c : cases) EXPECT_EQ(DiskHealth::parse(c.text), c.expected) << c.text;

    // A tool that fails but still prints its property list is read all the same.
    auto status = DiskHealth::startupDisk([&](const std::string& tool, const std::vector<std::string>& args) {
        EXPECT_EQ(tool, "/usr/sbin/diskutil");
        EXPECT_EQ(args, (std::vector<std::string>{"info", "-plist", "/"}));
        // Exit status 1 with a readable list must still give failing, so the status alone may not
        // decide the result.
        return Shell::Output(1, answer({{"SMARTStatus", "Failing"}}));
    });
    EXPECT_EQ(status, DiskHealth::Status::failing);
    EXPECT_EQ(DiskHealth::startupDisk(Shell::system), DiskHealth::Status::unknown);  // no such tool here
}

TEST(MacUpdates, RecommendedUpdatesInFileOrder) {
    using platform::PropertyList;
    TempDir dir;
    std::string file = dir / "com.apple.SoftwareUpdate.plist";
    using D = PropertyList::Dictionary;
    // Of these four entries the second has no name and is dropped. Safari's version is a number,
    // not text, so that entry stays but loses its version.
    platform::writePropertyListAtomically(
        file, PropertyList(D{{"LastSuccessfulDate", now()},
                             {"RecommendedUpdates", PropertyList::Array{D{{"Display Name", "macOS Sonoma 14.2"}, {"Display Version", "14.2"}},
                                                                        D{{"Display Version", "9"}},
                                                                        D{{"Display Name", "Safari"}, {"Display Version", 17}},
                                                                        D{{"Display Name", "XProtect"}, {"Display Version", "2180"}}}}}));
    auto updates = MacUpdates::recommended(file);
    // This has to stop the test on a wrong size, because the lines below index the list.
    ASSERT_EQ(updates.size(), 3u);
    EXPECT_EQ(updates[0].title(), "macOS Sonoma 14.2");
    EXPECT_EQ(updates[1], (MacUpdate{"Safari", std::nullopt}));
    EXPECT_EQ(updates[2].title(), "XProtect 2180");

    // Neither an empty dictionary nor a bare string inside the array may become an update.
    platform::writePropertyListAtomically(file, PropertyList(D{{"RecommendedUpdates", PropertyList::Array{D{}, "x"}}}));
    EXPECT_TRUE(MacUpdates::recommended(file).empty());
    // Here the top of the file is an array, so there is no dictionary to look in.
    platform::writePropertyListAtomically(file, PropertyList(PropertyList::Array{}));
    EXPECT_TRUE(MacUpdates::recommended(file).empty());
    EXPECT_TRUE(MacUpdates::recommended(dir / "missing.plist").empty());
    // This system keeps no such file.
    EXPECT_TRUE(MacUpdates::recommended(MacUpdates::preferencesFile).empty());
}
