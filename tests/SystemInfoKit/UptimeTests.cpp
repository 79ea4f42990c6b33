#include <gtest/gtest.h>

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
    EXPECT_EQ(Uptime::days(*boot + Seconds(47 * 3600), sources), 1);
    EXPECT_EQ(Uptime::days(*boot + Seconds(23 * 3600), sources), 0);
    EXPECT_EQ(Uptime::days(*boot - Seconds(5 * 86400), sources), 0);  // a boot in the future
    EXPECT_EQ(Uptime::days(*boot + Seconds(10 * 86400 + 1), sources), 10);

    for (const char* bad : {"btime 0\n", "btime -5\n", "btime x\n", "cpu 1\n"}) {
        writeFile(root / "proc/stat", bad);
        EXPECT_FALSE(Uptime::bootDate(sources)) << bad;
        EXPECT_EQ(Uptime::days(now(), sources), 0);
    }
    EXPECT_TRUE(Uptime::bootDate());  // this machine
}

TEST(MacUpdate, TitleAndIdentifier) {
    EXPECT_EQ((MacUpdate{"X", "2.1"}).title(), "X 2.1");
    EXPECT_EQ((MacUpdate{"X", "2.1"}).id(), "X2.1");
    EXPECT_EQ((MacUpdate{"macOS 14.2.1", "2.1"}).title(), "macOS 14.2.1");
    EXPECT_EQ((MacUpdate{"X", ""}).title(), "X");
    EXPECT_EQ((MacUpdate{"X", std::nullopt}).title(), "X");
    EXPECT_EQ((MacUpdate{"X", std::nullopt}).id(), "X");
}

TEST(DiskHealth, StatusRawValues) {
    for (auto s : {DiskHealth::Status::verified, DiskHealth::Status::failing, DiskHealth::Status::unknown})
        EXPECT_EQ(DiskHealth::statusFromRawValue(DiskHealth::rawValue(s)), s);
    EXPECT_FALSE(DiskHealth::statusFromRawValue("Verified"));
}
