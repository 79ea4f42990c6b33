/*
 * Runs the engine as a whole over a small temporary home and checks which stages run, what they
 * report, how a cancelled scan ends and what cleaning does to the files found. SetUp lays out the
 * tree, and each call to scan builds a new engine on a fixed clock, hands it the fixture's context
 * and appends what it reports to reports and phases. Those lists grow from scan to scan, so a test
 * that compares them after a second scan clears them first. Cleaning gets a runner that only
 * records prompts, so no password is asked for.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CleanerCore/Cancelled.h"
#include "ClutterEngine/ClutterEngine.h"
#include "Fixtures.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

// Takes the place of the privileged side: it keeps the prompt and returns a default response, so a
// test can tell whether an administrator would have been asked, and in what words.
class RecordingRunner : public PrivilegedRunning {
public:
    PrivilegedResponse run(const PrivilegedRequest&, const std::string& prompt) override {
        prompts.push_back(prompt);
        return {};
    }
    std::vector<std::string> prompts;
};

const Date fixedNow = dateFromSeconds(1'750'000'000);

class FilesEngine : public ::testing::Test {
protected:
    test::TempDir dir{"kiv-files-engine"};
    // Members are initialised in the order they are declared: home needs dir, and context needs
    // home, so these three lines must keep their order.
    std::string home = dir.path();
    ScanContext context = test::contextFor(home);
    std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>();
    std::vector<ScanProgress> reports;
    std::vector<std::string> phases;

    void SetUp() override {
        test::sizedFile(home + "/Movies/holiday.mov", 60'000'000);
        // Same size and same seed give the same bytes, so these two are the one pair of
        // duplicates. At 1,500,000 bytes each they stay under the default large-file size, which
        // only the film reaches.
        test::randomFile(home + "/Documents/report.pdf", 1'500'000, 1);
        test::randomFile(home + "/Desktop/report copy.pdf", 1'500'000, 1);
        test::writeFile(home + "/Documents/empty.txt");
        test::writeFile(home + "/Downloads/setup.dmg", "installer");
    }

    ClutterEngine engine(int processors = 4) {
        auto gate = std::make_shared<RemovalGate>(ProtectedPaths(context.locations), false, nullptr);
        ClutterServices services = ClutterServices::current();
        // A fixed clock lets finishedAt be compared exactly.
        services.clock = [] { return fixedNow; };
        return ClutterEngine(std::make_shared<ItemCleaner>(gate, runner, context.locations.userID()), nullptr,
                             services, processors);
    }

    // Scans, raising `cancel` at the first report `stopAt` says yes to.
    ScanResult scan(ClutterParts parts, const std::function<bool(const ScanProgress&)>& stopAt = {},
                    int processors = 4) {
        // A new flag for each scan, so a scan stopped earlier does not stop the next.
        CancellationFlag cancel;
        return engine(processors).scan(context, parts,
                                       [&](const ScanProgress& p) {
                                           reports.push_back(p);
                                           phases.push_back(p.phase);
                                           // The report is stored before the flag goes up, so the
                                           // phase that caused the stop is still the last one in
                                           // phases.
                                           if (stopAt && stopAt(p)) cancel.cancel();
                                       },
                                       cancel);
    }

    static std::vector<std::string> ids(const ScanResult& r) {
        std::vector<std::string> out;
        for (const auto& c : r.categories) out.push_back(c.id);
        return out;
    }
};

TEST_F(FilesEngine, RunsTheChosenStagesWithTheirReports) {
    using P = ClutterParts;
    using Strings = std::vector<std::string>;
    struct Case {
        // Kept as raw bits so that 0, no stage at all, can be a case too.
        std::int64_t parts;
        Strings categories;
        Strings phases;
    };
    const std::string look = "Looking through your files", measure = "Measuring large files", compare = "Comparing files";
    // Comparing reports twice for the single size group, the second time with fraction 1.0. The
    // downloads stage adds no phase of its own, so alone it goes straight to Done.
    for (const Case& c : {Case{P::all, {"large", "duplicates", "downloads"}, {look, measure, compare, compare, "Done"}},
                          Case{P::large, {"large"}, {look, measure, "Done"}},
                          Case{P::duplicates, {"duplicates"}, {look, compare, compare, "Done"}},
                          Case{P::downloads, {"downloads"}, {"Done"}},
                          Case{0, {}, {"Done"}}}) {
        SCOPED_TRACE(c.parts);
        reports.clear();
        phases.clear();
        ScanResult result = scan(ClutterParts{c.parts});
        EXPECT_EQ(ids(result), c.categories);
        EXPECT_EQ(phases, c.phases);
        EXPECT_EQ(result.finishedAt, fixedNow);
        EXPECT_EQ(reports.back(), (ScanProgress{"Done", std::nullopt, 1.0, 0, 0}));
        for (const ScanProgress& p : reports) EXPECT_EQ(p.bytesFound, 0);
        if (c.parts & P::large || c.parts & P::duplicates) {
            EXPECT_EQ(reports.front(), (ScanProgress{look, std::nullopt, std::nullopt, 0, 0}));
        }
        if (c.parts & P::large) {  // the walk took everything from the duplicate minimum up
            // With duplicates chosen the walk takes the film and both reports, 3 files; for large
            // files alone it takes just the film. The 9-byte installer is under both minimums.
            EXPECT_EQ(reports[1], (ScanProgress{measure, std::nullopt, std::nullopt,
                                                c.parts & P::duplicates ? 3 : 1, 0}));
        }
    }
}

TEST_F(FilesEngine, WalksFromTheSmallerThresholdButNeverTakesEmptyFiles) {
    // A minimum of 0 would let a file of 0 bytes through by size alone, so empty.txt missing from
    // the list shows that empty files are ruled out separately.
    context.preferences.largeFileMinBytes = 0;
    ScanResult result = scan(ClutterParts{ClutterParts::large});
    ASSERT_EQ(result.categories.size(), 1u);
    std::set<std::string> listed;
    for (const ScanItem& item : result.categories[0].items()) listed.insert(lastPathComponent(item.path));
    EXPECT_EQ(listed, (std::set<std::string>{"holiday.mov", "report.pdf", "report copy.pdf", "setup.dmg"}));
    EXPECT_EQ(reports[1].itemsFound, 4);

    // Duplicates under the large-file size still come from the one walk.
    context.preferences.largeFileMinBytes = 50'000'000;
    context.preferences.duplicateMinBytes = 1'000'000;
    reports.clear();
    phases.clear();
    result = scan(ClutterParts{ClutterParts::duplicates});
    EXPECT_EQ(ids(result), std::vector<std::string>{"duplicates"});
    EXPECT_EQ(reports[1].detail, "2 files have the same size as another");
    // One byte above the size of the two reports. The film is left without a partner, and the
    // result then has no duplicates category rather than an empty one.
    context.preferences.duplicateMinBytes = 1'500'001;
    EXPECT_TRUE(scan(ClutterParts{ClutterParts::duplicates}).categories.empty());
}

TEST_F(FilesEngine, WalksWithTwoToEightThreadsAndFindsTheSameWhatever) {
    // The thread count follows the processors between two bounds: 1 is raised to 2, 3 stays 3 and
    // 16 is cut to 8.
    EXPECT_EQ(engine(1).walkThreads(), 2);
    EXPECT_EQ(engine(2).walkThreads(), 2);
    EXPECT_EQ(engine(3).walkThreads(), 3);
    EXPECT_EQ(engine(16).walkThreads(), 8);
    EXPECT_GE(activeProcessors(), 1);
    // The walk meets files in any order, so equal-sized items may swap; what was found may not.
    auto found = [&](int processors) {
        std::set<std::pair<std::string, std::string>> out;
        for (const ScanCategory& c : scan(ClutterParts{ClutterParts::all}, {}, processors).categories)
            for (const ScanItem& item : c.items()) out.emplace(c.id, item.id);
        return out;
    };
    const auto reference = found(1);
    // One large file, two copies and one download.
    EXPECT_EQ(reference.size(), 4u);
    for (int processors : {2, 16}) EXPECT_EQ(found(processors), reference);
}

TEST_F(FilesEngine, AStoppedScanThrowsAndNeverReportsDone) {
    struct Case {
        const char* when;
        std::function<bool(const ScanProgress&)> stopAt;
        std::vector<std::string> phases;
    };
    const std::string look = "Looking through your files", measure = "Measuring large files", compare = "Comparing files";
    // Each row's phases end with the report that raised the flag: nothing may follow it, not even
    // Done.
    for (const Case& c : {
             Case{"during the walk", [&](const ScanProgress& p) { return p.phase == look; }, {look}},
             Case{"before the duplicates", [&](const ScanProgress& p) { return p.phase == measure; }, {look, measure}},
             Case{"during the last size group", [](const ScanProgress& p) { return p.fraction == 1.0; },
                  {look, measure, compare, compare}},
         }) {
        SCOPED_TRACE(c.when);
        phases.clear();
        EXPECT_THROW(scan(ClutterParts{ClutterParts::all}, c.stopAt), Cancelled);
        EXPECT_EQ(phases, c.phases);
    }
}

TEST_F(FilesEngine, OffersEveryFileForReviewAndSendsTheChosenOnesToTheTrash) {
    ScanResult result = scan(ClutterParts{ClutterParts::all});
    std::vector<ScanItem> items = result.items();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_TRUE(result.defaultSelection().empty());
    for (const ScanItem& item : items) {
        SCOPED_TRACE(item.path);
        EXPECT_EQ(item.safety, SafetyLevel::review);
        EXPECT_EQ(item.method, RemovalMethod::trash);
        EXPECT_EQ(item.privilege, Privilege::user);
        EXPECT_TRUE(item.flags.contains(ItemFlags::strictIdentity));
        EXPECT_FALSE(result.categories[0].lock || result.categories[0].section);
    }

    CancellationFlag cancel;
    std::vector<std::string> cleanPhases;
    // This engine is not the one that scanned, so cleaning has to work from the items alone.
    CleanReport report = engine().clean(items, [&](const ScanProgress& p) { cleanPhases.push_back(p.phase); }, cancel);
    ASSERT_EQ(report.results.size(), items.size());
    EXPECT_FALSE(report.cancelled);
    // Results are matched to items by index, so the report must keep the order of the items passed
    // in. The four names differ, so each is found in the Trash under its own name.
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(report.results[i].item, items[i]);
        EXPECT_TRUE(report.results[i].outcome.isRemoved()) << report.results[i].outcome.text();
        EXPECT_FALSE(test::exists(items[i].path));
        EXPECT_TRUE(test::exists(home + "/.Trash/" + lastPathComponent(items[i].path)));
    }
    EXPECT_EQ(cleanPhases.back(), "Done");
    EXPECT_TRUE(runner->prompts.empty());

    // Only an administrator item handed in by a caller brings up the password prompt.
    ScanItem admin = items[0];
    admin.privilege = Privilege::admin;
    // The file behind this item is already in the Trash, so only the prompt is checked here and
    // the report is ignored.
    engine().clean({admin}, nullptr, cancel);
    EXPECT_EQ(runner->prompts,
              std::vector<std::string>{"Kiv Tidewell needs an administrator password to move these files to the Trash."});
    EXPECT_TRUE(engine().clean({}, nullptr, cancel).results.empty());
}

}  // namespace
}  // namespace kiv
