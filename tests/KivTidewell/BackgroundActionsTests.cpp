// The actions outside any flow, over real files in a temporary home, the real database and the
// threat engine with a rule pack of the test's own.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <limits>

#include "CleanerCore/Bytes.h"
#include "FileSystemKit/DirectorySizer.h"
#include "FileSystemKit/FileFacts.h"
#include "MenuFeature/TrashWording.h"
#include "OutsideFixture.h"
#include "RulesKit/RuleSigning.h"

namespace kiv {
namespace {

using test::OutsideTest;
namespace fs = std::filesystem;

// A file holding exactly these bytes, newline included, is what the rule pack's sha256 threat
// entry matches. Change either this text or the hash below and the other must be computed again,
// or the malware tests find nothing.
constexpr const char* threatContents = "kiv tidewell test threat\n";
constexpr const char* threatHash = "d58d56a2cbff1e70755750f5bf2c5f9282e676b93b10cc2796efa55e25fd6280";

// Adds a signed rule pack and blocking helpers to the base fixture. The helpers turn calls that
// answer through a callback into plain return values, so a test can read from top to bottom.
class BackgroundActionsTest : public OutsideTest {
protected:
    // The pack is signed and written here, after the signer member exists and before a test body
    // runs. It holds one junk rule and one threat, whose value is the hash above.
    BackgroundActionsTest() {
        const std::string pack = std::string("{\"version\": 7, \"rules\": [{\"id\": \"junk.test\", \"category\": "
                                             "\"userCaches\", \"anchor\": \"userCaches\", \"match\": \"children\", "
                                             "\"safety\": \"safe\", \"reason\": \"Apps make these again.\"}], "
                                             "\"threats\": [{\"kind\": \"sha256\", \"value\": \"") +
                                 threatHash + "\", \"name\": \"Test threat\"}]}";
        test::writeFile(home_ + "/Library/Application Support/Kiv Tidewell/rules.signed.json", signer_.signedFile(pack));
    }
    // Supplies the public half of the key that signed the pack, so the two must come from the same
    // signer. The override reads a member of this class, so it can only take effect once the base
    // constructor has finished.
    AppFacilities facilities() override {
        auto f = OutsideTest::facilities();
        f.rulesPublicKey = signer_.publicKeyBase64();
        return f;
    }
    // Only the path; nothing creates the folder up front. The link test relies on that, since a
    // symlink cannot be made where a folder already stands.
    std::string trash() const { return home_ + "/.Trash"; }
    std::vector<ScanItem> contents() {
        return await<std::vector<ScanItem>>([&](auto done) { env()->trashContents(done); });
    }
    // Hands over exactly the items given and does not list the Trash again, so a test can pass an
    // empty list or an earlier listing. Returns the sentence meant for the user.
    std::string empty(std::vector<ScanItem> items) {
        return await<std::string>([&](auto done) { env()->emptyTrash(items, done); });
    }
    std::vector<HistoryRecord> history() { return env()->database()->records(std::nullopt, 100); }
    static std::vector<std::string> titles(const std::vector<ScanItem>& items) {
        std::vector<std::string> out;
        for (const auto& i : items) out.push_back(i.title);
        return out;
    }

    // Until a job from a worker is queued on the main scheduler, without running it.
    void waitForPost() {
        // Polls for at most 120,000 sleeps of 500 microseconds, about a minute, so a lost job
        // fails the test and does not hang it. The assertion below leaves only this helper; the
        // calling test goes on.
        for (int i = 0; i < 120'000 && !main_->nextDue(); ++i) ::usleep(500);
        ASSERT_TRUE(main_->nextDue()) << "nothing was posted";
    }

    test::RuleSigner signer_;
};

TEST_F(BackgroundActionsTest, TheTrashListsEveryEntryButFinderFilesSortedAndMeasured) {
    test::writeFile(trash() + "/.DS_Store", "x");
    test::writeFile(trash() + "/.localized", "");
    test::writeFile(trash() + "/.ds_store", "kept: the name differs in case");
    test::writeFile(trash() + "/b.txt", std::string(10000, 'b'));
    test::writeFile(trash() + "/A folder/one", std::string(5000, '1'));
    test::writeFile(trash() + "/A folder/deeper/two", std::string(7000, '2'));
    test::writeFile(trash() + "/Zed", "z");

    const auto items = contents();
    // The order is by byte value: '.' (46), 'A' (65), 'Z' (90), 'b' (98). An order that ignored
    // case would put b.txt before Zed.
    EXPECT_EQ(titles(items), (std::vector<std::string>{".ds_store", "A folder", "Zed", "b.txt"}));
    for (const auto& item : items) {
        EXPECT_EQ(item.id, item.path);
        EXPECT_EQ(item.path, trash() + "/" + item.title);
        // The expected size comes from the sizer itself, so the test does not depend on how the
        // file system allocates space.
        EXPECT_EQ(item.bytes, DirectorySizer::measure(item.path, true).bytes) << item.title;
        EXPECT_EQ(item.anchor, trash());
        EXPECT_EQ(item.ruleID, "junk.trash");
        EXPECT_EQ(item.reason, "You moved this to the Trash.");
        EXPECT_EQ(item.method, RemovalMethod::delete_);
        EXPECT_EQ(item.privilege, Privilege::user);
        EXPECT_EQ(item.identity, FileFacts::identity(item.path));
        EXPECT_FALSE(item.subtitle);
    }
    // The two files hold 5000 + 7000 = 12000 bytes. The size must be strictly larger, so a plain
    // sum of file lengths would not pass.
    EXPECT_GT(items[1].bytes, 12000);  // the folder with all that is in it

    // With the folder gone, the listing must still answer, with an empty list.
    fs::remove_all(trash());
    EXPECT_TRUE(contents().empty());
}

TEST_F(BackgroundActionsTest, EmptyingRemovesForGoodWritesTheRowAndTellsTheShell) {
    test::writeFile(trash() + "/a", std::string(8192, 'a'));
    test::writeFile(trash() + "/b/c", std::string(4096, 'c'));
    // Stores a dated entry with no recommendation inside. The outer optional is therefore set, and
    // finding it empty later proves that emptying the Trash cleared it.
    env()->setMenuRecommendation(AppEnvironment::DatedRecommendation{main_->now(), std::nullopt});
    auto items = contents();
    ASSERT_EQ(items.size(), 2u);
    // Added up before emptying, because the sentence must report the sizes as they were listed.
    // The assertion above makes both indexes valid.
    std::int64_t listed = items[0].bytes + items[1].bytes;

    EXPECT_EQ(empty(items), "The Trash is empty. " + Bytes::string(listed) + " freed.");
    EXPECT_TRUE(test::entries(trash()).empty());
    const auto rows = history();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].title, "Emptied the Trash");
    EXPECT_EQ(rows[0].area, Area::cleanup);
    // Counts top-level entries: the folder b is one item, whatever it holds.
    EXPECT_EQ(rows[0].itemCount, 2);
    EXPECT_FALSE(env()->menuRecommendation());  // the cleaned hook ran
    const auto events = env()->usage().queued();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().name, UsageEvent::Name::cleanCompleted);

    // Emptying nothing still writes a history row, so the count goes from one to two, and the row
    // at index 0 carries no details.
    EXPECT_EQ(empty({}), "The Trash is already empty.");
    const auto again = history();
    ASSERT_EQ(again.size(), 2u);
    EXPECT_TRUE(again[0].details.empty());
}

TEST_F(BackgroundActionsTest, TheWordingCountsWhatCouldNotBeRemoved) {
    // Builds a report from counts alone. The items are blank, so the bytes can only come from the
    // outcomes: two removed items give 2000.
    const auto report = [](int removed, int failed, int skipped) {
        CleanReport r;
        for (int i = 0; i < removed; ++i) r.results.push_back({ScanItem{}, ItemOutcome::removed(1000)});
        for (int i = 0; i < failed; ++i) r.results.push_back({ScanItem{}, ItemOutcome::failed("busy")});
        for (int i = 0; i < skipped; ++i) r.results.push_back({ScanItem{}, ItemOutcome::skipped("protected")});
        return r;
    };
    const std::string finder = "; Finder asks for your password if needed.";
    // Failed and skipped items are added together, so one of each reads "2 items" and "them",
    // while a single one reads "1 item" and "it". When nothing was removed, the sentence about
    // freed space is left out.
    const std::vector<std::pair<CleanReport, std::string>> rows = {
        {report(0, 0, 0), "The Trash is already empty."},
        {report(2, 0, 0), "The Trash is empty. " + Bytes::string(2000) + " freed."},
        {report(1, 1, 0), Bytes::string(1000) + " freed. 1 item could not be removed. Empty the Trash in Finder to remove it" + finder},
        {report(0, 1, 1), "2 items could not be removed. Empty the Trash in Finder to remove them" + finder},
    };
    for (const auto& [r, text] : rows) EXPECT_EQ(TrashWording::result(r), text);
}

TEST_F(BackgroundActionsTest, TheConfirmationAsksWithTheCountAndTotalAndEmptiesOnlyOnTheFirstButton) {
    // Drives the main scheduler until the callback has run. The loop also ends when no further
    // post arrives, so a callback that never comes fails the assertion and does not hang the test.
    const auto confirm = [&] {
        bool finished = false;
        env()->confirmEmptyTrash([&] { finished = true; });
        while (!finished && main_->awaitPost()) {
        }
        ASSERT_TRUE(finished);
    };
    // No Trash folder exists yet, so the user gets a single notice with OK and is asked nothing.
    confirm();
    ASSERT_EQ(alerts_->shown.size(), 1u);
    EXPECT_EQ(alerts_->shown[0], (platform::Alert{"The Trash is empty.", "", {"OK"}, std::nullopt}));
    EXPECT_EQ(activation_->activations, 1);

    test::writeFile(trash() + "/one", "1");
    alerts_->shown.clear();
    alerts_->answers = {1};  // Cancel
    confirm();
    ASSERT_EQ(alerts_->shown.size(), 1u);
    EXPECT_EQ(alerts_->shown[0].message, "Empty the Trash?");
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // The size after the bracket is left open because it depends on the file system.
    EXPECT_EQ(alerts_->shown[0].text.rfind("1 item (", 0), 0u) << alerts_->shown[0].text;
    EXPECT_EQ(alerts_->shown[0].buttons, (std::vector<std::string>{"Empty Trash", "Cancel"}));
    // The index of the button that destroys data, counted in the list of buttons above.
    EXPECT_EQ(alerts_->shown[0].destructive, 0);
    EXPECT_TRUE(test::exists(trash() + "/one"));
    // Neither the cancelled question nor the earlier call on an empty Trash wrote a row, although
    // passing an empty list straight to the emptying call does write one.
    EXPECT_TRUE(history().empty());

    test::writeFile(trash() + "/two", "2");
    alerts_->shown.clear();
    // Two answers because two alerts follow: the first presses Empty Trash, the second closes the
    // alert with the result.
    alerts_->answers = {0, 0};
    confirm();
    ASSERT_EQ(alerts_->shown.size(), 2u);
    EXPECT_EQ(alerts_->shown[0].text.rfind("2 items (", 0), 0u) << alerts_->shown[0].text;
    EXPECT_TRUE(alerts_->shown[0].text.ends_with(") will be removed for good. You can't undo this."));
    EXPECT_EQ(alerts_->shown[1].message.rfind("The Trash is empty. ", 0), 0u) << alerts_->shown[1].message;
    EXPECT_TRUE(test::entries(trash()).empty());
}

TEST_F(BackgroundActionsTest, TheQuestionsTotalStopsAtTheLargestCount) {
    ScanItem huge;
    // Two of these would pass the largest 64-bit value, and signed overflow is undefined. The
    // total must stop at the maximum, while the count still says 2 items.
    huge.bytes = std::numeric_limits<std::int64_t>::max() - 10;
    const std::string text = AppEnvironment::emptyTrashQuestion({huge, huge});
    EXPECT_EQ(text, "2 items (" + Bytes::string(std::numeric_limits<std::int64_t>::max()) +
                        ") will be removed for good. You can't undo this.");
}

TEST_F(BackgroundActionsTest, ATrashThatIsALinkListsNothingAndLosesNothing) {
    const std::string precious = test::writeFile(home_ + "/Documents/thesis.txt", "years of work");
    // The link leads to a folder with a real document in it. Following it would offer that
    // document for permanent removal, so the listing has to come back empty.
    fs::create_directory_symlink(home_ + "/Documents", trash());
    EXPECT_TRUE(contents().empty());
    EXPECT_EQ(empty(contents()), "The Trash is already empty.");
    EXPECT_TRUE(test::exists(precious));

    // Reading one folder for a given owner refuses a folder someone else owns.
    fs::remove(trash());
    test::writeFile(dir_ / "volume/.Trashes/0/file", "x");
    EXPECT_EQ(AppEnvironment::trashItems(dir_ / "volume/.Trashes/0", ::getuid()).size(), ::getuid() == 0 ? 1u : 0u);
    EXPECT_TRUE(AppEnvironment::trashItems(dir_ / "volume/.Trashes/0", ::getuid() + 1).empty());
}

TEST_F(BackgroundActionsTest, NewItemPathsAreBundlesAtMostTwoHundredAndNoDownloadsInProgress) {
    std::vector<std::string> changed;
    // The remainder makes 250 different paths, with the last 50 of the 300 repeating f0 to f49.
    // The cap keeps the first 200 in the order they came, hence f0 to f199.
    for (int i = 0; i < 300; ++i) changed.push_back("/Users/u/Downloads/f" + std::to_string(i % 250));
    auto paths = AppEnvironment::pathsToCheck(changed);
    ASSERT_EQ(paths.size(), 200u);
    EXPECT_EQ(paths.front(), "/Users/u/Downloads/f0");
    EXPECT_EQ(paths.back(), "/Users/u/Downloads/f199");

    changed.clear();
    // Ten files inside one bundle must collapse into the bundle's own path, listed once.
    for (int i = 0; i < 10; ++i) changed.push_back("/Applications/Tool.app/Contents/MacOS/part" + std::to_string(i));
    // Extensions are compared without regard to case, so .PART and .CrDownload are dropped, but as
    // a whole, so .parts stays. Big.App comes back as Big.app: the bundle suffix is returned in
    // lower case.
    changed.insert(changed.end(), {"/Users/u/Downloads/Big.App/Contents/Info.plist", "/Users/u/Downloads/movie.PART",
                                   "/Users/u/Downloads/x.CrDownload", "/Users/u/Downloads/y.download",
                                   "/Users/u/Downloads/.DS_Store", "/Users/u/Downloads/keep.parts"});
    paths = AppEnvironment::pathsToCheck(changed);
    EXPECT_EQ(paths, (std::vector<std::string>{"/Applications/Tool.app", "/Users/u/Downloads/Big.app",
                                               "/Users/u/Downloads/keep.parts"}));
}

TEST_F(BackgroundActionsTest, TheDailyCheckStoresItsCountAndHandsFindingsToAnIdleArea) {
    // The name is that of an ordinary document; only the contents match the threat entry.
    const std::string threat = test::writeFile(home_ + "/Downloads/invoice.pdf", threatContents);
    const auto count = await<std::optional<std::int64_t>>([&](auto done) { env()->runBackgroundMalwareCheck(done); });
    EXPECT_EQ(count, 1);
    EXPECT_EQ(env()->settings().threatsFound(), 1);
    EXPECT_EQ(env()->settings().lastThreatScan(), main_->now());
    const auto& protection = env()->protectionModel();
    EXPECT_EQ(protection->threatsFound(), 1);  // refreshed
    // The flow was never started here. It reaches review because the check hands its findings to
    // an idle flow.
    EXPECT_EQ(protection->malware()->phase(), ScanFlowModel::review);
    ASSERT_EQ(protection->malware()->result().items().size(), 1u);
    EXPECT_EQ(protection->malware()->result().items()[0].path, threat);
}

TEST_F(BackgroundActionsTest, NewItemsAreReturnedAlwaysButShownOnlyWhenTheMalwareFlowIsIdle) {
    const std::string threat = test::writeFile(home_ + "/Downloads/setup.pkg", threatContents);
    test::writeFile(home_ + "/Downloads/harmless.txt", "hello");
    // Three kinds of path: a match, a file that matches nothing, and a download in progress that
    // is filtered out by name and is never written to disk.
    const std::vector<std::string> changed{threat, home_ + "/Downloads/harmless.txt", threat + ".part"};
    const auto& malware = env()->protectionModel()->malware();

    // The check's answer waits on the main scheduler while the flow's own scan starts, so the
    // answer comes while the flow is busy.
    std::optional<std::vector<ScanItem>> items;
    env()->checkNewItems(changed, [&](std::vector<ScanItem> found) { items = std::move(found); });
    waitForPost();
    // Must come after the wait and before the due jobs run. Started later, the flow would still be
    // idle when the answer arrived, and the findings would be shown.
    malware->scan();
    ASSERT_EQ(malware->phase(), ScanFlowModel::scanning);
    main_->runDue();
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1u);
    EXPECT_EQ((*items)[0].path, threat);
    EXPECT_EQ(malware->phase(), ScanFlowModel::scanning);
    // Cancelling and going back to the start makes the flow idle again, which the second half of
    // the test needs.
    malware->cancel();
    malware->backToStart();

    const auto idle = await<std::vector<ScanItem>>([&](auto done) { env()->checkNewItems(changed, done); });
    ASSERT_EQ(idle.size(), 1u);
    EXPECT_EQ(malware->phase(), ScanFlowModel::review);
    EXPECT_EQ(malware->result().items().size(), 1u);

    EXPECT_TRUE(await<std::vector<ScanItem>>([&](auto done) { env()->checkNewItems({threat + ".part"}, done); }).empty());
}

TEST_F(BackgroundActionsTest, ADailyCheckDuringAScanStillWritesTheSettingsButHandsNothingOver) {
    test::writeFile(home_ + "/Downloads/invoice.pdf", threatContents);
    const auto& malware = env()->protectionModel()->malware();
    // The outer optional says whether the callback ran; the inner one is the check's own answer,
    // which may hold no count.
    std::optional<std::optional<std::int64_t>> count;
    env()->runBackgroundMalwareCheck([&](std::optional<std::int64_t> found) { count = found; });
    waitForPost();  // the check's context, read on the main scheduler
    // Runs only the first of two hops, so that the worker can go on with the check. The answer is
    // then held in the queue until the scan has started.
    main_->runDue();
    waitForPost();  // its answer
    malware->scan();
    main_->runDue();
    ASSERT_TRUE(count);
    EXPECT_EQ(*count, 1);
    EXPECT_EQ(env()->settings().threatsFound(), 1);
    // The model's count is refreshed even though the busy flow receives no findings.
    EXPECT_EQ(env()->protectionModel()->threatsFound(), 1);
    EXPECT_EQ(malware->phase(), ScanFlowModel::scanning);
    malware->cancel();
}

TEST_F(BackgroundActionsTest, TheMemoryTextComesFromTheTaskOrTheGainInAvailableMemory) {
    // Splits the used amount into three parts, the last taking what the divisions leave, so they
    // always add up to it exactly. For 5 GiB that is 2.5, 1.25 and 1.25.
    const auto snapshot = [](std::int64_t total, std::int64_t used) {
        MemorySnapshot m;
        m.total = total;
        m.appMemory = used / 2;
        m.wired = used / 4;
        m.compressed = used - used / 2 - used / 4;
        return m;
    };
    const SpeedTaskOutcome ok{SpeedTask::Kind::freeMemory, true, "Freed."};
    const SpeedTaskOutcome failed{SpeedTask::Kind::freeMemory, false, "The administrator tool is not available."};
    const std::int64_t gib = 1LL << 30;
    struct Row {
        std::vector<SpeedTaskOutcome> outcomes;
        MemorySnapshot before;
        std::optional<MemorySnapshot> after;
        std::string text;
    };
    // Available memory is the total less what is used, never below zero. From 6 to 5 GiB used of
    // 8, it grows from 2 to 3, a gain of 1. In the last row it goes from 0, not -1, to 1, so the
    // gain is 1 and not 2. A loss reads the same as no change.
    const std::vector<Row> rows = {
        {{}, snapshot(8 * gib, 4 * gib), std::nullopt, "Nothing was run."},
        {{failed}, snapshot(8 * gib, 4 * gib), std::nullopt, "The administrator tool is not available."},
        {{ok}, snapshot(8 * gib, 6 * gib), snapshot(8 * gib, 5 * gib), Bytes::memory(gib) + " more memory available."},
        {{ok}, snapshot(8 * gib, 6 * gib), snapshot(8 * gib, 6 * gib), "Done. Available memory did not change."},
        {{ok}, snapshot(8 * gib, 5 * gib), snapshot(8 * gib, 6 * gib), "Done. Available memory did not change."},
        // Use beyond the total counts as nothing available, so only the part above zero is a gain.
        {{ok}, snapshot(8 * gib, 9 * gib), snapshot(8 * gib, 7 * gib), Bytes::memory(gib) + " more memory available."},
    };
    for (const auto& row : rows)
        EXPECT_EQ(AppEnvironment::memoryText(row.outcomes, row.before, row.after), row.text) << row.text;

    // Here the task needs the root helper, which this bundle lacks: its message comes back as is
    // and no run is recorded.
    const std::string text = await<std::string>([&](auto done) { env()->freeUpMemory(done); });
    EXPECT_FALSE(text.empty());
    EXPECT_FALSE(env()->settings().lastRun("freeMemory"));
}

TEST_F(BackgroundActionsTest, TheMenuStatusReadsTheSettingsAndKeepsItsRecommendationFor600Seconds) {
    int made = 0;
    // Adds one for each notice about the recommendation and zero for other fields. The counter is
    // declared first so that it outlives the subscription, whose callback refers to it.
    auto subscription = env()->subscribe([&](AppEnvironment::Field f) { made += f == AppEnvironment::Field::menuRecommendation; });
    env()->settings().protectionMonitor.set(false);
    const auto status = [&] { return await<MenuStatus>([&](auto done) { env()->menuStatus(done); }); };
    const MenuStatus first = status();
    EXPECT_FALSE(first.protectionOn);
    EXPECT_EQ(first.threatsFound, 0);
    EXPECT_FALSE(first.lastThreatScan);
    EXPECT_EQ(made, 1);
    ASSERT_TRUE(env()->menuRecommendation());
    // The stored time is that of the scheduler's clock, which the test moves by hand to age the
    // entry.
    EXPECT_EQ(env()->menuRecommendation()->first, main_->now());

    main_->advance(Seconds(10));
    env()->settings().setThreatsFound(3);
    const MenuStatus second = status();
    EXPECT_EQ(made, 1);
    EXPECT_EQ(second.recommendation, first.recommendation);
    EXPECT_EQ(second.threatsFound, 3);  // the settings are read every time

    // Together with the 10 seconds above, the entry is now exactly 600 seconds old. That already
    // counts as expired, so a new one is made; it is kept only while younger than 600.
    main_->advance(Seconds(590));
    status();
    EXPECT_EQ(made, 2);
}

}  // namespace
}  // namespace kiv
