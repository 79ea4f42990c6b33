// The administrator runner: its script run for real under /bin/sh with stand-in tools, and the
// run's steps and error mapping through a recording elevator.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "CleanerCore/Log.h"
#include "PrivilegedClient/AdministratorRunner.h"
#include "PrivilegedProtocol/PrivilegedCodec.h"
#include "PrivilegedProtocol/PrivilegedError.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

using platform::ElevatedRun;
using Op = PrivilegedOperation;

// The digest is the first 64 characters of the line. GNU sha256sum puts a backslash before it when
// the file name holds a backslash or a newline, so paths given here must have neither.
std::string sha256Of(const std::string& path) {
    auto out = test::shell("sha256sum " + test::quote(path));
    return out.out.substr(0, 64);
}

// -A also lists hidden entries, so a leftover dot file counts.
bool isEmptyFolder(const std::string& path) { return test::shell("ls -A " + test::quote(path)).out.empty(); }

TEST(AdministratorRunner, QuoteMakesOneShellWord) {
    // A single quote cannot stand inside single quotes, so the word is closed, an escaped quote
    // added, and the word opened again: 'it' then \' then 's'.
    EXPECT_EQ(AdministratorRunner::quote("it's"), "'it'\\''s'");
    // Without the quotes an empty argument would vanish from the command line and shift those
    // after it.
    EXPECT_EQ(AdministratorRunner::quote(""), "''");
    EXPECT_EQ(AdministratorRunner::quote("a b\"$(x)`\n"), "'a b\"$(x)`\n'");
}

TEST(AdministratorRunner, TheScriptIsSixCommandsInOrder) {
    // dd may copy 1025 blocks of 65536 bytes, 67174400 in all and one block over the limit of
    // 67108864. A file that is too large thus shows as too large, instead of being cut to a size
    // that passes. The tool is started without exec, so the shell lives on to run the trap, and
    // the tool's status becomes the script's.
    EXPECT_EQ(AdministratorRunner::shellCommand("/A/Kiv Tidewell.app/Contents/Helpers/kiv-cleaner-privileged", "abc", "UEFZ"),
              "umask 077; "
              "d=$(/usr/bin/mktemp -d /tmp/kiv-cleaner.XXXXXXXX) || exit 70; "
              "trap '/bin/rm -rf \"$d\"' EXIT; "
              "/usr/bin/timeout 10 /bin/dd if='/A/Kiv Tidewell.app/Contents/Helpers/kiv-cleaner-privileged' "
              "of=\"$d/Kiv Tidewell Helper\" bs=65536 count=1025 iflag=fullblock status=none && "
              "[ \"$(/usr/bin/wc -c <\"$d/Kiv Tidewell Helper\")\" -le 67108864 ] && "
              "/bin/chmod 700 \"$d/Kiv Tidewell Helper\" || exit 71; "
              "printf '%s  %s\\n' 'abc' \"$d/Kiv Tidewell Helper\" | /usr/bin/sha256sum -c --status - >/dev/null 2>&1 "
              "|| exit 72; "
              "\"$d/Kiv Tidewell Helper\" 'UEFZ'");
}

// A fixture with a stand-in tool under a path with spaces and quotes, and a private temporary folder.
struct ScriptFixture {
    // Declared first, so it is destroyed last and outlives the members that name paths inside it.
    test::TempDir dir;
    std::string tool;
    AdministratorScriptTools tools;

    ScriptFixture() {
        // Prints its argument count, first argument and own file name. The count shows that
        // quoting kept one argument whole, and the name shows whether the copy ran or this
        // original, called "kiv tool".
        tool = test::writeFile(dir / "it's a \"bundle\"/Contents/Helpers/kiv tool",
                               "#!/bin/sh\nprintf '%s|%s|%s' \"$#\" \"$1\" \"$(basename \"$0\")\"\n"
                               "[ \"$1\" = fail ] && exit 65\nexit 0\n",
                               0755);
        // A folder of its own, so that finding it empty afterwards proves that the script cleaned
        // up.
        tools.temporaryFolder = dir / "tmp";
        test::makeDirs(tools.temporaryFolder);
    }
    // The script is quoted once more because it passes through an outer shell to reach /bin/sh.
    // Error output is merged in, so checks on the output cover messages too.
    test::CommandOutput run(const std::string& script) { return test::shell("/bin/sh -c " + test::quote(script) + " 2>&1"); }
};

TEST(AdministratorRunner, TheScriptRunsTheCheckedCopyAndLeavesNothingBehind) {
    ScriptFixture f;
    const std::string digest = sha256Of(f.tool);
    auto ok = f.run(AdministratorRunner::shellCommand(f.tool, digest, "a b'c", f.tools));
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.out, "1|a b'c|Kiv Tidewell Helper");
    EXPECT_TRUE(isEmptyFolder(f.tools.temporaryFolder));

    auto toolFailed = f.run(AdministratorRunner::shellCommand(f.tool, digest, "fail", f.tools));
    // The tool's own status comes through unchanged, although the exit trap runs rm after it.
    EXPECT_EQ(toolFailed.status, 65);
    EXPECT_TRUE(isEmptyFolder(f.tools.temporaryFolder));

    struct Case {
        const char* what;
        std::string toolPath, digest;
        AdministratorScriptTools tools;
        int status;
    };
    // A copy of the working tools with only mktemp replaced, so the status can be traced to that
    // one step.
    auto noTemp = f.tools;
    noTemp.mktemp = test::writeFile(f.dir / "stubs/mktemp", "#!/bin/sh\nexit 1\n", 0755);
    auto badCopy = f.tools;
    badCopy.dd = test::writeFile(f.dir / "stubs/dd", "#!/bin/sh\nexit 1\n", 0755);
    // Prints a word that the loop below looks for, which would betray a tool that ran despite a
    // wrong digest.
    std::string other = test::writeFile(f.dir / "other tool", "#!/bin/sh\necho other\n", 0755);
    const std::string huge = test::writeFile(f.dir / "huge tool", "#!/bin/sh\necho other\n", 0755);
    // 15 TiB in apparent size, but sparse, so it takes up next to no disk space. dd stops after
    // its 1025 blocks and the size check refuses the copy.
    ASSERT_EQ(::truncate(huge.c_str(), off_t(15) << 40), 0);
    const std::string endless = f.dir / "endless tool";
    ASSERT_EQ(::symlink("/dev/zero", endless.c_str()), 0);
    const std::string fifo = f.dir / "fifo tool";
    // Opening a FIFO for reading blocks until a writer comes, so here only the timeout can end the
    // copy.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0700), 0);
    // Shortens that wait to one second to keep the test fast.
    auto quick = f.tools;
    quick.copySeconds = 1;
    const Case cases[] = {
        {"no temporary folder", f.tool, digest, noTemp, 70},
        {"copy failed", f.tool, digest, badCopy, 71},
        {"no such tool", f.dir / "missing", digest, f.tools, 71},
        // Root never copies more than the limit, however large the named file seems.
        {"a huge sparse file", huge, digest, f.tools, 71},
        {"a link to an endless device", endless, digest, f.tools, 71},
        {"a FIFO nobody writes", fifo, digest, quick, 71},
        {"another tool", other, digest, f.tools, 72},
        {"wrong digest", f.tool, sha256Of(other), f.tools, 72},
        {"empty digest", f.tool, "", f.tools, 72},
    };
    for (const auto& c : cases) {
        auto out = f.run(AdministratorRunner::shellCommand(c.toolPath, c.digest, "x", c.tools));
        EXPECT_EQ(out.status, c.status) << c.what;
        EXPECT_EQ(out.out.find("other"), std::string::npos) << c.what;
        // Covers the early exits as well: once the folder exists, the trap removes it whichever
        // step fails.
        EXPECT_TRUE(isEmptyFolder(f.tools.temporaryFolder)) << c.what;
    }
}

// Answers as told and records what it was asked.
class FakeElevator : public platform::Elevator {
public:
    ElevatedRun answer;
    std::vector<std::string> scripts;
    std::vector<std::string> prompts;
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    std::chrono::milliseconds hold{0};

    ElevatedRun runAsAdministrator(const std::string& script, const std::string& prompt) override {
        int now = ++running;
        // Raises the peak to now unless it is already as high. A failed exchange reloads seen, so
        // when another thread has stored a larger value the loop ends without lowering it.
        for (int seen = mostAtOnce; now > seen && !mostAtOnce.compare_exchange_weak(seen, now);) {
        }
        // Stretches the run so that overlapping calls would be counted together.
        std::this_thread::sleep_for(hold);
        scripts.push_back(script);
        prompts.push_back(prompt);
        --running;
        return answer;
    }
};

ElevatedRun finished(int status, std::string output = "", std::string err = "") {
    ElevatedRun r;
    r.outcome = ElevatedRun::Outcome::finished;
    r.status = status;
    r.output = std::move(output);
    r.errorOutput = std::move(err);
    return r;
}

struct RunnerFixture {
    test::TempDir dir;
    // Never executed, since the elevator only records the script. It must exist and be executable
    // for the runner to get as far as the prompt.
    std::string tool = test::writeFile(dir / "Kiv Tidewell.app/Contents/Helpers/kiv-cleaner-privileged", "#!/bin/sh\n", 0755);
    std::string home = dir / "home";
    std::shared_ptr<FakeElevator> elevator = std::make_shared<FakeElevator>();
    std::shared_ptr<platform::FakeTrash> trash = std::make_shared<platform::FakeTrash>();

    RunnerFixture() { test::makeDirs(home); }
    // An empty path means the fixture's own tool. The digest can be any word, because only the
    // script would compare it.
    AdministratorRunner runner(std::string toolPath = {}) {
        return AdministratorRunner(toolPath.empty() ? tool : toolPath, "identifier \"x\"", "digest", home, nullptr,
                                   elevator, trash);
    }
};

// A maintenance task moves nothing to the Trash, so a run of this request needs no staging folder.
const PrivilegedRequest flush(501, {Op::RunTask{MaintenanceTask::flushDNS}});

TEST(AdministratorRunner, RunsTheToolOnceAndReadsItsAnswer) {
    RunnerFixture f;
    // The line ending after the JSON must be accepted, while other trailing text counts as a bad
    // response, as the failure cases show.
    f.elevator->answer = finished(0, "{\"results\":[{\"index\":0,\"ok\":true,\"bytes\":0,\"message\":\"\"}]}\r\n");
    auto response = f.runner().run(flush, "Kiv Tidewell wants to flush the DNS cache.");
    EXPECT_EQ(response, PrivilegedResponse({PrivilegedResult(0, true, 0, "")}));
    ASSERT_EQ(f.elevator->scripts.size(), 1u);
    EXPECT_EQ(f.elevator->scripts[0],
              AdministratorRunner::shellCommand(f.tool, "digest", PrivilegedCodec::encode(flush)));
    EXPECT_EQ(f.elevator->prompts[0], "Kiv Tidewell wants to flush the DNS cache.");
    // No staging was needed, so none was made.
    EXPECT_FALSE(test::exists(f.home + "/Library"));
}

TEST(AdministratorRunner, EachFailureBecomesItsError) {
    auto with = [](ElevatedRun::Outcome outcome, int status = -1) {
        ElevatedRun r;
        r.outcome = outcome;
        r.status = status;
        return r;
    };
    // An empty result list is otherwise accepted, as the concurrent runs show, so the truncation
    // mark alone makes this a bad response.
    ElevatedRun truncated = finished(0, R"({"results":[]})");
    truncated.outputTruncated = true;
    // Status 72 is the script's failed digest check and becomes a rejection that carries the error
    // output. The other nonzero statuses keep their number, and status 0 still needs a readable
    // answer.
    const std::pair<ElevatedRun, PrivilegedError> cases[] = {
        {with(ElevatedRun::Outcome::dismissed), PrivilegedError::cancelled()},
        {with(ElevatedRun::Outcome::notAuthorized, 127), PrivilegedError::failed(127, "")},
        {with(ElevatedRun::Outcome::couldNotStart), PrivilegedError::failed(-1, "The administrator request could not be prepared.")},
        {finished(72, "", "checked"), PrivilegedError::rejected("checked")},
        {finished(70), PrivilegedError::failed(70, "")},
        {finished(71), PrivilegedError::failed(71, "")},
        {finished(65), PrivilegedError::failed(65, "")},
        {finished(-1), PrivilegedError::failed(-1, "")},
        {finished(0, ""), PrivilegedError::badResponse()},
        {finished(0, R"({"results":[]} trailing)"), PrivilegedError::badResponse()},
        {finished(0, R"({"results":[{"index":0}]})"), PrivilegedError::badResponse()},
        {truncated, PrivilegedError::badResponse()},
    };
    for (const auto& [ran, expected] : cases) {
        RunnerFixture f;
        f.elevator->answer = ran;
        try {
            f.runner().run(flush, "p");
            // Reached only when run() returned instead of throwing.
            ADD_FAILURE() << expected.errorDescription();
        } catch (const PrivilegedError& e) {
            EXPECT_EQ(e, expected) << e.errorDescription();
        }
    }
}

TEST(AdministratorRunner, RefusalsBeforeThePromptNeverAskForThePassword) {
    RunnerFixture f;
    std::string notExecutable = test::writeFile(f.dir / "plain", "#!/bin/sh\n", 0644);
    // A folder usually has its execute bits set, so the last path shows that being executable is
    // not enough.
    for (const auto& path : {f.dir / "missing", notExecutable, f.dir.path()}) {
        try {
            f.runner(path).run(flush, "p");
            ADD_FAILURE() << path;
        } catch (const PrivilegedError& e) {
            EXPECT_EQ(e, PrivilegedError::toolMissing());
        }
    }

    // Over the kernel's single-argument limit, though under the codec's.
    PrivilegedRequest large(501, {Op::Remove{"/" + std::string(150000, 'a'), 1, 2, RemovalMethod::delete_}});
    // Makes sure that the refusal of large comes from the runner's own limit and not from the
    // codec's.
    ASSERT_LE(PrivilegedCodec::encode(large).size(), PrivilegedCodec::maxArgumentBytes);
    // A longer path than in large; the caller sees the same error for both.
    PrivilegedRequest huge(501, {Op::Remove{"/" + std::string(200000, 'a'), 1, 2, RemovalMethod::delete_}});
    for (const auto& request : {large, huge}) {
        try {
            f.runner().run(request, "p");
            ADD_FAILURE();
        } catch (const PrivilegedError& e) {
            EXPECT_EQ(e, PrivilegedError::tooLarge());
        }
    }

    // The staging folder cannot be made: something that is not a folder stands in its way.
    test::writeFile(f.home + "/Library", "a file");
    ScopedLogCapture capture;
    // Unlike the flush request, this one moves an item to the Trash, so the runner must make the
    // staging folder before it asks for the password.
    PrivilegedRequest trash(501, {Op::Remove{"/Library/Logs/x", 1, 2, RemovalMethod::trash}});
    try {
        f.runner().run(trash, "p");
        ADD_FAILURE();
    } catch (const PrivilegedError& e) {
        EXPECT_EQ(e, PrivilegedError::failed(-1, "Kiv Tidewell could not make its folder for items on their way to the Trash."));
    }
    // Stands for the whole test: none of the refusals above reached the elevator.
    EXPECT_TRUE(f.elevator->scripts.empty());
    ASSERT_FALSE(capture.sink().lines().empty());
    // Only the start is compared, since the rest of the line depends on the reason for the
    // failure.
    EXPECT_TRUE(capture.sink().lines()[0].starts_with("[privileged] Staging folder not made: ")) << capture.sink().lines()[0];
}

TEST(AdministratorRunner, ConcurrentRunsTakeTurns) {
    RunnerFixture f;
    f.elevator->answer = finished(0, R"({"results":[]})");
    f.elevator->hold = std::chrono::milliseconds(30);
    // Two runners, with a used by two threads: taking turns must hold between separate runners as
    // well as within one.
    auto a = f.runner();
    auto b = f.runner();
    std::thread t1([&] { a.run(flush, "one"); });
    std::thread t2([&] { b.run(flush, "two"); });
    std::thread t3([&] { a.run(flush, "three"); });
    t1.join();
    t2.join();
    t3.join();
    EXPECT_EQ(f.elevator->scripts.size(), 3u);
    // The peak counts calls inside the elevator at the same moment; 2 would mean two password
    // prompts open at once.
    EXPECT_EQ(f.elevator->mostAtOnce.load(), 1);
}

}  // namespace
}  // namespace kiv
