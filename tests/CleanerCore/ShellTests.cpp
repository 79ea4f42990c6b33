/*
 * Runs real command-line tools and compares the status and the captured text that come back. The
 * calls give a tool, its arguments, a time-out in seconds and whether error output joins the text.
 * Beyond plain results, the tests cover what a tool inherits from the caller and how a run ends
 * when the tool, or a child of it, does not. Some of them measure elapsed time or read /proc, so
 * they depend on a Linux system that is not badly overloaded.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <signal.h>
#include <thread>

#include "CleanerCore/Shell.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

// The steady clock is used because a change of the system time would distort the measured span.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(Shell, StatusAndCapturedText) {
    struct Case {
        const char* what;
        std::string script;
        bool includeErrors;
        Shell::Output expected;
    } cases[] = {
        {"prints nothing", "true", false, {0, ""}},
        {"fails", "echo partial; exit 3", false, {3, "partial\n"}},
        {"only errors, left out", "echo oops >&2", false, {0, ""}},
        {"only errors, included", "echo oops >&2", true, {0, "oops\n"}},
        {"both streams in one text", "echo out; echo err >&2; echo out2", true, {0, "out\nerr\nout2\n"}},
        {"invalid UTF-8", "printf 'ok\\377\\n'", false, {0, "ok\xef\xbf\xbd\n"}},
        {"standard input is empty", "cat; echo end", false, {0, "end\n"}},
        {"arguments are not interpreted", "printf '%s|' \"$0\" \"$1\"", false, {0, "$HOME;*|'x'|"}},
    };
    // The byte 0xFF is not valid UTF-8 and comes back as the replacement character, the three
    // bytes ef bf bd.
    for (const auto& c : cases) {
        std::vector<std::string> args{"-c", c.script};
        // After "-c" and the script, the shell takes the next argument as $0 and the one after as
        // $1. The row is recognised by its description, so renaming it there means renaming it
        // here.
        if (std::string(c.what) == "arguments are not interpreted") args = {"-c", c.script, "$HOME;*", "'x'"};
        Shell::Output out = Shell::run("/bin/sh", args, 30, c.includeErrors);
        EXPECT_EQ(out, c.expected) << c.what;
        EXPECT_EQ(out.succeeded(), c.expected.status == 0) << c.what;
    }
}

TEST(Shell, ToolsThatCannotStart) {
    test::TempDir dir;
    const std::string plain = test::writeFile(dir / "not-executable", "#!/bin/sh\necho hi\n", 0644);
    // A missing file, a file without the execute bit and a folder all give status -1, with the
    // system's reason as the text.
    for (const std::string& tool : {dir / "missing", plain, dir.path()}) {
        Shell::Output out = Shell::run(tool, {}, 5, true);
        EXPECT_EQ(out.status, -1) << tool;
        EXPECT_FALSE(out.text.empty()) << tool;
        EXPECT_FALSE(out.succeeded());
    }
    EXPECT_EQ(Shell::run(dir / "missing", {}, 5, true).text, "No such file or directory");
}

TEST(Shell, OutputLargerThanThePipeIsReadWhole) {
    // Six million bytes exceed what a pipe holds, so the tool blocks until someone reads. Waiting
    // for it to exit before reading would leave both sides stuck.
    Shell::Output out = Shell::run("/bin/sh", {"-c", "yes 0123456789abcdef | head -c 6000000; echo done >&2"}, 60, true);
    EXPECT_EQ(out.status, 0);
    ASSERT_EQ(out.text.size(), 6000000u + 5);
    EXPECT_EQ(out.text.substr(0, 17), "0123456789abcdef\n");
    EXPECT_EQ(out.text.substr(out.text.size() - 5), "done\n");
}

TEST(Shell, TheToolSeesExactlyTheFixedEnvironment) {
    ::setenv("KIV_SHELL_TEST_SECRET", "leak", 1);
    Shell::Output out = Shell::run("/usr/bin/env", {}, 30, false);
    ::unsetenv("KIV_SHELL_TEST_SECRET");
    struct passwd* pw = ::getpwuid(::getuid());
    ASSERT_NE(pw, nullptr);
    // The whole text is compared, so an extra variable or another order fails too. HOME is
    // expected from the account database, not from the caller's environment.
    EXPECT_EQ(out, Shell::Output(0, "PATH=/usr/bin:/bin:/usr/sbin:/sbin\nLANG=en_US.UTF-8\nHOME=" +
                                        std::string(pw->pw_dir) + "\n"));
}

TEST(Shell, NoDescriptorOfTheCallerReachesTheTool) {
    test::TempDir dir;
    int fd = ::open(test::writeFile(dir / "held").c_str(), O_RDONLY);  // deliberately without close-on-exec
    ASSERT_GE(fd, 0);
    Shell::Output out = Shell::run("/bin/sh", {"-c", "ls /proc/self/fd | sort -n | tr '\\n' ' '"}, 30, false);
    ::close(fd);
    EXPECT_EQ(out.text, "0 1 2 3 ");  // 3 is ls's own listing of the folder
}

TEST(Shell, TimeOutStopsTheTool) {
    struct Case {
        const char* what;
        std::string script;
        int signal;
        double atLeast, atMost;
    } cases[] = {
        {"stops when asked", "echo started; exec sleep 30", SIGTERM, 1, 2.9},
        {"ignores the polite stop", "trap '' TERM; echo started; exec sleep 30", SIGKILL,
         1 + Shell::stopGrace, 1 + Shell::stopGrace + 3},
    };
    // In the second row the ignored signal stays ignored across exec, so the tool outlives the
    // first request and is killed after the grace period. The exec also makes sleep the process
    // that is signalled.
    for (const auto& c : cases) {
        auto start = std::chrono::steady_clock::now();
        // A second is ample for the shell to start and print before the time-out.
        Shell::Output out = Shell::run("/bin/sh", {"-c", c.script}, 1, false);
        double took = secondsSince(start);
        // The status is the number of the signal that ended the tool, and text printed before that
        // is kept.
        EXPECT_EQ(out, Shell::Output(c.signal, "started\n")) << c.what;
        EXPECT_GE(took, c.atLeast) << c.what;
        EXPECT_LE(took, c.atMost) << c.what;
    }
}

TEST(Shell, AChildThatKeepsTheOutputOpenDoesNotHoldTheCaller) {
    auto start = std::chrono::steady_clock::now();
    // The background sleep inherits the output pipe, so end of file would come only after 20
    // seconds. The call has to return soon after the shell itself has ended.
    Shell::Output out = Shell::run("/bin/sh", {"-c", "sleep 20 & echo parent done"}, 60, false);
    EXPECT_EQ(out, Shell::Output(0, "parent done\n"));
    EXPECT_LT(secondsSince(start), Shell::stopGrace + 3);
}

TEST(Shell, SystemRunnerIncludesErrorsAndRunsOnManyThreads) {
    Shell::Runner runner = Shell::system;
    std::vector<Shell::Output> outputs(8);
    std::vector<std::thread> threads;
    // Each thread writes to its own slot of a vector sized beforehand, so no lock is needed. The
    // index is captured by value because the loop goes on changing it.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            outputs[i] = runner("/bin/sh", {"-c", "echo " + std::to_string(i) + "; echo e" + std::to_string(i) + " >&2"});
        });
    for (auto& t : threads) t.join();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(outputs[i], Shell::Output(0, std::to_string(i) + "\ne" + std::to_string(i) + "\n")) << i;
}

}  // namespace
}  // namespace kiv
