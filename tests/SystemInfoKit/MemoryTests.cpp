/*
 * Checks memory totals, pressure levels and the grouping of processes into apps. Most tests write
 * small proc and sys trees into a temporary folder and point a SystemSources at them; thresholds
 * and executable names are checked from tables. The last test reads the real /proc and starts
 * child processes of its own, which it must kill and reap before it judges the outcome.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "SystemInfoKit/KernelText.h"
#include "SystemInfoKit/MemoryInfo.h"
#include "TestSupport/TestSupport.h"

using namespace kiv;
using kiv::test::TempDir;
using kiv::test::writeFile;

namespace {

// Values are given in kB, as the kernel prints them, so the expectations multiply by 1024.
std::string meminfo(std::initializer_list<std::pair<const char*, std::int64_t>> kb) {
    std::string out;
    for (auto& [k, v] : kb) out += std::string(k) + ":" + std::string(12, ' ') + std::to_string(v) + " kB\n";
    return out;
}

// A process folder as /proc keeps one: its status text and its exe link.
void addProcess(const TempDir& root, int pid, std::int64_t rssAnonKB, std::int64_t swapKB, const std::string& exe) {
    std::string folder = root / ("proc/" + std::to_string(pid));
    writeFile(folder + "/status", "Name:\tx\nRssAnon:\t  " + std::to_string(rssAnonKB) + " kB\nVmSwap:\t" +
                                      std::to_string(swapKB) + " kB\n");
    // An empty exe leaves the link out, which is how a process with an unreadable executable
    // looks. The link's target need not exist, since only its text is used.
    if (!exe.empty()) {
        ASSERT_EQ(::symlink(exe.c_str(), (folder + "/exe").c_str()), 0);
    }
}

SystemSources sourcesIn(const TempDir& root) { return {root / "proc", root / "sys"}; }

}  // namespace

TEST(MemoryInfo, SnapshotFromTheKernelsFigures) {
    TempDir root;
    writeFile(root / "proc/meminfo", meminfo({{"MemTotal", 16000000}, {"MemFree", 1},   {"Buffers", 100},
                                              {"Cached", 5000},      {"SwapCached", 7}, {"AnonPages", 4000000},
                                              {"Shmem", 600},        {"SReclaimable", 50}, {"SUnreclaim", 20},
                                              {"KernelStack", 30},   {"PageTables", 40}, {"Unevictable", 10},
                                              {"SwapTotal", 2000},   {"SwapFree", 500}, {"Zswap", 300}}));
    writeFile(root / "sys/block/zram0/mm_stat", "4096 1024 2048 0 2048 0 0 0 0\n");
    writeFile(root / "proc/pressure/memory", "some avg10=10.00 avg60=0 avg300=0 total=1\nfull avg10=0.5 avg60=0\n");
    auto s = MemoryInfo::snapshot(sourcesIn(root));
    EXPECT_EQ(s.total, 16000000LL * 1024);
    EXPECT_EQ(s.appMemory, 4000000LL * 1024);
    // Unevictable, SUnreclaim, KernelStack and PageTables together make 100 kB, or 102400 bytes.
    EXPECT_EQ(s.wired, (10 + 20 + 30 + 40) * 1024);
    // Zswap is in kB, but the zram figure of 2048 is already in bytes and must not be scaled
    // again. The sum is 309248.
    EXPECT_EQ(s.compressed, 300 * 1024 + 2048);
    // Shmem is part of Cached but is not file data that can simply be dropped, so it is taken off:
    // 100 + 5000 - 600 + 50 gives 4550 kB. Counting SwapCached or MemFree by mistake would show as
    // 7 or 1 kB too much.
    EXPECT_EQ(s.cachedFiles, (100 + 5000 - 600 + 50) * 1024);
    EXPECT_EQ(s.swapTotal, 2000 * 1024);
    EXPECT_EQ(s.swapUsed, 1500 * 1024);
    // The some average of 10.00 just reaches warning, and the full average of 0.5 stays below the
    // critical mark of 5.
    EXPECT_EQ(s.pressure, MemoryPressure::warning);
    EXPECT_EQ(s.used(), s.appMemory + s.wired + s.compressed);
    // Cached files are not part of used memory, so they count as available.
    EXPECT_EQ(s.available(), s.total - s.used());
}

TEST(MemoryInfo, MissingAndOutOfRangeFiguresCountAsZero) {
    TempDir root;
    // Only the total: as when the statistics cannot be read, every other figure is 0.
    writeFile(root / "proc/meminfo", meminfo({{"MemTotal", 1000}}));
    auto s = MemoryInfo::snapshot(sourcesIn(root));
    EXPECT_EQ(s.total, 1024000);
    EXPECT_EQ(s.appMemory + s.wired + s.compressed + s.cachedFiles + s.swapUsed + s.swapTotal, 0);
    EXPECT_EQ(s.used(), 0);
    EXPECT_EQ(s.available(), s.total);
    EXPECT_EQ(s.pressure, MemoryPressure::normal);

    // Shared memory above the caches, and a figure that does not fit 64 bits once in bytes.
    writeFile(root / "proc/meminfo", meminfo({{"MemTotal", 1000}, {"Cached", 10}, {"Shmem", 20},
                                              {"AnonPages", 9223372036854775807LL}}));
    s = MemoryInfo::snapshot(sourcesIn(root));
    // Cached less Shmem would be -10 kB and is held at 0.
    EXPECT_EQ(s.cachedFiles, 0);
    // The largest 64-bit number cannot be multiplied by 1024, so the figure is dropped to 0
    // instead of wrapping round.
    EXPECT_EQ(s.appMemory, 0);

    // No meminfo at all: the total still comes from the system.
    TempDir empty;
    EXPECT_GT(MemoryInfo::snapshot(sourcesIn(empty)).total, 0);
}

TEST(MemoryInfo, DerivedValuesAndPressure) {
    MemorySnapshot none{};
    // A total of 0 gives a fraction of 0, with no division by zero.
    EXPECT_EQ(none.usedFraction(), 0);
    EXPECT_EQ(none.available(), 0);
    // Used is 80 + 30, or 110 of 100. Available memory stops at 0, but the fraction is not capped
    // and gives 1.1.
    MemorySnapshot over{100, 80, 30, 0, 0, 0, 0, MemoryPressure::normal};
    EXPECT_EQ(over.available(), 0);
    EXPECT_DOUBLE_EQ(over.usedFraction(), 1.1);

    // Both marks are inclusive: some at 10 gives warning and full at 5 gives critical, while 9.99
    // and 4.99 stay normal. Critical wins when both are reached, and text without the figures
    // counts as normal.
    struct Case {
        const char* text;
        MemoryPressure expected;
    } cases[] = {
        {"some avg10=9.99 avg60=0\nfull avg10=4.99 avg60=0\n", MemoryPressure::normal},
        {"some avg10=10.00 avg60=0\nfull avg10=0.00 avg60=0\n", MemoryPressure::warning},
        {"some avg10=0.00 avg60=0\nfull avg10=5.00 avg60=0\n", MemoryPressure::critical},
        {"some avg10=90 avg60=0\nfull avg10=50 avg60=0\n", MemoryPressure::critical},
        {"garbage", MemoryPressure::normal},
        {"", MemoryPressure::normal},
    };
    for (const auto& c : cases) EXPECT_EQ(MemoryInfo::pressureFromStallText(c.text), c.expected) << c.text;

    // The accepted values 1, 2 and 4 are not a continuous run, so 3 has to be refused as well.
    for (int raw : {0, 3, 5, -1}) EXPECT_FALSE(memoryPressureFromRawValue(raw)) << raw;
    EXPECT_STREQ(title(*memoryPressureFromRawValue(2)), "Elevated");
    EXPECT_STREQ(title(*memoryPressureFromRawValue(4)), "High");
    EXPECT_STREQ(title(*memoryPressureFromRawValue(1)), "Normal");
}

TEST(MemoryInfo, ExecutablesAreNamedByTheirOutermostApp) {
    // The first .app folder in the path gives the name, so B nested in A counts as A. Without one,
    // the last path part is the name and the full path is the key, which keeps the two python3.11
    // programs apart.
    struct Case {
        const char* path;
        ExecutableName expected;
    } cases[] = {
        {"/Applications/A.app/Contents/Frameworks/B.app/Contents/MacOS/B", {"A", "/Applications/A.app", "/Applications/A.app"}},
        {"/Applications/My App.app/Contents/MacOS/My App", {"My App", "/Applications/My App.app", "/Applications/My App.app"}},
        {"/opt/Tool.app", {"Tool", "/opt/Tool.app", "/opt/Tool.app"}},
        {"/usr/bin/python3.11", {"python3.11", std::nullopt, "/usr/bin/python3.11"}},
        {"/usr/local/bin/python3.11", {"python3.11", std::nullopt, "/usr/local/bin/python3.11"}},
    };
    for (const auto& c : cases) EXPECT_EQ(nameForExecutable(c.path), c.expected) << c.path;
}

TEST(ProcessMemory, GroupsProcessesByAppAndSkipsWhatCannotBeRead) {
    TempDir root;
    addProcess(root, 10, 100, 0, "/Applications/A.app/Contents/MacOS/A");
    addProcess(root, 11, 50, 25, "/Applications/A.app/Contents/Frameworks/B.app/Contents/MacOS/B");
    addProcess(root, 12, 70, 0, "/usr/bin/tool");
    addProcess(root, 13, 60, 0, "/opt/other/tool (deleted)");
    addProcess(root, 14, 0, 0, "/usr/bin/idle");           // no footprint
    addProcess(root, 15, 500, 0, "");                      // no readable executable
    test::writeFile(root / "proc/16/status", "Name:\tkthread\n");  // a kernel thread: no figures
    test::makeDirs(root / "proc/self");

    auto top = ProcessMemory::topApps(10, sourcesIn(root));
    ASSERT_EQ(top.size(), 3u);
    // Processes 10 and 11 share the outer bundle. Swap counts as use, so 100 + 50 + 25 gives 175
    // kB for two processes.
    EXPECT_EQ(top[0], (AppMemoryUse{"A", "/Applications/A.app", "/Applications/A.app/Contents/MacOS/A", 175 * 1024, 2}));
    EXPECT_EQ(top[1], (AppMemoryUse{"tool", std::nullopt, "/usr/bin/tool", 70 * 1024, 1}));
    // Equal names with different paths stay separate entries. The " (deleted)" that the kernel
    // appends for a removed executable is cut off.
    EXPECT_EQ(top[2], (AppMemoryUse{"tool", std::nullopt, "/opt/other/tool", 60 * 1024, 1}));
    EXPECT_EQ(top[2].id(), "/opt/other/tool");

    EXPECT_TRUE(ProcessMemory::topApps(0, sourcesIn(root)).empty());
    EXPECT_EQ(ProcessMemory::topApps(1, sourcesIn(root)).size(), 1u);
}

TEST(ProcessMemory, OnThisMachine) {
    auto meminfo = test::readFile("/proc/meminfo");
    auto total = kerneltext::keyedValue(meminfo, "MemTotal");
    ASSERT_TRUE(total);
    auto s = MemoryInfo::snapshot();
    EXPECT_EQ(s.total, *total);
    EXPECT_LE(s.used(), s.total);

    // One program copied into an app bundle and started three times is one app of three processes.
    TempDir dir;
    std::string exe = dir / "Sleeper.app/Contents/MacOS/Sleeper";
    test::makeDirs(dir / "Sleeper.app/Contents/MacOS");
    ASSERT_EQ(test::shell("cp /bin/sleep " + test::quote(exe)).status, 0);
    std::vector<pid_t> children;
    for (int i = 0; i < 3; ++i) {
        pid_t pid = ::fork();
        // The child either becomes the copied program or leaves through _exit, so a failed exec
        // cannot go on to run the remaining tests a second time.
        if (pid == 0) {
            ::execl(exe.c_str(), exe.c_str(), "30", nullptr);
            ::_exit(127);
        }
        children.push_back(pid);
    }
    // Each child holds anonymous memory only once it runs the program; wait for all three.
    std::optional<AppMemoryUse> entry;
    // 200 attempts with pauses of 20 ms sleep for about 4 seconds at most, well within the 30
    // seconds for which the children live.
    for (int attempt = 0; attempt < 200 && !(entry && entry->processCount == 3); ++attempt) {
        // Cleared on each pass, so a count from an earlier attempt cannot pass for the current
        // one.
        entry.reset();
        // The large limit keeps these small processes from being cut off behind bigger apps.
        for (auto& e : ProcessMemory::topApps(100000))
            if (e.bundlePath == dir / "Sleeper.app") entry = e;
        if (!(entry && entry->processCount == 3)) ::usleep(20000);
    }
    // Cleaning up comes before the assertions, because a failed ASSERT returns at once and would
    // leave the children behind.
    for (auto pid : children) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, "Sleeper");
    EXPECT_EQ(entry->processCount, 3);
}
