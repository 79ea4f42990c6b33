// The task table, the tasks this machine can run, and one run: Mail first, then every root task
// in one request behind one prompt, one outcome per kind whatever the runner answers.
#include <gtest/gtest.h>

#include <stdexcept>

#include "EngineFixture.h"

namespace kiv {
namespace {

using K = SpeedTask::Kind;
using test::SpeedFixture;

// Keeps order and repeats, so comparing its result checks both the order of a task list and that
// nothing is listed twice.
std::vector<K> kindsOf(const std::vector<SpeedTask>& tasks) {
    std::vector<K> out;
    for (const auto& t : tasks) out.push_back(t.kind);
    return out;
}

// The order matters beyond display: a run sorts its tasks and outcomes by this table, as the run
// test below expects, so moving an entry changes both.
TEST(SpeedTasks, TableOrderAndWhatEachNeeds) {
    const auto& all = SpeedTasks::all();
    EXPECT_EQ(kindsOf(all), (std::vector<K>{K::freeMemory, K::flushDNS, K::speedUpMail, K::thinSnapshots,
                                            K::reindexSpotlight, K::maintenanceScripts, K::repairPermissions}));
    for (const auto& task : all) {
        // Speeding up Mail is the one task that runs without root, which is why a run can still
        // carry it out when there is no runner.
        EXPECT_EQ(task.needsAdministrator, task.kind != K::speedUpMail) << task.id();
        EXPECT_EQ(task.isSuggested, task.kind == K::freeMemory || task.kind == K::flushDNS) << task.id();
        // A task needs the administrator exactly when it maps to a root task. A new kind must
        // change both together, or a run would have nothing to send for it.
        EXPECT_EQ(task.needsAdministrator, maintenanceTask(task.kind).has_value()) << task.id();
        // The id is the raw value of the kind and has to read back to the same kind.
        EXPECT_EQ(speedTaskKindFromRawValue(task.id()), task.kind);
    }
    // The names on the two sides differ here, so the mapping cannot be made by matching names.
    EXPECT_EQ(maintenanceTask(K::repairPermissions), MaintenanceTask::resetHomePermissions);
    // Reading is case-sensitive, and unknown or empty text gives no kind instead of a default.
    EXPECT_EQ(speedTaskKindFromRawValue("FreeMemory"), std::nullopt);
    EXPECT_EQ(speedTaskKindFromRawValue(""), std::nullopt);
}

// Two tasks depend on a tool being present: without sysctl the list loses freeMemory, and without
// run-parts it loses maintenanceScripts. The other five stay even when neither tool is found, and
// the table order is kept.
TEST(SpeedTasks, AvailableAsksForEachToolOnce) {
    const std::string sysctl = "/usr/sbin/sysctl", runParts = "/usr/bin/run-parts";
    struct Case {
        std::set<std::string> present;
        std::vector<K> kinds;
    } cases[] = {
        {{sysctl, runParts},
         {K::freeMemory, K::flushDNS, K::speedUpMail, K::thinSnapshots, K::reindexSpotlight, K::maintenanceScripts,
          K::repairPermissions}},
        {{runParts},
         {K::flushDNS, K::speedUpMail, K::thinSnapshots, K::reindexSpotlight, K::maintenanceScripts, K::repairPermissions}},
        {{sysctl}, {K::freeMemory, K::flushDNS, K::speedUpMail, K::thinSnapshots, K::reindexSpotlight, K::repairPermissions}},
        {{}, {K::flushDNS, K::speedUpMail, K::thinSnapshots, K::reindexSpotlight, K::repairPermissions}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> asked;
        auto tasks = SpeedTasks::available([&](const std::string& path) {
            // Each question is recorded, so asking twice for one path would leave three entries
            // and fail the comparison below.
            asked.push_back(path);
            return c.present.contains(path);
        });
        EXPECT_EQ(kindsOf(tasks), c.kinds);
        // Sorting makes the check independent of the order of asking; the expected list is written
        // in sorted order to match, with /usr/bin before /usr/sbin.
        std::sort(asked.begin(), asked.end());
        EXPECT_EQ(asked, (std::vector<std::string>{runParts, sysctl}));
    }
}

// The parameter type makes a braced list at the call a list of results, so answered({}) is an
// answer with no results at all.
PrivilegedResponse answered(std::vector<PrivilegedResult> results) { return PrivilegedResponse(std::move(results)); }

// The chosen kinds may come in any order and with repeats. The run keeps each kind once, does Mail
// itself, then sends the rest as one request in table order. For example, repairPermissions,
// thinSnapshots, flushDNS, speedUpMail, thinSnapshots gives four outcomes, Mail first, and a
// request of three tasks.
TEST(SpeedRun, OneRequestInTableOrderAndOneOutcomePerKind) {
    const std::string adminPrompt(PerformanceEngine::adminPrompt), freePrompt(PerformanceEngine::freeMemoryPrompt);
    // Having no messages counts as success, so the Mail outcomes below are true with this text.
    const std::string noMail = "Mail has no messages on this Mac yet.";
    const std::string waiting = "Waiting for the administrator password", speeding = "Speeding up Mail";
    using MT = MaintenanceTask;
    struct Case {
        std::string name;
        std::vector<K> kinds;
        // Without a runner Mail still runs, while each root task gets a failed outcome saying that
        // rights are needed; no request is made and the waiting phase is not reported.
        bool withRunner = true;
        // Null leaves the fixture's own answer in place, with which the root tasks below succeed.
        std::function<PrivilegedResponse(const PrivilegedRequest&)> answer;
        // Throws in place of answering. One error then covers every root task in the request: each
        // gets the same text, while Mail's outcome stands because Mail was done before the prompt.
        std::function<void()> fail;
        // The one request's tasks; none when no request may be made.
        std::optional<std::vector<MT>> request;
        // The prompt for freeing memory is used when that is the only root task once repeats are
        // removed; with a second root task the general prompt is shown.
        std::string prompt;
        // One entry per distinct kind, in the order of the run and not the order chosen.
        std::vector<SpeedTaskOutcome> outcomes;
        // One phase for Mail and one for the wait on the password, however many root tasks share
        // the request.
        std::vector<std::string> phases;
    } cases[] = {
        {"nothing chosen", {}, true, nullptr, nullptr, std::nullopt, "", {}, {}},
        {"Mail alone without a runner", {K::speedUpMail}, false, nullptr, nullptr, std::nullopt, "",
         {{K::speedUpMail, true, noMail}}, {speeding}},
        {"Mail alone with a runner", {K::speedUpMail, K::speedUpMail}, true, nullptr, nullptr, std::nullopt, "",
         {{K::speedUpMail, true, noMail}}, {speeding}},
        {"free memory alone", {K::freeMemory}, true, nullptr, nullptr, std::vector<MT>{MT::freeMemory}, freePrompt,
         {{K::freeMemory, true, "macOS dropped the file data it kept in memory."}}, {waiting}},
        {"free memory, repeated, is still alone", {K::freeMemory, K::freeMemory}, true, nullptr, nullptr,
         std::vector<MT>{MT::freeMemory}, freePrompt,
         {{K::freeMemory, true, "macOS dropped the file data it kept in memory."}}, {waiting}},
        {"free memory and DNS", {K::flushDNS, K::freeMemory}, true, nullptr, nullptr,
         std::vector<MT>{MT::freeMemory, MT::flushDNS}, adminPrompt,
         {{K::freeMemory, true, "macOS dropped the file data it kept in memory."}, {K::flushDNS, true, "DNS cache cleared."}},
         {waiting}},
        {"table order, repeats once, Mail first",
         {K::repairPermissions, K::thinSnapshots, K::flushDNS, K::speedUpMail, K::thinSnapshots}, true, nullptr, nullptr,
         std::vector<MT>{MT::flushDNS, MT::thinSnapshots, MT::resetHomePermissions}, adminPrompt,
         {{K::speedUpMail, true, noMail},
          {K::flushDNS, true, "DNS cache cleared."},
          {K::thinSnapshots, true, "Local snapshots removed."},
          {K::repairPermissions, true, "Home folder permissions repaired."}},
         {speeding, waiting}},
        {"answers for indexes 0 and 2 of three, the first of each index counting",
         {K::reindexSpotlight, K::maintenanceScripts, K::thinSnapshots}, true,
         [](const PrivilegedRequest&) {
             // Results are matched by their index in the request, not by their position in the
             // answer. Index 7 lies outside the three tasks and is ignored. For index 2 the first
             // entry says it ran, for index 0 the first says "tmutil refused", and the later
             // entries for both are passed over. Index 1 has no entry, so reindexSpotlight counts
             // as not finished. The text "ran" is not shown: a success gets the task's own
             // sentence.
             return answered({{7, false, 0, "out of range"},
                              {2, true, 0, "ran"},
                              {0, false, 0, "tmutil refused"},
                              {0, true, 0, ""},
                              {2, false, 0, "later"}});
         },
         nullptr, std::vector<MT>{MT::thinSnapshots, MT::reindexSpotlight, MT::maintenanceScripts}, adminPrompt,
         {{K::thinSnapshots, false, "tmutil refused"},
          {K::reindexSpotlight, false, "It did not finish."},
          {K::maintenanceScripts, true, "Maintenance scripts ran."}},
         {waiting}},
        {"a failure without a message", {K::flushDNS}, true,
         [](const PrivilegedRequest&) { return answered({{0, false, 0, ""}}); }, nullptr, std::vector<MT>{MT::flushDNS},
         adminPrompt, {{K::flushDNS, false, "It did not finish."}}, {waiting}},
        {"an empty answer", {K::flushDNS, K::freeMemory}, true, [](const PrivilegedRequest&) { return answered({}); },
         nullptr, std::vector<MT>{MT::freeMemory, MT::flushDNS}, adminPrompt,
         {{K::freeMemory, false, "It did not finish."}, {K::flushDNS, false, "It did not finish."}}, {waiting}},
        {"the prompt dismissed", {K::speedUpMail, K::freeMemory, K::repairPermissions}, true, nullptr,
         [] { throw PrivilegedError::cancelled(); }, std::vector<MT>{MT::freeMemory, MT::resetHomePermissions}, adminPrompt,
         {{K::speedUpMail, true, noMail},
          {K::freeMemory, false, "Cancelled: no password was given."},
          {K::repairPermissions, false, "Cancelled: no password was given."}},
         {speeding, waiting}},
        {"an unreadable answer", {K::flushDNS, K::freeMemory}, true, nullptr, [] { throw PrivilegedError::badResponse(); },
         std::vector<MT>{MT::freeMemory, MT::flushDNS}, adminPrompt,
         {{K::freeMemory, false, "The administrator task gave an answer Kiv Tidewell could not read."},
          {K::flushDNS, false, "The administrator task gave an answer Kiv Tidewell could not read."}},
         {waiting}},
        {"a failed script without text", {K::flushDNS}, true, nullptr, [] { throw PrivilegedError::failed(-60005, ""); },
         std::vector<MT>{MT::flushDNS}, adminPrompt, {{K::flushDNS, false, "The administrator task did not finish."}},
         {waiting}},
        {"another error", {K::flushDNS}, true, nullptr, [] { throw std::runtime_error("The pipe broke."); },
         std::vector<MT>{MT::flushDNS}, adminPrompt, {{K::flushDNS, false, "The pipe broke."}}, {waiting}},
        {"no runner", {K::speedUpMail, K::flushDNS, K::freeMemory}, false, nullptr, nullptr, std::nullopt, "",
         {{K::speedUpMail, true, noMail},
          {K::freeMemory, false, "Administrator rights are needed."},
          {K::flushDNS, false, "Administrator rights are needed."}},
         {speeding}},
    };
    for (const auto& c : cases) {
        // Requests, prompts and the planned answer belong to the fixture, so each case starts with
        // a new one.
        SpeedFixture f;
        f.administrator->answer = c.answer;
        f.administrator->fail = c.fail;
        std::vector<std::string> phases;
        auto outcomes = f.engine(c.withRunner).run(c.kinds, f.context(), false, [&](const ScanProgress& p) {
            // Progress carries the phase alone: no fraction or current item, and counts of zero,
            // since the length of these tasks is not known.
            EXPECT_EQ(p, (ScanProgress{p.phase, std::nullopt, std::nullopt, 0, 0})) << c.name;
            phases.push_back(p.phase);
        });
        EXPECT_EQ(outcomes, c.outcomes) << c.name;
        EXPECT_EQ(phases, c.phases) << c.name;
        // An unset request means the runner must not have been called, which is stronger than an
        // empty list of tasks; there is then no request to look at below.
        if (!c.request) {
            EXPECT_TRUE(f.administrator->requests.empty()) << c.name;
            continue;
        }
        // More than one request would mean more than one password prompt for a single run.
        ASSERT_EQ(f.administrator->requests.size(), 1u) << c.name;
        const PrivilegedRequest& request = f.administrator->requests[0];
        EXPECT_EQ(request.uid, f.uid);
        EXPECT_EQ(request.version, 1);
        // The expected operations are rebuilt in order, because the runner's answers refer to
        // tasks by their index in this list.
        std::vector<PrivilegedOperation> operations;
        for (MT t : *c.request) operations.emplace_back(PrivilegedOperation::RunTask{t});
        EXPECT_EQ(request.operations, operations) << c.name;
        EXPECT_EQ(f.administrator->prompts[0], c.prompt) << c.name;
    }

    // Without a progress callback the run is the same.
    SpeedFixture f;
    // The callback may be left out, so the engine must not call it without checking that it is
    // set.
    EXPECT_EQ(f.engine().run({K::freeMemory}, f.context(), false),
              (std::vector<SpeedTaskOutcome>{{K::freeMemory, true, "macOS dropped the file data it kept in memory."}}));
}

}  // namespace
}  // namespace kiv
