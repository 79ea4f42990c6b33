// The Files area's words and its tab bar: the file and photo questions, the photo headlines and
// titles, which start page shows with and without photos, and when the tab bar shows.
#include <gtest/gtest.h>

#include "CleanerCore/Bytes.h"
#include "ClutterFeature/ClutterFeature.h"

namespace kiv {
namespace {

// Ids are numbered by position, so files({5, 7}) gives clutter.large|/f/0 and clutter.large|/f/1.
// They differ within one call but repeat between calls, so two lists should not be joined where
// ids matter. Only the id and the bytes are set.
std::vector<ScanItem> files(std::initializer_list<std::int64_t> sizes) {
    std::vector<ScanItem> out;
    for (auto bytes : sizes) {
        ScanItem i;
        i.id = "clutter.large|/f/" + std::to_string(out.size());
        i.bytes = bytes;
        out.push_back(i);
    }
    return out;
}

// Builds a report from five one-byte items: the first n count as removed, the next failed ones as
// failed, and the rest get no result. So removed(2, 1) holds three results, and removed(0, 2)
// holds two failures. There are only five items, so n and failed together should not go over five.
CleanReport removed(int n, int failed) {
    CleanReport r;
    // The second counter goes down only once the first is used up, because the else branch is not
    // reached before that. This puts the removed items ahead of the failed ones.
    for (auto& i : files({1, 1, 1, 1, 1}))
        if (n-- > 0) r.results.push_back({i, ItemOutcome::removed(1)});
        else if (failed-- > 0) r.results.push_back({i, ItemOutcome::failed("You did not confirm")});
    return r;
}

TEST(ClutterFeatureTest, QuestionsTitlesAndHeadlines) {
    using namespace ClutterFeature;
    EXPECT_EQ(confirmation(files({60'000'000})), "Move 1 file (" + Bytes::string(60'000'000) + ") to the Trash?");
    // The sizes add up to 4,000,000. The expected text goes through Bytes::string too, so this
    // checks the sum and the wording, not how a size is written.
    EXPECT_EQ(confirmation(files({1'000'000, 2'500'000, 500'000})),
              "Move 3 files (" + Bytes::string(4'000'000) + ") to the Trash?");
    EXPECT_EQ(filesScreen({}).confirmation(files({1})), confirmation(files({1})));

    // One photo or several changes two words, the noun and the later "it" or "them", so both forms
    // are checked.
    EXPECT_EQ(photosConfirmation(files({1})),
              "Delete 1 photo? Photos asks you to confirm, and keeps it in Recently Deleted for 30 days.");
    EXPECT_EQ(photosConfirmation(files({1, 2})),
              "Delete 2 photos? Photos asks you to confirm, and keeps them in Recently Deleted for 30 days.");

    EXPECT_EQ(photoLibraryQuestion(1), "Allow Kiv Tidewell to delete 1 photo?");
    EXPECT_EQ(photoLibraryQuestion(3), "Allow Kiv Tidewell to delete 3 photos?");

    // Refused: the flow's own headline, so none here.
    EXPECT_EQ(photosDoneHeadline(removed(0, 2)), std::nullopt);
    EXPECT_EQ(photosDoneHeadline(removed(1, 0)), "1 photo deleted");
    // Only removed photos are counted: two removed and one failed still reads as two.
    EXPECT_EQ(photosDoneHeadline(removed(2, 1)), "2 photos deleted");
    const auto photos = photosScreen();
    EXPECT_EQ(doneScreen::headline(removed(1, 0), photos.doneHeadline), "1 photo deleted");
    // With nothing removed the photo headline gives no value, and the shared headline must then
    // read the same as for a flow that has no headline of its own.
    EXPECT_EQ(doneScreen::headline(removed(0, 1), photos.doneHeadline), doneScreen::headline(removed(0, 1), nullptr));

    ScanResult one;
    one.categories.push_back({"similar", "Similar", "photo", "", {{"g", "G", std::nullopt, files({2048})}}});
    EXPECT_EQ(photos.resultsTitle(one), "1 photo to look at, " + Bytes::string(2048) + " in all.");
    ScanResult three = one;
    // Only the items are replaced, so the title has to count and add up what is in the groups: 3
    // items of 1000 bytes make 3000.
    three.categories[0].groups[0].items = files({1000, 1000, 1000});
    EXPECT_EQ(photosResultsTitle(three), "3 photos to look at, " + Bytes::string(3000) + " in all.");
    EXPECT_EQ(resultsTitle(three), Bytes::string(3000) + " in files you may not need.");
}

TEST(ClutterFeatureTest, StartPageNamesPhotosAndLinksToThemOnlyWithAPhotoFlow) {
    int opened = 0;
    const auto with = ClutterFeature::filesScreen([&] { ++opened; });
    const auto without = ClutterFeature::filesScreen({});
    // There are three rows either way. With photos, duplicates and downloads share one row, which
    // leaves the third for the photos link.
    ASSERT_EQ(with.start.features.size(), 3u);
    EXPECT_EQ(with.start.features[1].title, "Duplicates and downloads");
    EXPECT_EQ(with.start.features[2].title, "Similar and blurry photos");
    ASSERT_EQ(with.startLinks.count("Similar and blurry photos"), 1u);
    // Links are looked up by the row's title, so a title changed in the features but not in the
    // links would leave the row without its action.
    with.startLinks.at("Similar and blurry photos")();
    EXPECT_EQ(opened, 1);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((std::vector<StartText::Feature>{{"doc", "Large and old files"}, {"doc.on.doc", "Duplicates"},
                                               {"arrow.down.circle", "Forgotten downloads"}}),
              without.start.features);
    EXPECT_TRUE(without.startLinks.empty());
}

TEST(ClutterFeatureTest, TabBarShowsOnceStartedOnPhotosOrOffTheStartPageAndNeverWithoutPhotos) {
    using ClutterView::Tab;
    using Kind = ScanFlowModel::Phase::Kind;
    // With photos, the bar is hidden in just one of these rows: not started, on Files, in the
    // start phase. Changing any one of those three shows it. Without photos it stays hidden, even
    // when started and on the Photos tab.
    struct Case {
        bool photos, started;
        Tab tab;
        Kind phase;
        bool shows;
    } cases[] = {
        {true, false, Tab::files, Kind::start, false},   {true, true, Tab::files, Kind::start, true},
        {true, false, Tab::photos, Kind::start, true},   {true, false, Tab::files, Kind::scanning, true},
        {true, false, Tab::files, Kind::review, true},   {true, false, Tab::files, Kind::failed, true},
        {true, false, Tab::files, Kind::done, true},     {false, true, Tab::photos, Kind::review, false},
        {false, false, Tab::files, Kind::scanning, false},
    };
    for (const auto& c : cases) {
        // Puts the row's four inputs in the failure message, which would otherwise show only two
        // booleans.
        SCOPED_TRACE(testing::Message() << c.photos << c.started << int(c.tab) << int(c.phase));
        EXPECT_EQ(ClutterView::showsTabBar(c.photos, c.started, c.tab, c.phase), c.shows);
    }
}

TEST(ClutterFeatureTest, ChoosingATabMarksTheScreenStartedInTheShellsBindingsOrItsOwn) {
    using ClutterView::Tab;
    // Made without bindings, the state keeps its own tab and started flag, beginning at Files and
    // not started.
    ClutterView::TabState own;
    EXPECT_EQ(own.tab(), Tab::files);
    EXPECT_FALSE(own.started());
    own.choose(Tab::photos);
    EXPECT_EQ(own.tab(), Tab::photos);
    EXPECT_TRUE(own.started());

    Tab shellTab = Tab::photos;
    bool shellStarted = false;
    std::vector<std::string> writes;
    // Each binding is a getter with a setter over the locals above. The setters also log their
    // name, so the test sees both that a write reached the shell and in which order.
    ClutterView::TabState lent({{[&] { return shellTab; }, [&](Tab t) { shellTab = t, writes.push_back("tab"); }}},
                               {{[&] { return shellStarted; }, [&](bool s) { shellStarted = s, writes.push_back("started"); }}});
    EXPECT_EQ(lent.tab(), Tab::photos);
    lent.choose(Tab::files);
    EXPECT_EQ(shellTab, Tab::files);
    EXPECT_TRUE(shellStarted);
    // One choice writes each binding once, the tab before the started flag.
    EXPECT_EQ(writes, (std::vector<std::string>{"tab", "started"}));

    EXPECT_EQ(ClutterView::title(Tab::photos), "Photos");
    EXPECT_EQ(ClutterView::tabFromRawValue("photos"), Tab::photos);
    // An unknown name gives no tab rather than falling back to Files.
    EXPECT_EQ(ClutterView::tabFromRawValue("Albums"), std::nullopt);
}

}  // namespace
}  // namespace kiv
