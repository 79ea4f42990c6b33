// The Smart Scan over stand-ins for the other engines: what runs at once, what each part is given,
// how a failure or Stop ends every child, and the merged progress.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <set>
#include <stdexcept>
#include <thread>

#include "CleanerCore/Cancelled.h"
#include "SmartScanEngine/SmartScanEngine.h"
#include "SmartScanTestSupport.h"

namespace kiv {
namespace {

using namespace std::chrono_literals;
using test::category;
using test::group;
using test::result;
using test::shape;

// Bounds every wait of a stand-in, so a Smart Scan that never lets one go fails instead of hanging.
constexpr auto patience = 60s;

// What the stand-ins did, seen from any thread.
class Log {
public:
    // Notes form a set, so a repeated call leaves one entry and the log shows that something
    // happened, not how often. A note by itself releases no waiter, because both waits below look
    // only at started_.
    void note(const std::string& what) {
        std::lock_guard g(lock_);
        notes_.insert(what);
        changed_.notify_all();
    }
    bool has(const std::string& what) const {
        std::lock_guard g(lock_);
        return notes_.contains(what);
    }
    std::set<std::string> notes() const {
        std::lock_guard g(lock_);
        return notes_;
    }
    // Notes "started <name>" and waits until `count` stand-ins have started.
    bool startAndWaitFor(const std::string& name, int count) {
        std::unique_lock g(lock_);
        notes_.insert("started " + name);
        ++started_;
        changed_.notify_all();
        return changed_.wait_for(g, patience, [&] { return started_ >= count; });
    }
    bool waitForStarts(int count) {
        std::unique_lock g(lock_);
        return changed_.wait_for(g, patience, [&] { return started_ >= count; });
    }

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::set<std::string> notes_;
    int started_ = 0;
};

// Returns once the flag is raised (noting "<name> stopped" a little later, so that a Smart Scan
// that did not wait for it is seen to return first), or after the patience runs out.
bool waitForFlag(Log& log, const std::string& name, const CancellationFlag& flag) {
    const auto end = std::chrono::steady_clock::now() + patience;
    while (!flag.isCancelled() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
    // The flag is read once more after the loop, so one raised right at the deadline still counts
    // as a stop. On a timeout nothing is noted, and the missing "stopped" entry then fails the
    // test that expects it.
    if (!flag.isCancelled()) return false;
    std::this_thread::sleep_for(30ms);
    log.note(name + " stopped");
    return true;
}

// The path doubles as the name, and every other field keeps its default. The tests tell apps apart
// by path.
InstalledApp app(const std::string& path) {
    InstalledApp a;
    a.path = path;
    a.name = path;
    return a;
}

const Date start = dateFromSeconds(1'800'000'000);

// Stand-ins that answer at once and note each call.
SmartScanEngine::Operations quickOperations(Log& log) {
    // The lambdas keep a reference to the log, so the log must outlive every engine built from
    // these operations. Tests replace single entries before they build the engine.
    SmartScanEngine::Operations ops;
    ops.junkScan = [&log](const ScanContext&, const ProgressCallback&, const CancellationFlag&) {
        log.note("junk");
        return result({category("caches", {group("g", {"/h/Library/Caches/com.gone", "/h/Library/Caches/x"})})});
    };
    ops.catalogue = [&log](const ScanContext&, const CancellationFlag&) {
        log.note("catalogue");
        return std::vector<InstalledApp>{app("/Applications/A.app")};
    };
    ops.leftovers = [&log](const ScanContext&, const std::vector<InstalledApp>& apps) {
        // The number of apps is part of the note, so a test can tell which list reached the
        // leftovers search: "leftovers of 1" stands for the single app of the catalogue above.
        log.note("leftovers of " + std::to_string(apps.size()));
        return result({category("gone", {group("com.gone", {"/h/Library/Caches/com.gone/d", "/h/Library/Prefs/p"})})});
    };
    ops.filesScan = [&log](const ScanContext&, ClutterParts, const ProgressCallback&, CancellationFlag&) {
        log.note("files");
        return result({category("large", {group("f", {"/h/big1", "/h/big2", "/h/big3"})})});
    };
    ops.threatScan = [&log](const ScanContext&, const ThreatScanOptions&, const CancellationFlag&) {
        log.note("threats");
        return result({category("threats", {group("t", {"/h/Downloads/bad"})})});
    };
    ops.installedApps = [&log](const ScanContext&) {
        log.note("installedApps");
        return std::vector<InstalledApp>{};
    };
    ops.checkUpdates = [&log](const std::vector<InstalledApp>&) {
        log.note("checkUpdates");
        return std::vector<AppUpdate>{};
    };
    ops.clean = [&log](const ItemsToClean&, const ProgressCallback&, const CancellationFlag&) {
        log.note("clean");
        return CleanReport{};
    };
    ops.executableExists = [&log](const std::string& path) {
        log.note("exists " + path);
        return true;
    };
    ops.clock = [] { return start; };
    return ops;
}

const ScanContext context{Locations("/h", "/", 501), false, {}, {}, {}};

TEST(SmartScanRun, StartsEveryPartBeforeWaitingForAnyAndGivesEachWhatItNeeds) {
    Log log;
    auto ops = quickOperations(log);
    // Junk, catalogue, files, threats and installed apps each block until all five have started.
    // The leftovers search and the updates check stay out of the count, since they need the lists
    // that the catalogue and the installed apps return; counting them would make the barrier
    // impossible to pass.
    constexpr int children = 5;
    std::optional<ClutterParts> fileParts;
    std::optional<ThreatScanOptions> threatOptions;
    std::vector<std::string> checked;
    const auto junk = ops.junkScan;
    ops.junkScan = [&, junk](const ScanContext& c, const ProgressCallback& p, const CancellationFlag& f) {
        // Checking the wait here is enough for all five. If the engine started any child only
        // after junk had ended, junk's own wait would run out and the scan would fail with this
        // error.
        if (!log.startAndWaitFor("junk", children)) throw std::runtime_error("junk was awaited alone");
        return junk(c, p, f);
    };
    ops.catalogue = [&](const ScanContext&, const CancellationFlag&) {
        log.startAndWaitFor("catalogue", children);
        return std::vector<InstalledApp>{app("/Applications/A.app"), app("/Applications/B.app")};
    };
    const auto files = ops.filesScan;
    ops.filesScan = [&, files](const ScanContext& c, ClutterParts parts, const ProgressCallback& p, CancellationFlag& f) {
        log.startAndWaitFor("files", children);
        // Written on a child's thread without a lock and read by the test after scan returns. That
        // is sound only because scan waits for its children before it returns; the same holds for
        // threatOptions and checked.
        fileParts = parts;
        return files(c, parts, p, f);
    };
    const auto threats = ops.threatScan;
    ops.threatScan = [&, threats](const ScanContext& c, const ThreatScanOptions& o, const CancellationFlag& f) {
        log.startAndWaitFor("threats", children);
        threatOptions = o;
        return threats(c, o, f);
    };
    ops.installedApps = [&](const ScanContext&) {
        log.startAndWaitFor("installedApps", children);
        // Apps and audio plug-ins are mixed on purpose: of these four only A.app and C.app may
        // reach the updates check, in this order.
        return std::vector<InstalledApp>{app("/Applications/A.app"), app("/Library/Audio/Plug-Ins/Components/S.component"),
                                         app("/Applications/C.app"), app("/Library/Audio/Plug-Ins/VST3/T.vst3")};
    };
    ops.checkUpdates = [&](const std::vector<InstalledApp>& apps) {
        for (const auto& a : apps) checked.push_back(a.path);
        return std::vector<AppUpdate>{AppUpdate{app("/Applications/A.app"), "1", "2", AppUpdate::AppStore{*platform::URL::fromString("https://apps.example/a")}}};
    };
    const SmartScanEngine engine(ops);
    std::vector<ScanProgress> reports;
    CancellationFlag cancel;
    const SmartScanEngine::LastRun lastRun = {{SpeedTask::Kind::flushDNS, start - 60s}};
    const SmartScanResult r = engine.scan(context, SmartScanParts{SmartScanParts::all}, lastRun,
                                          [&](const ScanProgress& p) { reports.push_back(p); }, cancel);

    for (const char* child : {"junk", "catalogue", "files", "threats", "installedApps"})
        EXPECT_TRUE(log.has(std::string("started ") + child)) << child;
    EXPECT_TRUE(log.has("leftovers of 2")) << "the catalogue's apps, unfiltered";
    EXPECT_EQ(checked, (std::vector<std::string>{"/Applications/A.app", "/Applications/C.app"})) << "plug-ins dropped";
    EXPECT_EQ(fileParts, ClutterParts{ClutterParts::large | ClutterParts::duplicates});
    EXPECT_EQ(threatOptions, (ThreatScanOptions{ThreatDepth::quick, false, false, false, false}));

    // The shared cache folder stays in junk; the leftover inside it goes.
    EXPECT_EQ(shape(r.junk), "caches[g(/h/Library/Caches/com.gone /h/Library/Caches/x)]");
    // Of the two leftovers, com.gone/d lies inside the com.gone folder that junk already lists and
    // is dropped, while Prefs/p lies under no junk path and stays.
    EXPECT_EQ(shape(r.leftovers), "gone[com.gone(/h/Library/Prefs/p)]");
    EXPECT_EQ(shape(r.files), "large[f(/h/big1 /h/big2 /h/big3)]");
    EXPECT_EQ(r.threatCount(), 1);
    ASSERT_TRUE(r.updates);
    EXPECT_EQ(r.updates->size(), 1u);
    ASSERT_TRUE(r.speedTasks);
    // The expected list is worked out from the same last-run map, the same time and the full set
    // of tasks, so the comparison shows that the engine handed on all three unchanged. The
    // flushDNS run of a minute earlier gives the map something to matter for.
    std::vector<SpeedTask> expected = SmartScanEngine::suggestedTasks(lastRun, start, SpeedTasks::all());
    EXPECT_EQ(*r.speedTasks, expected);
    EXPECT_TRUE(log.has(std::string("exists ") + std::string(SpeedTasks::freeMemoryTool)));
    EXPECT_EQ(r.finishedAt, start);

    // "Done" counts what may be removed, and nothing else: three items of ten bytes each.
    ASSERT_EQ(reports.size(), 1u);
    // The three are the two cache paths and the one leftover that remains, 3 x 10 = 30 bytes. The
    // three big files and the threat are in the result but not in this count.
    EXPECT_EQ(reports.back(), (ScanProgress{"Done", std::nullopt, 1.0, 3, 30}));
}

TEST(SmartScanRun, MergesTheProgressOfJunkAndFilesAndEndsWithDone) {
    Log log;
    auto ops = quickOperations(log);
    ops.junkScan = [](const ScanContext&, const ProgressCallback& progress, const CancellationFlag&) {
        progress(ScanProgress{"Looking for junk", "caches", 0.5, 4, 400});
        return result({category("caches", {group("g", {"/h/a"})})});
    };
    ops.filesScan = [](const ScanContext&, ClutterParts, const ProgressCallback& progress, CancellationFlag&) {
        progress(ScanProgress{"Looking through your files", std::nullopt, 0.25, 7, 9000});
        return result({category("large", {group("f", {"/h/big"})})});
    };
    const SmartScanEngine engine(ops);
    // Junk and files may report from different threads, so the handler guards the vector itself.
    std::mutex lock;
    std::vector<ScanProgress> reports;
    CancellationFlag cancel;
    engine.scan(context, SmartScanParts{SmartScanParts::junk, SmartScanParts::files}, {},
                [&](const ScanProgress& p) {
                    std::lock_guard g(lock);
                    reports.push_back(p);
                },
                cancel);
    // One report from junk, one from files and the closing one. The loop below takes only the
    // first two, whose order is open.
    ASSERT_EQ(reports.size(), 3u);
    std::set<std::string> phases;
    for (size_t i = 0; i < 2; ++i) {
        phases.insert(reports[i].phase);
        // Either order may come: files first gives 7 items and no bytes, then 11 items and junk's bytes.
        const bool junkHasReported = reports[i].phase == "Looking for junk" || reports[i].itemsFound == 11;
        // With junk first, the reports show 4 items and then 4 + 7 = 11, both with 400 bytes. The
        // 9000 bytes that files reports are never added, in either order.
        EXPECT_EQ(reports[i].bytesFound, junkHasReported ? 400 : 0);
    }
    EXPECT_EQ(phases, (std::set<std::string>{"Looking for junk", "Looking through your files"}));
    // The closing report is counted afresh from the results: one junk item of ten bytes, not the
    // 11 items of the running total. The big file is left out.
    EXPECT_EQ(reports.back(), (ScanProgress{"Done", std::nullopt, 1.0, 1, 10}));
}

TEST(SmartScanRun, AJunkOrFilesFailureStopsTheOthersAndWaitsForThem) {
    struct Case {
        const char* name;
        bool junkFails, filesFails;
        std::string error;
        std::set<std::string> stopped;
    };
    // A child that fails by itself is not in its row's set, as it never waits for the flag. In the
    // last row junk and catalogue finish normally, which leaves only threats to be stopped.
    const Case cases[] = {
        {"junk alone", true, false, "junk broke", {"catalogue stopped", "files stopped", "threats stopped"}},
        {"junk and files: junk's error", true, true, "junk broke", {"catalogue stopped", "threats stopped"}},
        {"files alone", false, true, "files broke", {"threats stopped"}},
    };
    for (const Case& c : cases) {
        Log log;
        auto ops = quickOperations(log);
        constexpr int children = 4;  // all but the updates check, which takes no flag
        const auto junk = ops.junkScan;
        ops.junkScan = [&, junk](const ScanContext& x, const ProgressCallback& p, const CancellationFlag& f) {
            log.startAndWaitFor("junk", children);
            // Thrown only after all four have started, so there are running children to stop and
            // to wait for. With both failures set, files throws at about the same moment and
            // junk's error must still win.
            if (c.junkFails) throw std::runtime_error("junk broke");
            return junk(x, p, f);
        };
        const auto catalogue = ops.catalogue;
        ops.catalogue = [&, catalogue](const ScanContext& x, const CancellationFlag& f) {
            log.startAndWaitFor("catalogue", children);
            // Waits only when junk is the one to fail. When files fails alone the catalogue
            // answers normally, so no "catalogue stopped" is expected.
            if (c.junkFails) waitForFlag(log, "catalogue", f);
            return catalogue(x, f);
        };
        // The return type must be spelled out, because the compiler cannot deduce one from the
        // empty braces returned below.
        ops.filesScan = [&](const ScanContext&, ClutterParts, const ProgressCallback&, CancellationFlag& f) -> ScanResult {
            log.startAndWaitFor("files", children);
            if (c.filesFails) throw std::runtime_error("files broke");
            // An empty result here means the flag was never raised. No "files stopped" is noted
            // then, and the comparison of the sets reports it.
            if (!waitForFlag(log, "files", f)) return {};
            throw Cancelled();
        };
        ops.threatScan = [&](const ScanContext&, const ThreatScanOptions&, const CancellationFlag& f) -> ScanResult {
            log.startAndWaitFor("threats", children);
            waitForFlag(log, "threats", f);
            throw Cancelled();
        };
        const SmartScanEngine engine(ops);
        std::vector<ScanProgress> reports;
        CancellationFlag cancel;
        try {
            engine.scan(context, SmartScanParts{SmartScanParts::all}, {},
                        [&](const ScanProgress& p) { reports.push_back(p); }, cancel);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const std::runtime_error& e) {
            // The text of the error shows which child's failure reached the caller. A Cancelled
            // from a child that was merely stopped must not take its place.
            EXPECT_EQ(std::string(e.what()), c.error) << c.name;
        }
        std::set<std::string> stopped;
        for (const auto& n : log.notes())
            if (n.ends_with(" stopped")) stopped.insert(n);
        EXPECT_EQ(stopped, c.stopped) << c.name << ": stopped, and ended before the Smart Scan did";
        EXPECT_TRUE(reports.empty()) << c.name << ": no Done";
        // The children saw a raised flag while this one stayed down, so the engine stops them
        // through a flag of its own.
        EXPECT_FALSE(cancel.isCancelled()) << c.name << ": the caller's flag is the caller's";
    }
}

TEST(SmartScanRun, AFailedMalwareCheckLeavesThreatsUnchecked) {
    // The second failure is a Cancelled thrown although nobody asked for a stop. It must count as
    // a failed check like the first, and not end the whole scan.
    const std::function<void()> failures[] = {[] { throw std::runtime_error("lists unreadable"); },
                                              [] { throw Cancelled(); }};
    for (const auto& fail : failures) {
        Log log;
        auto ops = quickOperations(log);
        ops.threatScan = [&](const ScanContext&, const ThreatScanOptions&, const CancellationFlag&) -> ScanResult {
            fail();
            return {};
        };
        CancellationFlag cancel;
        const SmartScanResult r =
            SmartScanEngine(ops).scan(context, SmartScanParts{SmartScanParts::all}, {}, nullptr, cancel);
        // The count is 0 both for a check that found nothing and for one that never finished, so
        // only the unset field tells the two apart.
        EXPECT_FALSE(r.threats);
        EXPECT_EQ(r.threatCount(), 0);
        EXPECT_TRUE(r.junk && r.leftovers && r.files && r.updates && r.speedTasks);
    }
}

TEST(SmartScanRun, RunsOnlyTheChosenPartsThatHaveAnEngine) {
    struct Case {
        const char* name;
        SmartScanParts parts;
        bool threatEngine, updatesEngine;
        std::set<std::string> calls;
        std::string fields;  // j l f s t u: the fields set
    };
    // The third row has no "installedApps" among its calls: without an updates engine even the
    // list for it is not read. The "leftovers of 1" comes from the one app in the quick catalogue.
    const Case cases[] = {
        {"none", SmartScanParts{}, true, true, {}, ""},
        {"speed alone calls no engine",
         SmartScanParts{SmartScanParts::speed},
         true,
         true,
         {"exists /usr/sbin/sysctl", "exists /usr/bin/run-parts"},
         "s"},
        {"all without threat and updates engines",
         SmartScanParts{SmartScanParts::all},
         false,
         false,
         {"junk", "catalogue", "leftovers of 1", "files", "exists /usr/sbin/sysctl", "exists /usr/bin/run-parts"},
         "jlfs"},
        {"threats and updates",
         SmartScanParts{SmartScanParts::threats, SmartScanParts::updates},
         true,
         true,
         {"threats", "installedApps", "checkUpdates"},
         "tu"},
    };
    for (const Case& c : cases) {
        Log log;
        auto ops = quickOperations(log);
        // An empty function stands for an engine that is not there. The part is then skipped and
        // its field left unset, even if it was chosen.
        if (!c.threatEngine) ops.threatScan = nullptr;
        if (!c.updatesEngine) ops.checkUpdates = nullptr;
        std::vector<ScanProgress> reports;
        CancellationFlag cancel;
        const SmartScanResult r =
            SmartScanEngine(ops).scan(context, c.parts, {}, [&](const ScanProgress& p) { reports.push_back(p); }, cancel);
        // The whole set is compared, so a call too many fails the test just as a missing one does.
        EXPECT_EQ(log.notes(), c.calls) << c.name;
        std::string fields;
        if (r.junk) fields += "j";
        if (r.leftovers) fields += "l";
        if (r.files) fields += "f";
        if (r.speedTasks) fields += "s";
        if (r.threats) fields += "t";
        if (r.updates) fields += "u";
        EXPECT_EQ(fields, c.fields) << c.name;
        EXPECT_EQ(r.finishedAt, start) << c.name;
        // Asserted rather than expected, because back() on an empty vector is undefined.
        ASSERT_FALSE(reports.empty()) << c.name;
        EXPECT_EQ(reports.back().phase, "Done") << c.name;
        if (c.parts == SmartScanParts{}) {
            // With nothing chosen the scan still succeeds and sends its closing report, with zero
            // items and zero bytes.
            EXPECT_EQ(reports, (std::vector<ScanProgress>{{"Done", std::nullopt, 1.0, 0, 0}}));
            EXPECT_TRUE(r.removable().categories.empty());
        }
    }
}

TEST(SmartScanRun, TheCallersFlagStopsEveryChild) {
    Log log;
    auto ops = quickOperations(log);
    constexpr int children = 4;
    ops.junkScan = [&](const ScanContext&, const ProgressCallback&, const CancellationFlag& f) -> ScanResult {
        log.startAndWaitFor("junk", children);
        waitForFlag(log, "junk", f);
        throw Cancelled();
    };
    ops.catalogue = [&](const ScanContext&, const CancellationFlag& f) {
        log.startAndWaitFor("catalogue", children);
        waitForFlag(log, "catalogue", f);
        // Unlike the others, a stopped catalogue returns a list, here an empty one, instead of
        // throwing. An engine that went on with it would leave the note "leftovers of 0", which
        // the end of the test rules out.
        return std::vector<InstalledApp>{};
    };
    ops.filesScan = [&](const ScanContext&, ClutterParts, const ProgressCallback&, CancellationFlag& f) -> ScanResult {
        log.startAndWaitFor("files", children);
        waitForFlag(log, "files", f);
        throw Cancelled();
    };
    ops.threatScan = [&](const ScanContext&, const ThreatScanOptions&, const CancellationFlag& f) -> ScanResult {
        log.startAndWaitFor("threats", children);
        waitForFlag(log, "threats", f);
        throw Cancelled();
    };
    CancellationFlag cancel;
    // Raises the flag only once all four are running, so each is stopped in the middle of its work
    // and not before it begins. If the starts never come, the flag still goes up after the
    // patience.
    std::thread stop([&] {
        log.waitForStarts(children);
        cancel.cancel();
    });
    EXPECT_THROW(SmartScanEngine(ops).scan(context, SmartScanParts{SmartScanParts::all}, {}, nullptr, cancel), Cancelled);
    // Must come before the log and the flag go out of scope, as the thread uses both; destroying a
    // thread that was not joined would also end the program.
    stop.join();
    for (const char* child : {"junk", "catalogue", "files", "threats"})
        EXPECT_TRUE(log.has(std::string(child) + " stopped")) << child;
    EXPECT_FALSE(log.has("leftovers of 0")) << "a listing cut short finds no leftovers";
}

TEST(SmartScanRun, AStoppedScanOfPartsThatCannotFailIsNoResult) {
    Log log;
    auto ops = quickOperations(log);
    CancellationFlag cancel;
    cancel.cancel();
    std::vector<ScanProgress> reports;
    EXPECT_THROW(SmartScanEngine(ops).scan(context, SmartScanParts{SmartScanParts::apps, SmartScanParts::speed}, {},
                                           [&](const ScanProgress& p) { reports.push_back(p); }, cancel),
                 Cancelled);
    EXPECT_TRUE(reports.empty());
}

TEST(SmartScanClean, HandsTheItemsToTheJunkEngine) {
    std::vector<std::string> seen;
    const CancellationFlag* flagSeen = nullptr;
    // Only the clean operation is set, so the clean has nothing else to call.
    SmartScanEngine::Operations ops;
    ops.clean = [&](const ItemsToClean& items, const ProgressCallback& progress, const CancellationFlag& f) {
        for (const auto& i : items) seen.push_back(i.path);
        flagSeen = &f;
        if (progress) progress(ScanProgress{"Cleaning", std::nullopt, 0.5, 0, 0});
        // The true marks the report as cancelled, a value that differs from the default and so
        // shows that the report is passed back as it came.
        return CleanReport{{}, true};
    };
    int reports = 0;
    CancellationFlag cancel;
    const CleanReport report = SmartScanEngine(ops).clean({test::itemAt("/j"), test::itemAt("/l")},
                                                          [&](const ScanProgress&) { ++reports; }, cancel);
    EXPECT_EQ(seen, (std::vector<std::string>{"/j", "/l"}));
    EXPECT_EQ(flagSeen, &cancel);
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(report.cancelled);
}

TEST(SmartScanProgressMerger, TakesTheSmallestFractionAllItemsAndJunksBytes) {
    struct Step {
        std::string part;
        ScanProgress report;
        ScanProgress merged;
    };
    // Each step keeps the latest report of either part. The phase and the detail come from the
    // newest one, items are added up and bytes are junk's alone. Step 2 gives min(0.8, 0.3) = 0.3
    // and 3 + 6 = 9 items. In step 3 files has no fraction, so junk's 0.8 stands and the items are
    // 3 + 7 = 10. Step 4 gives 4 + 7 = 11 items and 150 bytes.
    const Step steps[] = {
        {"files", {"Walking", "x", std::nullopt, 5, 7000}, {"Walking", "x", std::nullopt, 5, 0}},
        {"junk", {"Junk", std::nullopt, 0.8, 3, 100}, {"Junk", std::nullopt, 0.8, 8, 100}},
        {"files", {"Walking", std::nullopt, 0.3, 6, 8000}, {"Walking", std::nullopt, 0.3, 9, 100}},
        {"files", {"Hashing", "y", std::nullopt, 7, 9000}, {"Hashing", "y", 0.8, 10, 100}},
        {"junk", {"Junk", "z", 0.9, 4, 150}, {"Junk", "z", 0.9, 11, 150}},
    };
    std::vector<ScanProgress> got;
    ProgressMerger merger([&](const ScanProgress& p) { got.push_back(p); });
    for (size_t i = 0; i < std::size(steps); ++i) {
        merger.update(steps[i].part, steps[i].report);
        // Every update calls the handler once, before it returns.
        ASSERT_EQ(got.size(), i + 1);
        EXPECT_EQ(got.back(), steps[i].merged) << "step " << i;
    }
    ProgressMerger silent(nullptr);
    silent.update("junk", steps[1].report);  // no handler: nothing to call
}

TEST(SmartScanProgressMerger, TwoScansMayReportAtOnce) {
    // Atomic because the handler may run on either reporting thread.
    std::atomic<int> calls{0};
    std::atomic<bool> wrong{false};
    constexpr int perPart = 20000;
    ProgressMerger merger([&](const ScanProgress& p) {
        ++calls;
        // Each part reports at most 20000 items, so a sum above 40000 would mean a garbled or
        // doubled count. Bytes above 20000 would mean that those of files were added.
        if (p.itemsFound < 0 || p.itemsFound > 2 * perPart || p.bytesFound > perPart) wrong = true;
    });
    const auto report = [&](const std::string& part) {
        // Counting from 1 keeps 1.0 / i defined. Items and bytes rise together while the fraction
        // falls.
        for (int i = 1; i <= perPart; ++i) merger.update(part, ScanProgress{part, std::nullopt, 1.0 / i, i, i});
    };
    std::thread junk(report, "junk"), files(report, "files");
    junk.join();
    files.join();
    EXPECT_FALSE(wrong);
    // No report is dropped or folded into another, even when both parts report at once: 2 x 20000
    // = 40000 calls.
    EXPECT_EQ(calls, 2 * perPart);
    std::optional<ScanProgress> last;
    // A fresh merger fed from one thread, since the order of the last reports above is open. The
    // single byte from files would show as 20001 if it were added to junk's 20000.
    ProgressMerger final([&](const ScanProgress& p) { last = p; });
    final.update("junk", {"j", std::nullopt, std::nullopt, perPart, perPart});
    final.update("files", {"f", std::nullopt, std::nullopt, perPart, 1});
    EXPECT_EQ(last->itemsFound, 2 * perPart);
    EXPECT_EQ(last->bytesFound, perPart);
}

}  // namespace
}  // namespace kiv
