#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "SystemInfoKit/ProcessorLoad.h"
#include "TestSupport/TestSupport.h"

using namespace kiv;
using kiv::test::TempDir;
using kiv::test::writeFile;

namespace {

void ticks(const TempDir& root, std::uint64_t user, std::uint64_t nice, std::uint64_t system, std::uint64_t idle,
           std::uint64_t iowait = 0, std::uint64_t irq = 0, std::uint64_t softirq = 0) {
    writeFile(root / "proc/stat", "cpu  " + std::to_string(user) + " " + std::to_string(nice) + " " + std::to_string(system) +
                                      " " + std::to_string(idle) + " " + std::to_string(iowait) + " " + std::to_string(irq) +
                                      " " + std::to_string(softirq) + " 0 0 0\ncpu0 1 2 3 4 5 6 7 0 0 0\nbtime 1700000000\n");
}

void cpuTime(const TempDir& root, int pid, std::uint64_t ns, const std::string& exe = "") {
    std::string folder = root / ("proc/" + std::to_string(pid));
    writeFile(folder + "/schedstat", std::to_string(ns) + " 0 1\n");
    if (!exe.empty() && !test::exists(folder + "/exe")) {
        ASSERT_EQ(::symlink(exe.c_str(), (folder + "/exe").c_str()), 0);
    }
}

}  // namespace

TEST(ProcessorSampler, SharesBetweenSamples) {
    TempDir root;
    ProcessorSampler sampler({root / "proc", root / "sys"});
    EXPECT_FALSE(sampler.sample());  // no counters yet
    ticks(root, 100, 0, 100, 100);
    EXPECT_FALSE(sampler.sample());  // the first reading only
    EXPECT_FALSE(sampler.sample());  // no tick passed

    ticks(root, 160, 20, 110, 110, 5, 3, 2);
    auto load = sampler.sample();
    ASSERT_TRUE(load);
    EXPECT_DOUBLE_EQ(load->user, 80.0 / 110);    // nice counts as user
    EXPECT_DOUBLE_EQ(load->system, 15.0 / 110);  // with irq and softirq
    EXPECT_LE(load->busy(), 1.0);

    // Counters past 2^32 are cut to 32 bits and still give the growth.
    ticks(root, 4294967290ull, 20, 110, 115);
    sampler.sample();
    ticks(root, 4294967296ull + 4, 20, 110, 115);
    load = sampler.sample();
    ASSERT_TRUE(load);
    EXPECT_DOUBLE_EQ(load->user, 1.0);
    EXPECT_DOUBLE_EQ(load->busy(), 1.0);
}

TEST(ProcessCPUSampler, TopProcessesBetweenCalls) {
    TempDir root;
    std::uint64_t now = 1000000000;
    ProcessCPUSampler sampler({root / "proc", root / "sys"}, [&] { return now; });
    cpuTime(root, 10, 0, "/Applications/A.app/Contents/Frameworks/B.app/Contents/MacOS/B");
    cpuTime(root, 11, 0, "/Applications/A.app/Contents/MacOS/A");
    cpuTime(root, 12, 0, "/usr/bin/tiny");
    cpuTime(root, 13, 0, "/usr/bin/edge");
    cpuTime(root, 14, 0);  // its executable cannot be read
    EXPECT_TRUE(sampler.top(10).empty());  // the first call only stores

    now += 1000000000;
    cpuTime(root, 10, 900000000);
    cpuTime(root, 11, 300000000);
    cpuTime(root, 12, 5000000);    // 0.005: left out
    cpuTime(root, 13, 10000000);   // exactly 0.01: listed
    cpuTime(root, 14, 200000000);
    cpuTime(root, 15, 990000000, "/usr/bin/new");  // new since the last call: left out
    auto top = sampler.top(10);
    ASSERT_EQ(top.size(), 4u);
    EXPECT_EQ(top[0], (ProcessCPU{10, "A", 0.9}));
    EXPECT_EQ(top[1], (ProcessCPU{11, "A", 0.3}));
    EXPECT_EQ(top[2], (ProcessCPU{14, "Process 14", 0.2}));
    EXPECT_EQ(top[3].name, "edge");
    EXPECT_DOUBLE_EQ(top[3].share, 0.01);

    now += 1000000000;
    cpuTime(root, 10, 1900000000);
    EXPECT_TRUE(sampler.top(0).empty());
    now += 500000000;
    cpuTime(root, 10, 2400000000);
    top = sampler.top(1);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_DOUBLE_EQ(top[0].share, 1.0);  // measured against the call with 0, which still stored

    // The clock did not move: nothing to divide by.
    EXPECT_TRUE(sampler.top(5).empty());
}

TEST(ProcessCPUSampler, StatTicksWhenSchedstatIsMissing) {
    TempDir root;
    writeFile(root / "proc/20/stat", "20 (a (weird) name) S 1 20 20 0 -1 4194560 100 0 0 0 250 150 0 0 20 0 1 0 100 0 0\n");
    long hz = ::sysconf(_SC_CLK_TCK);
    EXPECT_EQ(processorTime({root / "proc", root / "sys"}, 20), 400u * (1000000000u / hz));
}

TEST(ProcessCPUSampler, ABusyChildIsSeenAndTheListIsBusiestFirst) {
    pid_t child = ::fork();
    if (child == 0) {
        volatile unsigned long spin = 0;
        for (;;) spin = spin + 1;
    }
    // A loaded machine may give the child little time in one span, and other busy processes may
    // outrank it: the best of a few spans counts, and the list must be ordered busiest first.
    ProcessCPUSampler sampler;
    sampler.top(5);
    double best = 0;
    for (int attempt = 0; attempt < 10 && best < 0.8; ++attempt) {
        ::usleep(300000);
        auto top = sampler.top(200);
        EXPECT_TRUE(std::is_sorted(top.begin(), top.end(),
                                   [](const ProcessCPU& a, const ProcessCPU& b) { return a.share > b.share; }));
        auto found = std::find_if(top.begin(), top.end(), [&](const ProcessCPU& p) { return p.pid == child; });
        if (found == top.end()) continue;
        best = std::max(best, found->share);
        EXPECT_LT(found->share, 1.2);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_GT(best, 0.05);  // a spinning child gets at least a sliver even on a crowded machine
}
