// Removing confirmed threats: user jobs booted out and running programs ended first (only for items
// the gate will let through, never in a dry run), system jobs unloaded and deleted by root in one
// request, the rest through the engine's item cleaner; and the short report on one file.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "CleanerCore/Bytes.h"
#include "EngineTestSupport.h"
#include "PrivilegedProtocol/PrivilegedError.h"

// posix_spawn takes the environment as an argument, so the child gets the test process's own
// variables through this.
extern char** environ;

namespace kiv {
namespace {

using platform::PropertyList;
using test::ThreatFixture;
using test::writeFile;

// Answers every request (by default each operation ok) and keeps what it was asked.
class FakeAdministrator final : public PrivilegedRunning {
public:
    // Requests and prompts grow together, one entry per call, so the same index in both belongs to
    // the same call.
    std::vector<PrivilegedRequest> requests;
    std::vector<std::string> prompts;
    // Replaces the default answer when set. It is not reached if fail throws first.
    std::function<PrivilegedResponse(const PrivilegedRequest&)> answer;
    // Stands for a request that ends in an exception. If the function returns normally, run goes
    // on to answer or to the default.
    std::function<void()> fail;

    // Recording comes before fail, so a request that ends in an exception is still counted. Tests
    // rely on this to tell "asked and refused" from "not asked".
    PrivilegedResponse run(const PrivilegedRequest& request, const std::string& prompt) override {
        requests.push_back(request);
        prompts.push_back(prompt);
        if (fail) fail();
        if (answer) return answer(request);
        PrivilegedResponse out;
        // Each result carries the position of its operation, because the engine pairs answers with
        // jobs by that index. Nothing is deleted here, so a file reported as removed still exists
        // afterwards.
        for (std::size_t i = 0; i < request.operations.size(); ++i)
            out.results.emplace_back(static_cast<std::int64_t>(i), true, 0, "");
        return out;
    }
};

// A copy of sleep(1) started from inside a fixture bundle, ended when the test ends.
class RunningProgram {
public:
    // The program is copied into the bundle so that the running process's executable path lies
    // there. If anything here throws, no child is left behind: the destructor does not run for an
    // object whose constructor failed.
    explicit RunningProgram(const std::string& executable) {
        test::makeDirs(std::filesystem::path(executable).parent_path());
        // Without options copy_file throws when the target exists, so each program needs a path of
        // its own.
        std::filesystem::copy_file("/usr/bin/sleep", executable);
        ::chmod(executable.c_str(), 0755);
        // argv wants writable char pointers, so both texts are kept in local strings that outlive
        // the call. 100000 seconds is more than 27 hours: within a test the program ends only by a
        // signal.
        std::string program = executable, seconds = "100000";
        char* argv[] = {program.data(), seconds.data(), nullptr};
        // posix_spawn returns the error number itself, and zero means pid_ has been filled in.
        if (::posix_spawn(&pid_, executable.c_str(), nullptr, nullptr, argv, environ) != 0)
            throw std::runtime_error("cannot start " + executable);
    }
    // Once the child has been reaped its process id may belong to another process, so it must not
    // be signalled again. Otherwise the wait after the kill keeps a zombie from staying behind.
    ~RunningProgram() {
        if (reaped_) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    // A copy would hold the same process id, and both destructors would try to kill and reap it.
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // With WNOHANG waitpid returns 0 while the child still runs. When it has ended, this call also
    // reaps it, which can happen only once, so the status is stored for endedBy.
    bool alive() {
        if (reaped_) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
        reaped_ = true;
        status_ = status;
        return false;
    }
    // The signal that ended it; waits for it to end.
    int endedBy() {
        // After alive has reaped the child a second waitpid would fail, so the stored status is
        // used. The result is 0 for a program that exited without a signal.
        if (!reaped_) {
            ::waitpid(pid_, &status_, 0);
            reaped_ = true;
        }
        return WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
    }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};

// The item a scan makes of the file, as the given user's item.
ScanItem threat(const ThreatEngine& engine, const std::string& path, Privilege privilege = Privilege::user) {
    // The item records the file as it is at this moment. A test that wants a file "changed since
    // the scan" must call this first and alter the file afterwards.
    std::optional<ScanItem> item = engine.item(ThreatMatch{path, "Evil.Thing", ThreatChecker::kivSource, true, {}});
    if (!item) throw std::runtime_error("no item for " + path);
    // The privilege decides which way clean takes the item, so the test sets it instead of leaving
    // it to the engine. Clearing the flags keeps the scan's own marks from influencing the
    // outcome.
    item->privilege = privilege;
    item->flags = ItemFlags{};
    return *item;
}

// Without a label the key is left out altogether, which gives a readable property list that names
// no job.
std::string plist(const std::string& path, std::optional<std::string> label) {
    PropertyList::Dictionary d{{"Program", "/usr/local/bin/evil"}};
    if (label) d.emplace("Label", *label);
    return writeFile(path, PropertyList(d).toXML());
}

// Keeps the order of the report and any duplicates, so a comparison also checks which items were
// handled first.
std::vector<std::string> pathsOf(const CleanReport& report) {
    std::vector<std::string> out;
    for (const ItemResult& r : report.results) out.push_back(r.item.path);
    return out;
}

// Five job files, of which only two may be booted out. Each of the other three misses one
// condition: the exact ".plist" ending, the user's privilege, or still being the file that was
// scanned.
TEST(ThreatRemoval, BootsOutTheUsersJobsBeforeTheyGo) {
    ThreatFixture f;
    test::RecordingRunner runner;
    // Another user id than the process's: the domain is the user's own.
    const ThreatEngine engine = f.engine(runner.runner(), 501);
    const std::string agent = plist(f.home + "/Library/LaunchAgents/org.evil.agent.plist", "org.evil.agent");
    const std::string elsewhere = plist(f.home + "/Downloads/org.evil.other.plist", "org.evil.other");
    const std::string upper = plist(f.home + "/Downloads/org.evil.upper.PLIST", "org.evil.upper");
    const std::string system = plist(f.root + "/Library/LaunchDaemons/sub/org.evil.daemon.plist", "org.evil.daemon");
    const std::string replaced = plist(f.home + "/Downloads/org.evil.replaced.plist", "org.evil.replaced");
    // All items are made before the swap below, so the last one describes the file that is about
    // to be moved away.
    std::vector<ScanItem> items{threat(engine, agent), threat(engine, elsewhere), threat(engine, upper),
                                threat(engine, system, Privilege::admin), threat(engine, replaced)};
    // The old file is renamed rather than deleted, so its inode stays in use and the new file at
    // the same path cannot receive the same number. Path and content are equal again; only the
    // file's identity differs.
    std::filesystem::rename(replaced, replaced + ".old");
    plist(replaced, "org.evil.replaced");

    engine.clean(items, nullptr, CancellationFlag());

    // launchctl is not on this system: the runner's status -1 changes nothing.
    EXPECT_EQ(runner.calls(), (std::vector<std::vector<std::string>>{
                                  {"/bin/launchctl", "bootout", "gui/501", agent},
                                  {"/bin/launchctl", "bootout", "gui/501", elsewhere}}));
    // The bootout did not succeed, yet the file still goes to the Trash: ending the job is an
    // attempt and not a condition for removal.
    EXPECT_FALSE(test::exists(agent));
    EXPECT_TRUE(test::exists(f.home + "/.Trash/org.evil.agent.plist"));
}

TEST(ThreatRemoval, EndsWhatRunsFromTheBundleBeforeItMoves) {
    ThreatFixture f;
    const ThreatEngine engine = f.engine();
    const std::string bundle = f.home + "/Downloads/X.app";
    // Starting the program also creates the bundle's folders, so this has to come before the item
    // is made from the bundle.
    RunningProgram inside(bundle + "/Contents/MacOS/X");
    // Its path starts with the bundle's, without a "/" after it.
    RunningProgram beside(f.home + "/Downloads/X.app2/Contents/MacOS/X");
    const ScanItem item = threat(engine, bundle);

    const CleanReport report = engine.clean({item}, nullptr, CancellationFlag());

    // An assertion that ends the test, because the next line reads the first result.
    ASSERT_EQ(report.results.size(), 1u);
    EXPECT_TRUE(report.results[0].outcome.isRemoved()) << report.results[0].outcome.text();
    // Its executable still named the bundle's place when it was ended: the bundle moved later.
    EXPECT_EQ(inside.endedBy(), SIGKILL);
    // A plain prefix comparison would match "X.app2" as well and end a program that does not
    // belong to the threat.
    EXPECT_TRUE(beside.alive());
    EXPECT_FALSE(test::exists(bundle));
    EXPECT_TRUE(test::exists(f.home + "/.Trash/X.app/Contents/MacOS/X"));
}

// In both cases a program runs from the bundle's path when clean is called. The gate has to be
// asked before anything is ended, or a refused item would lose its program and still stay on disk.
TEST(ThreatRemoval, WhatTheGateRefusesKeepsRunning) {
    struct Case {
        const char* what;
        std::string folder;
        // Called between the making of the item and the clean, which is the time in which a file
        // can change after a scan.
        std::function<void(const std::string& bundle)> afterScan;
        std::string expected;
    };
    ThreatFixture f;
    const std::vector<Case> cases{
        {"replaced since the scan", f.home + "/Downloads",
         [](const std::string& bundle) { std::filesystem::rename(bundle, bundle + ".old"); },
         "It changed since the scan."},
        {"in a protected folder", f.home + "/.ssh", [](const std::string&) {},
         std::string(ProtectedPaths::subtreeText)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ThreatEngine engine = f.engine();
        const std::string bundle = c.folder + "/Y.app";
        test::makeDirs(bundle + "/Contents/MacOS");
        // Made while the first folder is still in place, so in the first case it describes the
        // bundle that is then renamed.
        const ScanItem item = threat(engine, bundle);
        c.afterScan(bundle);
        // In the first case the path is empty by now, and starting the program creates a new
        // bundle there. That new folder is the replacement the gate must notice; in the second
        // case the program simply joins the existing bundle.
        RunningProgram program(bundle + "/Contents/MacOS/Y");

        const CleanReport report = engine.clean({item}, nullptr, CancellationFlag());

        ASSERT_EQ(report.results.size(), 1u);
        // The whole outcome is compared, so the item must be skipped, not failed, and with exactly
        // this reason.
        EXPECT_EQ(report.results[0].outcome, ItemOutcome::skipped(c.expected));
        EXPECT_TRUE(program.alive());
        EXPECT_TRUE(test::exists(bundle + "/Contents/MacOS/Y"));
    }
}

TEST(ThreatRemoval, ADryRunChangesNothing) {
    ThreatFixture f;
    test::RecordingRunner runner;
    auto administrator = std::make_shared<FakeAdministrator>();
    // The last argument turns on the dry run. The three items below would each cause a different
    // side effect in a real clean: ending a program, calling launchctl and asking the
    // administrator.
    const ThreatEngine engine = f.engine(runner.runner(), ::getuid(), administrator, true);
    const std::string bundle = f.home + "/Downloads/X.app";
    RunningProgram program(bundle + "/Contents/MacOS/X");
    const std::string agent = plist(f.home + "/Library/LaunchAgents/org.evil.agent.plist", "org.evil.agent");
    const std::string daemon = plist(f.root + "/Library/LaunchDaemons/org.evil.daemon.plist", "org.evil.daemon");
    const std::vector<ScanItem> items{threat(engine, bundle), threat(engine, agent),
                                      threat(engine, daemon, Privilege::admin)};

    const CleanReport report = engine.clean(items, nullptr, CancellationFlag());

    EXPECT_TRUE(program.alive());
    EXPECT_TRUE(runner.calls().empty());
    EXPECT_TRUE(administrator->requests.empty());
    for (const std::string& path : {bundle, agent, daemon}) EXPECT_TRUE(test::exists(path)) << path;
    // Each says what a real clean would have given back.
    ASSERT_EQ(pathsOf(report), (std::vector<std::string>{daemon, bundle, agent}));
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Maps report order back to item order: result 0 is items[2], result 1 is items[0] and
        // result 2 is items[1].
        const ScanItem& item = i == 0 ? items[2] : items[i - 1];
        EXPECT_EQ(report.results[i].outcome, ItemOutcome::removed(item.bytes)) << item.path;
    }
}

// A fixture with two system jobs and two more items that are not: one administrator item in a
// subfolder of the daemons' folder and one user agent.
struct JobsFixture {
    ThreatFixture f;
    test::RecordingRunner runner;
    // Shared with the engine, so a test can still set answer or fail after the engine has been
    // built.
    std::shared_ptr<FakeAdministrator> administrator = std::make_shared<FakeAdministrator>();
    ThreatEngine engine = f.engine(runner.runner(), ::getuid(), administrator);
    std::string daemon = plist(f.root + "/Library/LaunchDaemons/org.evil.daemon.plist", "org.evil.daemon");
    std::string unlabelled = plist(f.root + "/Library/LaunchAgents/org.evil.agent.plist", std::nullopt);
    std::string nested = plist(f.root + "/Library/LaunchDaemons/sub/org.evil.nested.plist", "org.evil.nested");
    std::string userAgent = plist(f.home + "/Library/LaunchAgents/org.evil.mine.plist", "org.evil.mine");

    // Whatever lies under the fixture's root becomes an administrator item, and everything else
    // belongs to the user.
    ScanItem item(const std::string& path) {
        return threat(engine, path, path.starts_with(f.root) ? Privilege::admin : Privilege::user);
    }
};

TEST(ThreatRemoval, SystemJobsGoToRootInOneRequestOfTheirOwn) {
    // The jobs stand second and fourth, mixed with the other items, to show that the engine picks
    // them out and keeps their order among themselves.
    JobsFixture j;
    const std::vector<ScanItem> items{j.item(j.nested), j.item(j.daemon), j.item(j.userAgent), j.item(j.unlabelled)};

    const CleanReport report = j.engine.clean(items, nullptr, CancellationFlag());

    // One request for the jobs, then the item cleaner's own for the other administrator item.
    ASSERT_EQ(j.administrator->requests.size(), 2u);
    EXPECT_EQ(j.administrator->prompts,
              (std::vector<std::string>{ThreatEngine::adminPrompt, ThreatEngine::adminPrompt}));
    const PrivilegedRequest& jobs = j.administrator->requests[0];
    EXPECT_EQ(jobs.version, 1);
    EXPECT_EQ(jobs.uid, ::getuid());
    // A job without a label is sent with an empty text and is still identified by its path. The
    // nested file is absent: being in a subfolder, it is not treated as a system job.
    EXPECT_EQ(jobs.operations,
              (std::vector<PrivilegedOperation>{
                  PrivilegedOperation::LaunchItem{"org.evil.daemon", j.daemon, LaunchItemAction::remove},
                  PrivilegedOperation::LaunchItem{"", j.unlabelled, LaunchItemAction::remove}}));
    ASSERT_EQ(j.administrator->requests[1].operations.size(), 1u);
    // get returns a null pointer for an operation of another kind, so this must hold before the
    // path is read through it.
    ASSERT_NE(j.administrator->requests[1].operations[0].get<PrivilegedOperation::Remove>(), nullptr);
    EXPECT_EQ(j.administrator->requests[1].operations[0].get<PrivilegedOperation::Remove>()->path, j.nested);

    // The jobs first, then the item cleaner's report; only the user's agent was booted out.
    EXPECT_EQ(pathsOf(report), (std::vector<std::string>{j.daemon, j.unlabelled, j.userAgent, j.nested}));
    // The size is the one stored in the item. The fake deleted nothing, so the engine goes by the
    // answer and does not look at the disk.
    EXPECT_EQ(report.results[0].outcome, ItemOutcome::removed(items[1].bytes));
    EXPECT_EQ(report.results[1].outcome, ItemOutcome::removed(items[3].bytes));
    EXPECT_TRUE(report.results[2].outcome.isRemoved());
    EXPECT_FALSE(report.cancelled);
    // The system jobs must not appear among the user's launchctl calls; root handles them within
    // the request.
    EXPECT_EQ(j.runner.count("/bin/launchctl"), 1u);
    EXPECT_EQ(j.runner.calls()[0].back(), j.userAgent);
}

TEST(ThreatRemoval, EachJobTakesTheAnswerWithItsIndex) {
    struct Case {
        const char* what;
        // Index 0 is the daemon and index 1 the unlabelled job, whatever their order in this list.
        std::vector<PrivilegedResult> results;
        std::function<void()> fail;
        std::string daemon, unlabelled;  // the failure texts; empty: removed
    };
    const std::string cancelled = PrivilegedError::cancelled().errorDescription();
    // In the second case the answer for index 1 comes first and has no message, so the unlabelled
    // job gets the general text, while the daemon gets the message of index 0. A PrivilegedError
    // keeps its own wording, but the text of another exception, "pipe broke", is replaced by a
    // general one.
    const std::vector<Case> cases{
        {"both done", {{0, true, 0, ""}, {1, true, 0, ""}}, nullptr, "", ""},
        {"refused, with and without a message",
         {{1, false, 0, ""}, {0, false, 0, "Operation not permitted"}}, nullptr, "Operation not permitted",
         ThreatEngine::notRemovedText},
        {"one result missing", {{1, true, 0, ""}}, nullptr, ThreatEngine::notRemovedText, ""},
        {"the first of one index counts", {{0, false, 0, "first"}, {0, true, 0, ""}, {1, true, 0, ""}}, nullptr,
         "first", ""},
        {"prompt cancelled", {}, [] { throw PrivilegedError::cancelled(); }, cancelled, cancelled},
        {"too many", {}, [] { throw PrivilegedError::tooLarge(); }, PrivilegedError::tooLarge().errorDescription(),
         PrivilegedError::tooLarge().errorDescription()},
        {"another error", {}, [] { throw std::runtime_error("pipe broke"); }, ThreatEngine::didNotFinishText,
         ThreatEngine::didNotFinishText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fixture for each case, since the requests add up in the fake and exactly one is
        // expected at the end.
        JobsFixture j;
        // Refers to the case instead of copying it, which holds because clean returns within the
        // same turn of the loop.
        j.administrator->answer = [&](const PrivilegedRequest&) { return PrivilegedResponse(c.results); };
        j.administrator->fail = c.fail;
        const std::vector<ScanItem> items{j.item(j.daemon), j.item(j.unlabelled)};

        const CleanReport report = j.engine.clean(items, nullptr, CancellationFlag());

        ASSERT_EQ(report.results.size(), 2u);
        auto expected = [](const std::string& failure, const ScanItem& item) {
            return failure.empty() ? ItemOutcome::removed(item.bytes) : ItemOutcome::failed(failure);
        };
        EXPECT_EQ(report.results[0].outcome, expected(c.daemon, items[0]));
        EXPECT_EQ(report.results[1].outcome, expected(c.unlabelled, items[1]));
        // One request even after a failure: the engine does not ask again, and there is no other
        // administrator item that would need a second prompt.
        EXPECT_EQ(j.administrator->requests.size(), 1u);
    }
}

// The daemon goes through the engine's own request and the nested file through the item cleaner's.
// Cancelling the first does not hold back the second, so the fake is asked twice and refuses both
// times.
TEST(ThreatRemoval, ACancelledPromptLeavesTheRestToTheItemCleaner) {
    JobsFixture j;
    j.administrator->fail = [] { throw PrivilegedError::cancelled(); };
    const std::vector<ScanItem> items{j.item(j.daemon), j.item(j.nested)};

    const CleanReport report = j.engine.clean(items, nullptr, CancellationFlag());

    EXPECT_EQ(j.administrator->requests.size(), 2u);
    ASSERT_EQ(pathsOf(report), (std::vector<std::string>{j.daemon, j.nested}));
    const std::string text = PrivilegedError::cancelled().errorDescription();
    EXPECT_EQ(report.results[0].outcome, ItemOutcome::failed(text));
    // The item cleaner words its own outcome.
    EXPECT_EQ(report.results[1].outcome, ItemOutcome::skipped(text));
}

TEST(ThreatRemoval, WithoutTheAdministratorToolTheOthersStillGo) {
    ThreatFixture f;
    // Built without an administrator, so there is nobody to send the system job to. It fails with
    // a text of its own, and the user's download is still handled.
    const ThreatEngine engine = f.engine();
    const std::string daemon = plist(f.root + "/Library/LaunchDaemons/org.evil.daemon.plist", "org.evil.daemon");
    const std::string download = f.bad(f.home + "/Downloads/evil");
    const std::vector<ScanItem> items{threat(engine, download), threat(engine, daemon, Privilege::admin)};

    const CleanReport report = engine.clean(items, nullptr, CancellationFlag());

    ASSERT_EQ(pathsOf(report), (std::vector<std::string>{daemon, download}));
    EXPECT_EQ(report.results[0].outcome, ItemOutcome::failed(ThreatEngine::noToolText));
    EXPECT_TRUE(report.results[1].outcome.isRemoved());
    EXPECT_FALSE(test::exists(download));
    EXPECT_TRUE(test::exists(daemon));
}

TEST(ThreatRemoval, ACancelledCleanStillSendsTheJobsAndSaysSo) {
    JobsFixture j;
    const std::vector<ScanItem> items{j.item(j.userAgent), j.item(j.daemon)};
    std::vector<ScanProgress> progress;
    CancellationFlag cancel;
    // The flag is up before clean begins, so it shows what is done regardless of a stop.
    cancel.cancel();

    const CleanReport report =
        j.engine.clean(items, [&](const ScanProgress& p) { progress.push_back(p); }, cancel);

    EXPECT_EQ(j.administrator->requests.size(), 1u);
    // The user's agent is missing from the report altogether instead of being listed as skipped;
    // the cancelled flag tells the caller that the report is incomplete.
    EXPECT_EQ(pathsOf(report), (std::vector<std::string>{j.daemon}));
    EXPECT_TRUE(report.cancelled);
    EXPECT_TRUE(test::exists(j.userAgent));
    // Progress comes from the item cleaner alone.
    ASSERT_FALSE(progress.empty());
    // A cancelled clean still ends its progress with "Done", so whoever shows it gets a final
    // report.
    EXPECT_EQ(progress.back().phase, "Done");
}

// The report on one file.

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // For "a\nb" the loop finds the break at 1, stores "a" and goes on from 2; there is no further
    // break, so the rest, "b", is added below. Text that ends in a line break gives an empty last
    // entry, so comparisons also notice a stray one.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    out.push_back(text.substr(start));
    return out;
}

// du -s gives one total for a whole folder and -B1 counts in bytes, so this is the space taken on
// disk and not the length of the content. stoll stops at the tab before the path.
std::string sizeLine(const std::string& path) {
    test::CommandOutput du = test::shell("du -sB1 " + test::quote(path));
    return "Size: " + Bytes::string(std::stoll(du.out));
}

TEST(ThreatReport, ADownloadedScriptNamesWhereItCameFrom) {
    ThreatFixture f;
    const std::string script = writeFile(f.home + "/Downloads/install.sh", "#!/bin/sh\necho installing\n", 0755);
    // The attribute holds a property list with two addresses. Only the first is expected in the
    // report.
    const std::string origins = PropertyList(PropertyList::Array{"https://example.com/install.sh",
                                                                 "https://example.com/"})
                                    .toXML();
    // The length is passed separately, so no terminating zero is stored. A file system that
    // refuses user attributes ends the test here.
    ASSERT_EQ(::lsetxattr(script.c_str(), "user.com.apple.metadata:kMDItemWhereFroms", origins.data(), origins.size(), 0),
              0);

    // The digest comes from sha256sum, so the expected value does not depend on the code under
    // test.
    EXPECT_EQ(lines(ThreatEngine::report(script, *f.signing)),
              (std::vector<std::string>{"File name: install.sh", sizeLine(script),
                                        "SHA-256: " + test::digestBy("sha256sum", script), "Signed: no",
                                        "Downloaded from: https://example.com/install.sh"}));
}

TEST(ThreatReport, ABundleHasNoDigestAndItsWholeSize) {
    ThreatFixture f;
    const std::string bundle = f.home + "/Applications/Big.app";
    // Two files in different subfolders, so neither the folder's own entry nor the main program
    // alone would give the right size.
    writeFile(bundle + "/Contents/MacOS/Big", test::randomBytes(3'000'000, 3));
    writeFile(bundle + "/Contents/Resources/data", test::randomBytes(2'000'000, 4));

    const std::vector<std::string> report = lines(ThreatEngine::report(bundle, *f.signing));

    // Without the origin attribute there is no "Downloaded from" line at all, which leaves four.
    ASSERT_EQ(report.size(), 4u);
    EXPECT_EQ(report[0], "File name: Big.app");
    EXPECT_EQ(report[1], sizeLine(bundle));
    EXPECT_EQ(report[2], "SHA-256: not readable");
    EXPECT_EQ(report[3], "Signed: no");
}

TEST(ThreatReport, TheSignatureLines) {
    struct Case {
        const char* what;
        platform::SigningInformation signing;
        std::vector<std::string> expected;
    };
    // The "Signed" line depends on the identifier and the flags, and the team line on the team
    // alone. That is why the last case reports "no" and still names a team.
    const std::vector<Case> cases{
        {"a developer's", {.identifier = PropertyList("org.example.tool"), .flags = PropertyList(std::int64_t{0}),
                           .teamIdentifier = PropertyList("ABCDE12345")},
         {"Signed: yes", "Developer team: ABCDE12345"}},
        {"ad hoc", {.identifier = PropertyList("tool"), .flags = PropertyList(platform::adHocSigningFlag)},
         {"Signed: without a developer (ad hoc)"}},
        {"a team but no identifier", {.teamIdentifier = PropertyList("ABCDE12345")},
         {"Signed: no", "Developer team: ABCDE12345"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThreatFixture f;
        const std::string tool = writeFile(f.home + "/Downloads/tool", test::machO(4096));
        f.signing->set(tool, c.signing);

        // Goes through an engine instead of handing over the signing source, so it also shows that
        // the engine uses the one it was given.
        const std::vector<std::string> report = lines(f.engine().report(tool));

        // Name, size and digest come first in every report. The first case adds two lines and so
        // needs five.
        ASSERT_EQ(report.size(), 3 + c.expected.size());
        EXPECT_EQ(report[2], "SHA-256: " + test::digestBy("sha256sum", tool));
        EXPECT_EQ(std::vector<std::string>(report.begin() + 3, report.end()), c.expected);
    }
}

TEST(ThreatReport, AFIFOIsNotReadAndDoesNotWait) {
    // Opening a FIFO for reading waits until somebody opens it for writing, and nobody does here.
    // The guard is set up before anything could wait.
    test::HangGuard guard;
    ThreatFixture f;
    const std::string fifo = f.home + "/Downloads/pipe.zip";
    // mkfifo does not create missing parent folders.
    test::makeDirs(f.home + "/Downloads");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);

    EXPECT_EQ(lines(ThreatEngine::report(fifo, *f.signing)),
              (std::vector<std::string>{"File name: pipe.zip", "Size: 0 KB", "SHA-256: not readable", "Signed: no"}));
}

}  // namespace
}  // namespace kiv
