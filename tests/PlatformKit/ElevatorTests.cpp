// Running a script as administrator: output capture that never blocks, the fixed environment, and
// pkexec's statuses.
#include <gtest/gtest.h>

#include "PlatformKit/Elevator.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

using platform::ElevatedRun;

TEST(Capture, AChildWritingPastTheLimitIsDrainedNotBlocked) {
    // Each stream gets at least 3,000,000 bytes, far more than the limit of 65,536 or a pipe's
    // usual buffer. If reading stopped at the limit, the child would hang in a write and never
    // reach "exit 3".
    auto run = platform::capture(
        {"/bin/sh", "-c", "head -c 3000000 /dev/zero; head -c 3000000 /dev/zero >&2; printf x >&2; exit 3"}, {},
        65536);
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out.size(), 65536u);
    EXPECT_EQ(run.err.size(), 65536u);
    EXPECT_TRUE(run.outTruncated);
    EXPECT_TRUE(run.errTruncated);

    // Three bytes with a limit of three: output that just fills the limit does not count as
    // truncated.
    auto small = platform::capture({"/bin/sh", "-c", "printf out; printf err >&2"}, {}, 3);
    EXPECT_EQ(small.out, "out");
    EXPECT_EQ(small.err, "err");
    EXPECT_FALSE(small.outTruncated || small.errTruncated);

    EXPECT_FALSE(platform::capture({"/nonexistent/program"}, {}, 10).started);
    // The shell kills itself here. A child ended by a signal has no exit status, and -1 stands for
    // that.
    EXPECT_EQ(platform::capture({"/bin/sh", "-c", "kill -9 $$"}, {}, 10).status, -1);
}

TEST(DirectElevator, RunsTheScriptWithTheFixedEnvironmentOnly) {
    ::setenv("KIV_LEAK_CHECK", "1", 1);
    // The variable is set in this process, so it would turn up in the output of env if the script
    // inherited the environment.
    auto run = platform::DirectElevator().runAsAdministrator("env | LC_ALL=C sort", "prompt");
    ::unsetenv("KIV_LEAK_CHECK");
    EXPECT_EQ(run.outcome, ElevatedRun::Outcome::finished);
    EXPECT_EQ(run.status, 0);
    // sh itself may add PWD.
    EXPECT_EQ(run.output.find("KIV_LEAK_CHECK"), std::string::npos);
    EXPECT_NE(run.output.find("PATH=/usr/sbin:/usr/bin:/sbin:/bin\n"), std::string::npos) << run.output;
    // Run directly, 126 is the script's own status. Only behind pkexec, in the test below, does it
    // mean that the prompt was dismissed.
    EXPECT_EQ(platform::DirectElevator().runAsAdministrator("exit 126", "").outcome, ElevatedRun::Outcome::finished);
}

TEST(PkexecElevator, StatusesOfThePromptMapToOutcomes) {
    test::TempDir dir;
    // A stand-in pkexec: runs what it is given, or exits with the status of its first argument's file.
    const std::string pkexec = test::writeFile(dir / "pkexec",
                                               "#!/bin/sh\n"
                                               "[ -f \"" + dir.path() + "/status\" ] && exit $(cat \"" + dir.path() + "/status\")\n"
                                               "exec \"$@\"\n",
                                               0755);
    platform::PkexecElevator elevator(pkexec);
    auto ran = elevator.runAsAdministrator("printf '%s|' \"$0\" ok; exit 4", "p");
    EXPECT_EQ(ran.outcome, ElevatedRun::Outcome::finished);
    EXPECT_EQ(ran.status, 4);
    EXPECT_EQ(ran.output, "/bin/sh|ok|");
    const std::pair<const char*, ElevatedRun::Outcome> cases[] = {{"126", ElevatedRun::Outcome::dismissed},
                                                                 {"127", ElevatedRun::Outcome::notAuthorized},
                                                                 {"1", ElevatedRun::Outcome::finished}};
    for (auto [status, outcome] : cases) {
        test::writeFile(dir / "status", status);
        EXPECT_EQ(elevator.runAsAdministrator("exit 0", "p").outcome, outcome) << status;
    }
    EXPECT_EQ(platform::PkexecElevator(dir / "missing").runAsAdministrator("true", "").outcome,
              ElevatedRun::Outcome::couldNotStart);
}

}  // namespace
}  // namespace kiv
