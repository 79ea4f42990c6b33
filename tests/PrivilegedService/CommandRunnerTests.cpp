// The system command runner, with real child processes.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>

#include "PrivilegedService/CommandRunning.h"

namespace kiv {
namespace {

TEST(SystemCommandRunner, RunsWithAFixedEnvironmentAndNullStreams) {
    setenv("KIV_LEAK_CHECK", "leaked", 1);
    SystemCommandRunner runner;
    auto env = runner.capture({"/usr/bin/env"});
    unsetenv("KIV_LEAK_CHECK");
    EXPECT_EQ(env.status, 0);
    EXPECT_EQ(env.output, "PATH=/usr/bin:/bin:/usr/sbin:/sbin\nLANG=C\n");

    // Standard input is the null device: cat ends at once with nothing to say.
    EXPECT_EQ(runner.capture({"/bin/cat"}), (CapturedOutput{0, ""}));
    // Standard error is not captured.
    EXPECT_EQ(runner.capture({"/bin/sh", "-c", "echo out; echo err >&2; exit 3"}), (CapturedOutput{3, "out\n"}));
}

TEST(SystemCommandRunner, CommandsStartWithDefaultSignalHandling) {
    // The tool ignores SIGPIPE for its own answer; the commands it runs must not inherit that,
    // or a pipeline inside a maintenance script fails where it would have ended quietly.
    auto previous = signal(SIGPIPE, SIG_IGN);
    SystemCommandRunner runner;
    auto ignored = runner.capture({"/bin/grep", "^SigIgn:", "/proc/self/status"});
    signal(SIGPIPE, previous);
    EXPECT_EQ(ignored.status, 0);
    ASSERT_TRUE(ignored.output.starts_with("SigIgn:\t")) << ignored.output;
    EXPECT_EQ(std::stoull(ignored.output.substr(8), nullptr, 16) & (1ull << (SIGPIPE - 1)), 0u) << ignored.output;
}

TEST(SystemCommandRunner, StatusesOfRunAndFailedLaunches) {
    SystemCommandRunner runner;
    struct Case {
        std::vector<std::string> arguments;
        std::int32_t status;
    } cases[] = {
        {{"/bin/true"}, 0},
        {{"/bin/sh", "-c", "exit 7"}, 7},
        {{"/bin/sh", "-c", "kill -TERM $$"}, 128 + 15},
        {{"/nonexistent/tool"}, 127},
        {{"relative-tool"}, 127},
        {{}, 127},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(runner.run(c.arguments), c.status) << (c.arguments.empty() ? "" : c.arguments.back());
        EXPECT_EQ(runner.capture(c.arguments).status, c.status);
    }
    EXPECT_EQ(runner.capture({"/nonexistent/tool"}), (CapturedOutput{127, ""}));
}

TEST(SystemCommandRunner, CaptureKeepsTheFirstMillionBytesAndNeverBlocksTheCommand) {
    SystemCommandRunner runner;
    auto start = std::chrono::steady_clock::now();
    // Writes 2,000,000 bytes, then says it finished through its status.
    auto big = runner.capture({"/bin/sh", "-c", "yes 0123456789 | head -c 2000000; exit 5"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(big.status, 5);
    ASSERT_EQ(big.output.size(), SystemCommandRunner::captureLimit);
    std::string expected;
    while (expected.size() < SystemCommandRunner::captureLimit) expected += "0123456789\n";
    expected.resize(SystemCommandRunner::captureLimit);
    EXPECT_EQ(big.output, expected);

    auto invalid = runner.capture({"/usr/bin/printf", "a\\377b"});
    EXPECT_EQ(invalid.output, "a\xEF\xBF\xBD" "b");
}

TEST(CommandRunning, CaptureDefaultsToRunWithNoOutput) {
    struct OnlyRun : CommandRunning {
        std::int32_t run(const std::vector<std::string>&) override { return 9; }
    } runner;
    EXPECT_EQ(runner.capture({"/bin/echo", "x"}), (CapturedOutput{9, ""}));
}

}  // namespace
}  // namespace kiv
