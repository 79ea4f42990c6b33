// The junk clean: regular items through the shared item cleaner behind one password prompt, then
// the special items through the extras; and a whole scan, default selection and clean through the
// real gate.
#include <gtest/gtest.h>

#include "FileSystemKit/FileFacts.h"
#include "JunkEngine/MacFixture.h"

namespace kiv {
namespace {

class JunkClean : public ::testing::Test, protected MacFixture {
protected:
    // Writes the file first, so the size in the item matches what is on disk.
    ScanItem userItem(const std::string& name, std::int64_t bytes) {
        put(caches + "/" + name, static_cast<size_t>(bytes));
        return ScanItem(caches + "/" + name, name, std::nullopt, bytes, SafetyLevel::safe, RemovalMethod::delete_,
                        Privilege::user, "junk.user-caches", caches, "Cache.");
    }
    // Unlike a user item, this one carries the identity of its file, which can only be taken once
    // the file exists.
    ScanItem adminItem(const std::string& name) {
        const std::string path = root / ("Library/Caches/" + name);
        put(path, 100);
        return ScanItem(path, name, std::nullopt, 100, SafetyLevel::safe, RemovalMethod::delete_, Privilege::admin,
                        "junk.system-caches", root / "Library/Caches", "System cache.", FileFacts::identity(path));
    }

    std::vector<std::string> phases;
    // Lets a test react in the middle of a clean, for instance by cancelling. It may stay empty.
    std::function<void(const ScanProgress&)> onProgress;
    ProgressCallback progress() {
        return [this](const ScanProgress& p) {
            // Phase and detail are joined by a space, as in "Removing m"; a phase without detail
            // stands alone. The entry is logged before the hook runs, so the step that triggers a
            // reaction is in the log too.
            phases.push_back(p.phase + (p.detail ? " " + *p.detail : ""));
            if (onProgress) onProgress(p);
        };
    }
};

std::vector<std::string> paths(const CleanReport& report) {
    std::vector<std::string> out;
    for (const ItemResult& r : report.results) out.push_back(r.item.path);
    return out;
}

TEST_F(JunkClean, RegularItemsGoFirstBehindOnePromptThenTheSpecialOnes) {
    auto extras = std::make_shared<RecordingExtras>();
    auto runner = std::make_shared<CountingRunner>();
    // Writes the administrator request into the same list as the special calls, so that one
    // comparison shows which came first.
    runner->onRun = [&] { extras->record("administrator request"); };
    auto engine = this->engine(extras, runner);
    // Special items are mixed in at positions 0 and 3, so the expected order can only come from
    // the engine sorting them out.
    const std::vector<ScanItem> items{itemOf("special.mail-trash", "mailtrash:/m"), userItem("a", 4096),
                                      adminItem("com.vendor.one"), itemOf("special.versions", "versions:/v"),
                                      adminItem("com.vendor.two"), userItem("b", 8192)};
    CancellationFlag flag;
    CleanReport report = engine->clean(items, progress(), flag);

    // Two items need administrator rights, yet a single prompt has to cover both.
    EXPECT_EQ(runner->prompts, (std::vector<std::string>{JunkEngine::adminPrompt}));
    EXPECT_EQ(extras->calls(), (std::vector<std::string>{"administrator request", "mail mailtrash:/m", "versions versions:/v"}));
    const std::vector<std::string> got = paths(report);
    ASSERT_EQ(got.size(), 6u);
    // The special items close the report in the order they were given.
    EXPECT_EQ((std::vector<std::string>(got.end() - 2, got.end())), (std::vector<std::string>{"mailtrash:/m", "versions:/v"}));
    // Compared as a set, because the order among the regular items is left open.
    EXPECT_EQ((std::set<std::string>(got.begin(), got.end() - 2)),
              (std::set<std::string>{items[1].path, items[2].path, items[4].path, items[5].path}));
    EXPECT_FALSE(test::exists(caches + "/a"));
    EXPECT_FALSE(test::exists(caches + "/b"));
    EXPECT_FALSE(report.cancelled);
    // The item cleaner's own progress, then the special items' "Removing".
    ASSERT_GE(phases.size(), 2u);
    EXPECT_EQ(phases[phases.size() - 2], "Done");
    EXPECT_EQ(phases.back(), "Removing m") << "the first special item's title";
}

TEST_F(JunkClean, OnlySpecialItemsStillPassTheItemCleanerFirst) {
    auto extras = std::make_shared<RecordingExtras>();
    auto runner = std::make_shared<CountingRunner>();
    auto engine = this->engine(extras, runner);
    ScanItem versions = itemOf("special.versions", "versions:/v");
    versions.title = "Old drafts";
    CancellationFlag flag;
    // No handler knows the second rule, so its item is reported as skipped instead of vanishing
    // from the report.
    CleanReport report = engine->clean({versions, itemOf("special.future", "/f")}, progress(), flag);

    EXPECT_EQ(phases, (std::vector<std::string>{"Done", "Removing Old drafts"}));
    EXPECT_EQ(paths(report), (std::vector<std::string>{"versions:/v", "/f"}));
    EXPECT_EQ(report.results[1].outcome, ItemOutcome::skipped("This item is removed elsewhere."));
    EXPECT_TRUE(runner->prompts.empty());

    // Nothing at all: the item cleaner's empty report, and no special step.
    phases.clear();
    EXPECT_EQ(engine->clean({}, progress(), flag), CleanReport{});
    EXPECT_EQ(phases, (std::vector<std::string>{"Done"}));
    // Still the one call from the first clean: neither the unknown item nor the empty clean
    // reached the extras.
    EXPECT_EQ(extras->calls(), (std::vector<std::string>{"versions versions:/v"}));
}

TEST_F(JunkClean, AStopDuringTheItemCleanerLeavesTheSpecialItemsUntouched) {
    auto extras = std::make_shared<RecordingExtras>();
    auto engine = this->engine(extras);
    CancellationFlag flag;
    onProgress = [&](const ScanProgress& p) {
        // Cancels while the first item is being announced, so the stop arrives with both a special
        // and a regular item still waiting.
        if (p.phase == "Removing" && p.detail == "first") flag.cancel();
    };
    const std::vector<ScanItem> items{userItem("first", 4096), itemOf("special.mail-trash", "mailtrash:/m"),
                                      userItem("second", 4096)};
    CleanReport report = engine->clean(items, progress(), flag);
    EXPECT_TRUE(report.cancelled);
    // Items that were not reached are missing from the report; they are not listed as skipped.
    EXPECT_EQ(paths(report), (std::vector<std::string>{caches + "/first"}));
    EXPECT_TRUE(extras->calls().empty());
    EXPECT_TRUE(test::exists(caches + "/second"));
    // The item cleaner reports its end even after a stop.
    EXPECT_EQ(phases.back(), "Done") << "no Removing for the special items";
}

TEST_F(JunkClean, ScanSelectAndCleanThroughTheRealGate) {
    auto engine = this->engine();
    CancellationFlag flag;
    ScanResult result = engine->scan(context(), nullptr, flag);
    const std::set<std::string> selected = result.defaultSelection();
    std::vector<ScanItem> chosen;
    // The selection holds only ids, so the items are picked out of the result, which keeps them in
    // scan order.
    for (const ScanItem& item : result.items())
        if (selected.contains(item.id)) chosen.push_back(item);
    ASSERT_EQ(chosen.size(), 13u);  // all but the newest backup

    CleanReport report = engine->clean(chosen, nullptr, flag);
    // Skipped items count too: each chosen item has to have a result.
    ASSERT_EQ(report.results.size(), chosen.size());
    for (const ItemResult& r : report.results) {
        // Without a way to ask for rights, these items are skipped, and their contents must still
        // be there.
        if (r.item.privilege == Privilege::admin) {
            EXPECT_EQ(r.outcome, ItemOutcome::skipped("Administrator rights are needed.")) << r.item.path;
            EXPECT_FALSE(test::entries(r.item.path).empty()) << r.item.path;
            continue;
        }
        EXPECT_TRUE(r.outcome.isRemoved()) << r.item.path << ": " << r.outcome.text();
        // This method empties a folder but keeps the folder itself, while the other methods take
        // the whole path away.
        if (r.item.method == RemovalMethod::deleteContents) {
            EXPECT_TRUE(test::exists(r.item.path)) << r.item.path;
            EXPECT_TRUE(test::entries(r.item.path).empty()) << r.item.path;
        } else {
            EXPECT_FALSE(test::exists(r.item.path)) << r.item.path;
        }
    }
    EXPECT_FALSE(test::exists(usbTrash + "/movie.mov"));
    // This backup was not in the default selection, so its files must survive the clean.
    EXPECT_TRUE(test::exists(home + "/Library/Application Support/MobileSync/Backup/udid1/Manifest.db"));
}

// No extras are passed in, so the engine has to build them itself: the holding folder comes from
// the fixture's home, the gate is the engine's own, and a shell is set.
TEST_F(JunkClean, TheEngineMakesItsOwnExtrasFromWhatItIsBuiltWith) {
    auto engine = this->engine();
    EXPECT_EQ(engine->extras().holdingFolder(), home + "/Library/Application Support/Kiv Tidewell/Holding");
    EXPECT_EQ(engine->extras().gate(), gate);
    EXPECT_TRUE(engine->extras().shell());
}

}  // namespace
}  // namespace kiv
