// The junk scan over a Mac-shaped fixture: what each category holds and in what order, where Full
// Disk Access is missing, the switches and the ignore list, progress as it goes, stopping, and
// scans running side by side.
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "CleanerCore/Cancelled.h"
#include "JunkEngine/JunkCategories.h"
#include "JunkEngine/MacFixture.h"

namespace kiv {
namespace {

// Category id to its item paths in result order; a locked category maps to "locked:<requirement>".
using Shape = std::vector<std::pair<std::string, std::vector<std::string>>>;
// A lock goes in ahead of any item paths, so one comparison covers category order, item order and
// locks at once. A locked category without items gives a single entry, such as
// "locked:fullDiskAccess".
Shape shape(const ScanResult& result) {
    Shape out;
    for (const ScanCategory& c : result.categories) {
        std::vector<std::string> paths;
        if (c.lock) paths.push_back("locked:" + std::string(rawValue(*c.lock)));
        for (const ScanItem& item : c.items()) paths.push_back(item.path);
        out.emplace_back(c.id, paths);
    }
    return out;
}

// The callback captures this, so a Recorder must outlive the scan it is given to. The mutex covers
// the pushes only; tests read the vectors without it, which holds because they do so after the
// scan has returned.
struct Recorder {
    std::mutex lock;
    std::vector<ScanProgress> seen;
    std::vector<std::thread::id> threads;
    std::function<void(const ScanProgress&)> also;
    ProgressCallback callback() {
        return [this](const ScanProgress& p) {
            {
                std::lock_guard g(lock);
                seen.push_back(p);
                threads.push_back(std::this_thread::get_id());
            }
            // Runs after the lock is released, so a slow hook does not keep the mutex.
            if (also) also(p);
        };
    }
    // Joins phase and detail with a space and drops counts and sizes: {"Looking for junk",
    // "t.logs"} gives "Looking for junk t.logs". It takes no lock, so call it once the scan is
    // over.
    std::vector<std::string> phases() {
        std::vector<std::string> out;
        for (const auto& p : seen) out.push_back(p.phase + (p.detail ? " " + *p.detail : ""));
        return out;
    }
};

class JunkScan : public ::testing::Test, protected MacFixture {
protected:
    // Without a recorder the engine gets an empty callback, and without a flag it gets a local one
    // that is never raised.
    ScanResult scan(const JunkEngine& engine, const ScanContext& context, Recorder* recorder = nullptr,
                    const CancellationFlag* flag = nullptr) {
        CancellationFlag none;
        return engine.scan(context, recorder ? recorder->callback() : ProgressCallback(), flag ? *flag : none);
    }
    // The fixture's categories between the user caches and the backups, found with or without access.
    Shape around(Shape before, Shape after) const {
        Shape out = std::move(before);
        out.insert(out.end(), {{"systemCaches", {root / "Library/Caches/com.vendor.daemon"}},
                               {"userLogs", {home + "/Library/Logs/Tool"}},
                               {"systemLogs", {root / "Library/Logs/Vendor"}},
                               {"xcodeJunk",
                                {home + "/Library/Developer/Xcode/DerivedData/App-abc",
                                 home + "/Library/Developer/CoreSimulator/Caches/dyld"}}});
        out.insert(out.end(), after.begin(), after.end());
        return out;
    }
};

// Inside a category the expected order is by falling size, whatever rule found the item: the movie
// from the other drive stands before the user's own two Trash items, and a container's cache
// stands between two plain user caches.
TEST_F(JunkScan, SortsAMacIntoCategoriesInTableOrderLargestFirst) {
    Recorder recorder;
    auto engine = this->engine();
    ScanResult result = scan(*engine, context(), &recorder);

    const std::string backup = home + "/Library/Application Support/MobileSync/Backup/udid1";
    EXPECT_EQ(shape(result),
              around({{"userCaches",
                       {caches + "/org.tool.big", caches + "/com.example.notes",
                        home + "/Library/Containers/com.example.pages/Data/Library/Caches", caches + "/small.cache"}}},
                     {{"deviceBackups", {backup}},
                      {"mailAttachments", {home + "/Library/Containers/com.apple.mail/Data/Library/Mail Downloads/X"}},
                      {"trash", {usbTrash + "/movie.mov", userTrash + "/old.zip", userTrash + "/empty.txt"}}}));
    // Each category must repeat its table entry and hold its items in one group that reuses the
    // category's id and has no heading. The asserts stop the test before a null entry or a missing
    // group is read.
    for (const ScanCategory& c : result.categories) {
        const JunkCategory* table = JunkCategories::category(c.id);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(c.title, table->title);
        EXPECT_EQ(c.symbol, table->symbol);
        EXPECT_EQ(c.explanation, table->explanation);
        EXPECT_EQ(c.section, table->section());
        ASSERT_EQ(c.groups.size(), 1u);
        EXPECT_EQ(c.groups[0].id, c.id);
        EXPECT_EQ(c.groups[0].title, "");
        EXPECT_EQ(c.groups[0].subtitle, std::nullopt);
    }
    EXPECT_EQ(result.finishedAt, fixedNow);
    EXPECT_EQ(volumeCalls, 1);

    // The only backup is its device's newest; other drives' Trash is ticked, read-only and
    // startup volumes are not looked at.
    const ScanItem phone = result.categories[5].items()[0];
    // Index 5 counts on the order checked above: userCaches, systemCaches, userLogs, systemLogs
    // and xcodeJunk take 0 to 4.
    EXPECT_EQ(phone.title, "Kim's iPhone");
    EXPECT_EQ(phone.safety, SafetyLevel::risky);
    EXPECT_TRUE(phone.flags.contains(ItemFlags::newest));
    EXPECT_FALSE(result.defaultSelection().contains(phone.id));
    // An item's id is its rule's id, a bar and the item's path.
    EXPECT_TRUE(result.defaultSelection().contains("junk.external-trash|" + usbTrash + "/movie.mov"));
    EXPECT_TRUE(result.defaultSelection().contains("junk.system-caches|" + (root / "Library/Caches/com.vendor.daemon")));

    ASSERT_FALSE(recorder.seen.empty());
    // The total counts 4 user caches, 1 system cache, 1 user log, 1 system log, 2 Xcode folders, 1
    // backup, 1 mail attachment and 3 Trash items, which makes 14.
    EXPECT_EQ(recorder.seen.back(), (ScanProgress{"Done", std::nullopt, 1.0, 14, result.bytes()}));
}

// userCaches loses the container cache but still has three items to show, so it gets no lock.
// mailTrash is locked here although the same fixture gives no such category with access: a lock
// means the place could not be looked at, not that it holds something.
TEST_F(JunkScan, FullDiskAccessLocksGiveWayToItemsOfTheSameCategory) {
    auto engine = this->engine();
    ScanResult result = scan(*engine, context(false));
    EXPECT_EQ(shape(result),
              around({{"userCaches", {caches + "/org.tool.big", caches + "/com.example.notes", caches + "/small.cache"}}},
                     {{"deviceBackups", {"locked:fullDiskAccess"}},
                      {"mailAttachments", {"locked:fullDiskAccess"}},
                      {"mailTrash", {"locked:fullDiskAccess"}},
                      {"trash", {"locked:fullDiskAccess"}}}));
    EXPECT_EQ(volumeCalls, 0) << "no other drive is looked at without access";
    for (const ScanCategory& c : result.categories)
        if (c.lock) {
            // shape() cannot show an empty group left in a locked category, so that is checked
            // here.
            EXPECT_TRUE(c.groups.empty()) << c.id;
        }
}

// Four categories would be locked without access. Three of them are switched off, so
// mailAttachments alone keeps its lock. The fourth switch, userCaches, covers two rules,
// junk.user-caches and junk.container-caches.
TEST_F(JunkScan, SwitchedOffCategoriesAreNeitherSearchedNorLocked) {
    Recorder recorder;
    auto engine = this->engine();
    ScanContext c = context(false);
    c.preferences.disabledJunkCategories = {"userCaches", "deviceBackups", "mailTrash", "trash"};
    ScanResult result = scan(*engine, c, &recorder);
    std::vector<std::string> ids;
    for (const ScanCategory& category : result.categories) ids.push_back(category.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"systemCaches", "userLogs", "systemLogs", "xcodeJunk", "mailAttachments"}));
    EXPECT_EQ(result.categories.back().lock, Requirement::fullDiskAccess);
    for (const std::string& phase : recorder.phases())
        for (const char* off : {"junk.user-caches", "junk.container-caches", "junk.device-backups", "junk.trash"})
            EXPECT_EQ(phase.find(off), std::string::npos) << phase;

    // With access too, switching off "trash" leaves other drives alone.
    c.hasFullDiskAccess = true;
    scan(*engine, c);
    // The count spans both scans of this test. The second had access, so here the switched-off
    // category is enough by itself to leave the drives unlisted.
    EXPECT_EQ(volumeCalls, 0);
}

// Just the id, the category and the anchor differ between the rules made here, so those three
// decide what a rule can find. Fields not set keep the defaults of Rule.
Rule smallRule(std::string id, std::string category, AnchorID anchor) {
    Rule r;
    r.id = std::move(id);
    r.category = std::move(category);
    r.anchor = anchor;
    r.match = MatchKind::children;
    r.folderMethod = RemovalMethod::deleteContents;
    r.ownerFromName = true;
    r.reason = "Test junk.";
    return r;
}

// Only t.logs runs. t.future names an unknown category, t.withdrawn is on the pack's own withdrawn
// list, and t.trash needs the access this context lacks. t.trash still leaves a locked category
// behind; the other two leave nothing.
TEST_F(JunkScan, OnlyActiveRulesOfKnownCategoriesAreEvaluated) {
    RulePack pack;
    pack.version = 3;
    pack.rules = {smallRule("t.logs", "userLogs", AnchorID::userLogs),
                  smallRule("t.future", "quantumCaches", AnchorID::userCaches),
                  smallRule("t.withdrawn", "userCaches", AnchorID::userCaches),
                  smallRule("t.trash", "trash", AnchorID::userTrash)};
    pack.withdrawn = std::vector<std::string>{"t.withdrawn"};
    Recorder recorder;
    auto engine = this->engine(nullptr, nullptr, pack);
    ScanContext c = context(false);
    ScanResult result = scan(*engine, c, &recorder);

    EXPECT_EQ(recorder.phases(),
              (std::vector<std::string>{"Looking for junk", "Looking for junk t.logs", "Measuring Tool",
                                        "Looking for more junk", "Done"}));
    // mailTrash is locked although no rule in the pack belongs to it, so its lock does not depend
    // on the pack. deviceBackups and mailAttachments have no rule here and get no lock.
    EXPECT_EQ(shape(result), (Shape{{"userLogs", {home + "/Library/Logs/Tool"}},
                                    {"mailTrash", {"locked:fullDiskAccess"}},
                                    {"trash", {"locked:fullDiskAccess"}}}));
}

TEST_F(JunkScan, IgnoreRulesHideByPathAndRuleIdOnly) {
    Recorder recorder;
    auto engine = this->engine();
    ScanContext c = context();
    // Of the fixture's 14 items the first rule hides one, the second both Xcode folders and the
    // third the movie, which leaves the 10 checked below. The second names a folder above its
    // items and ends in a slash, so a path rule must cover what lies beneath it.
    c.ignoreRules = {{std::nullopt, IgnoreRule::Kind::path, caches + "/com.example.notes", "Notes", fixedNow},
                     {std::nullopt, IgnoreRule::Kind::path, home + "/Library/Developer/", "Developer", fixedNow},
                     {std::nullopt, IgnoreRule::Kind::rule, "junk.external-trash", "Other drives", fixedNow},
                     {std::nullopt, IgnoreRule::Kind::bundleID, "com.example.pages", "Pages", fixedNow}};
    ScanResult result = scan(*engine, c, &recorder);
    std::set<std::string> paths;
    for (const ScanItem& item : result.items()) paths.insert(item.path);
    EXPECT_FALSE(paths.contains(caches + "/com.example.notes"));
    EXPECT_FALSE(paths.contains(usbTrash + "/movie.mov"));
    EXPECT_TRUE(paths.contains(home + "/Library/Containers/com.example.pages/Data/Library/Caches"))
        << "a bundle identifier rule hides nothing here";
    EXPECT_TRUE(paths.contains(caches + "/org.tool.big"));
    // A category whose items are all hidden goes away altogether instead of staying as an empty
    // entry.
    for (const ScanCategory& category : result.categories) EXPECT_NE(category.id, "xcodeJunk");
    EXPECT_EQ(paths.size(), 10u);
    EXPECT_EQ(recorder.seen.back(), (ScanProgress{"Done", std::nullopt, 1.0, 10, result.bytes()}));
}

TEST_F(JunkScan, TheShapeCheckDropsStrayItemsButKeepsSpecialOnes) {
    auto extras = std::make_shared<RecordingExtras>();
    const std::string models = home + "/.lmstudio/models";
    put(models + "/llama/weights.gguf", 8000);
    extras->answer = [&](const std::string& finder) -> std::vector<ScanItem> {
        // Answering a single finder brings the five items in once, however many finders are asked.
        if (finder != "aiModels") return {};
        ScanItem good(models + "/llama", "llama", std::nullopt, 8192, SafetyLevel::review, RemovalMethod::delete_,
                      Privilege::user, "junk.ai-models", models, "A model.");
        // Dropped: it claims the models folder as its root, but its path lies outside it.
        ScanItem stray(home + "/Documents/thesis", "thesis", std::nullopt, 9999, SafetyLevel::review,
                       RemovalMethod::delete_, Privilege::user, "junk.ai-models", models, "A model.");
        // Dropped: the path is not absolute.
        ScanItem relative("models/x", "x", std::nullopt, 7777, SafetyLevel::review, RemovalMethod::delete_,
                          Privilege::user, "junk.ai-models", models, "A model.");
        // Kept although its path is no plain file path and its root is empty.
        ScanItem special("mailtrash:" + home + "/Library/Mail", "Mail", std::nullopt, 5555, SafetyLevel::review,
                         RemovalMethod::delete_, Privilege::user, "special.mail-trash", "", "Messages.");
        ScanItem unknown(models + "/other", "other", std::nullopt, 3333, SafetyLevel::review, RemovalMethod::delete_,
                         Privilege::user, "junk.mystery", models, "Who knows.");
        return {good, stray, relative, special, unknown};
    };
    Recorder recorder;
    // With no rules the user's own Trash is not found, yet the movie on the other drive is: that
    // Trash is read without the pack.
    RulePack empty;
    auto engine = this->engine(extras, nullptr, empty);
    ScanResult result = scan(*engine, context(), &recorder);

    EXPECT_EQ(shape(result), (Shape{{"aiModels", {models + "/llama"}},
                                    {"mailTrash", {"mailtrash:" + home + "/Library/Mail"}},
                                    {"trash", {usbTrash + "/movie.mov"}}}));
    // An item of no known category is left out of the result but was kept through the checks.
    const std::int64_t movie = result.categories[2].items()[0].bytes;
    // Four items count: the model, the mail item, the unknown one and the movie. The sum is 3333
    // above result.bytes(), which sees no item without a category. The 9999 and 7777 of the
    // dropped items are in neither.
    EXPECT_EQ(recorder.seen.back(), (ScanProgress{"Done", std::nullopt, 1.0, 4, 8192 + 5555 + 3333 + movie}));
}

TEST_F(JunkScan, ReportsProgressAsItGoesFromTheScansThread) {
    // Twenty folders and the fixture's own Tool give t.logs 21 matches.
    for (int i = 0; i < 20; ++i) put(home + "/Library/Logs/app" + std::to_string(100 + i) + "/log", 4096 * (i + 1));
    RulePack pack;
    pack.rules = {smallRule("t.logs", "userLogs", AnchorID::userLogs),
                  smallRule("t.empty", "userCaches", AnchorID::groupContainers)};
    Recorder recorder;
    auto engine = this->engine(nullptr, nullptr, pack);
    std::thread::id worker;
    ScanResult result;
    // The scan runs on a thread of its own, so the id check at the end tells the calling thread
    // from the main one. The join comes before the result and the recorder are read.
    std::thread([&] {
        worker = std::this_thread::get_id();
        result = scan(*engine, context(), &recorder);
    }).join();

    const auto& seen = recorder.seen;
    ASSERT_EQ(seen.size(), 8u);
    EXPECT_EQ(seen[0], (ScanProgress{"Looking for junk", std::nullopt, std::nullopt, 0, 0}));
    // A rule's report already counts its matches, but bytes stay 0 because nothing has been
    // measured yet. t.empty then leaves the 21 unchanged.
    EXPECT_EQ(seen[1], (ScanProgress{"Looking for junk", "t.logs", std::nullopt, 21, 0}));
    EXPECT_EQ(seen[2], (ScanProgress{"Looking for junk", "t.empty", std::nullopt, 21, 0}));
    std::set<std::string> titles;
    for (const ScanItem& item : result.items()) titles.insert(item.title);
    std::int64_t previousBytes = 0;
    for (int k = 0; k < 3; ++k) {
        const ScanProgress& m = seen[3 + k];
        // Reports come after every 8 items and at the last one, so the three stand at 8, 16 and
        // 21. The fraction is compared without tolerance, for example with 8 / 21.0.
        const int taken = k < 2 ? 8 * (k + 1) : 21;
        EXPECT_EQ(m.phase, "Measuring");
        EXPECT_EQ(m.fraction, taken / 21.0);
        EXPECT_EQ(m.itemsFound, taken);
        EXPECT_GT(m.bytesFound, previousBytes);
        previousBytes = m.bytesFound;
        ASSERT_TRUE(m.detail);
        EXPECT_TRUE(titles.contains(*m.detail)) << *m.detail;
    }
    const std::int64_t logs = result.bytes() - result.categories.back().bytes();  // less other drives' Trash
    EXPECT_EQ(seen[5].bytesFound, logs);
    // The movie on the other drive has raised the count to 22 by now. Bytes fall back to 0 in this
    // report, so they do not rise steadily over a whole scan; "Done" carries the full sum.
    EXPECT_EQ(seen[6], (ScanProgress{"Looking for more junk", std::nullopt, std::nullopt, 22, 0}));
    EXPECT_EQ(seen[7], (ScanProgress{"Done", std::nullopt, 1.0, 22, result.bytes()}));
    for (auto id : recorder.threads) EXPECT_EQ(id, worker);
}

TEST_F(JunkScan, NothingToFindEndsDoneWithNothing) {
    Recorder recorder;
    auto extras = std::make_shared<RecordingExtras>();
    extras->answer = [](const std::string&) { return std::vector<ScanItem>{}; };
    RulePack empty;
    auto engine = this->engine(extras, nullptr, empty);
    ScanContext c = context(false);
    ScanResult result = scan(*engine, c, &recorder);
    // A lock is not an item, so the last report still says 0. With nothing found there is no
    // "Measuring" phase either.
    EXPECT_EQ(shape(result), (Shape{{"mailTrash", {"locked:fullDiskAccess"}}}));
    EXPECT_EQ(recorder.phases(), (std::vector<std::string>{"Looking for junk", "Looking for more junk", "Done"}));
    EXPECT_EQ(recorder.seen.back(), (ScanProgress{"Done", std::nullopt, 1.0, 0, 0}));
}

// Holds the question about one identifier until released, and counts questions begun and ended.
class HoldingLookup final : public platform::AppLookup {
public:
    explicit HoldingLookup(std::string held) : held_(std::move(held)) {}
    std::vector<std::string> applicationPaths(const std::string& id) const override {
        std::unique_lock g(lock_);
        // Counted on entry, before any wait, and again on the way out, so begun() above ended()
        // means a question is still open. The wait gives up the mutex, which lets other
        // identifiers through and the counters be read meanwhile.
        ++entered;
        if (id == held_) released_.wait(g, [&] { return released; });
        ++left;
        return {};
    }
    // The flag changes under the mutex, so a waiter cannot check it, miss the change and then
    // sleep through the notification. It is never reset: later questions about the held identifier
    // pass straight through.
    void release() {
        {
            std::lock_guard g(lock_);
            released = true;
        }
        released_.notify_all();
    }
    int begun() const {
        std::lock_guard g(lock_);
        return entered;
    }
    int ended() const {
        std::lock_guard g(lock_);
        return left;
    }

private:
    std::string held_;
    mutable std::mutex lock_;
    mutable std::condition_variable released_;
    bool released = false;
    mutable int entered = 0;
    mutable int left = 0;
};

TEST_F(JunkScan, StopsBeforeARuleOrAfterAnItemAndNotLater) {
    for (int i = 0; i < 20; ++i) put(caches + "/com.example.c" + std::to_string(i) + "/c", 4096);
    put(home + "/.cache/com.block.me/c", 4096);  // the first match of all
    RulePack pack;
    pack.rules = {smallRule("t.held", "userCaches", AnchorID::homeCache),
                  smallRule("t.caches", "userCaches", AnchorID::userCaches)};

    // A null raiseAt means that one of the two booleans raises the flag, from inside the drive
    // listing or the extras. Those two cases come too late to stop the scan and expect a normal
    // end.
    struct Case {
        const char* what;
        std::function<bool(const ScanProgress&)> raiseAt;
        bool inVolumes = false;
        bool inExtras = false;
        bool stops = true;
    } cases[] = {
        {"before a rule", [](const ScanProgress& p) { return p.detail == "t.held"; }},
        {"during the item pass", [](const ScanProgress& p) { return p.phase == "Measuring" && p.itemsFound == 8; }},
        {"at the last item taken", [](const ScanProgress& p) { return p.phase == "Measuring" && p.fraction == 1.0; }},
        {"while other drives are listed", nullptr, true, false, false},
        {"while the extras look", nullptr, false, true, false},
    };
    for (const auto& c : cases) {
        // Each case needs a new lookup, because a release is for good and the counters would carry
        // over.
        auto holding = std::make_shared<HoldingLookup>(c.what == std::string("during the item pass") ? "com.block.me" : "");
        services.appNames = std::make_shared<AppNames>(holding);
        CancellationFlag flag;
        std::thread releaser;
        Recorder recorder;
        recorder.also = [&](const ScanProgress& p) {
            // Raises the flag once. Without the isCancelled check, a second matching report would
            // assign to releaser while its first thread is still joinable, and that terminates the
            // program.
            if (!c.raiseAt || flag.isCancelled() || !c.raiseAt(p)) return;
            flag.cancel();
            // The held build may end only now; the scan must wait for it before it gives up.
            releaser = std::thread([&] { holding->release(); });
        };
        onVolumes = [&] {
            if (c.inVolumes) flag.cancel();
        };
        auto extras = std::make_shared<RecordingExtras>();
        extras->answer = [&](const std::string&) {
            if (c.inExtras) flag.cancel();
            return std::vector<ScanItem>{};
        };
        auto engine = this->engine(extras, nullptr, pack);

        bool cancelled = false;
        try {
            scan(*engine, context(), &recorder, &flag);
        } catch (const Cancelled&) {
            cancelled = true;
            // Checked as soon as the exception arrives, before the releaser is joined, so the scan
            // itself must have waited for its builds.
            EXPECT_EQ(holding->ended(), holding->begun()) << c.what << ": a build still ran after the scan ended";
        }
        // Cases without raiseAt start no thread, and joining one that never started would throw. A
        // started thread must be joined before it goes out of scope.
        if (releaser.joinable()) releaser.join();
        EXPECT_EQ(cancelled, c.stops) << c.what;
        // Proves that the case did raise its flag; otherwise the late cases would pass without
        // testing anything.
        EXPECT_TRUE(flag.isCancelled()) << c.what;
        EXPECT_EQ(recorder.seen.back().phase == "Done", !c.stops) << c.what;
    }
}

// Items of one size may come in either order, so results are compared with items sorted by id.
ScanResult ordered(ScanResult r) {
    // Sorts inside groups only, so a wrong order of categories still shows in a comparison.
    for (ScanCategory& c : r.categories)
        for (ScanGroup& g : c.groups)
            std::sort(g.items.begin(), g.items.end(), [](const ScanItem& a, const ScanItem& b) { return a.id < b.id; });
    return r;
}

TEST_F(JunkScan, TwoScansAtOnceGiveWhatEachGivesAlone) {
    // Sizes run from 4096 to 20480 with eight folders of each, so many items tie and their order
    // is open.
    for (int i = 0; i < 40; ++i) put(caches + "/org.many.m" + std::to_string(i) + "/c", 4096 * (i % 5 + 1));
    auto engine = this->engine();
    ScanContext full = context(true);
    ScanContext limited = context(false);
    limited.ignoreRules = {{std::nullopt, IgnoreRule::Kind::rule, "junk.system-caches", "System caches", fixedNow}};
    const ScanResult fullAlone = ordered(scan(*engine, full));
    const ScanResult limitedAlone = ordered(scan(*engine, limited));
    // If the two results were equal, a mix-up between the scans would go unseen.
    ASSERT_NE(fullAlone, limitedAlone);

    for (int round = 0; round < 3; ++round) {
        ScanResult a, b;
        // Both threads use the same engine but write to separate results, which are read only
        // after both joins. How far the scans overlap varies, hence several rounds.
        std::thread first([&] { a = scan(*engine, full); });
        std::thread second([&] { b = scan(*engine, limited); });
        first.join();
        second.join();
        EXPECT_EQ(ordered(a), fullAlone) << "round " << round;
        EXPECT_EQ(ordered(b), limitedAlone) << "round " << round;
    }
}

}  // namespace
}  // namespace kiv
