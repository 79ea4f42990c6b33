// The Cleanup screen end to end: the app's window over its own graph in a fixture home, the junk
// engine scanning it for real, the Trash and backup questions answered by clicks, and the clean
// going through the removal gate, with its history row in the home's database.
#include <QQuickItem>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "AreaFixture.h"
#include "CleanerCore/Bytes.h"
#include "Items.h"
#include "Storage/CleanerDatabase.h"

namespace kiv {
namespace {

using test::shown;
using test::text;

// What a tree's files take on disk, counted here apart from the engine: their allocated blocks.
std::int64_t allocated(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    if (!S_ISDIR(st.st_mode)) return static_cast<std::int64_t>(st.st_blocks) * 512;
    std::int64_t total = 0;
    for (const auto& e : std::filesystem::directory_iterator(path)) total += allocated(e.path());
    return total;
}

class CleanupWindowTest : public testing::Test, public test::AreaFixture {
protected:
    std::string cache = home + "/Library/Caches/com.example.app";
    std::string backup = home + "/Library/Application Support/MobileSync/Backup/udid1";
    std::string keeper = home + "/Documents/keep.txt";

    CleanupWindowTest() {
        test::writeFile(cache + "/blob", std::string(20000, 'c'));
        test::writeFile(cache + "/sub/more", std::string(5000, 'm'));
        test::writeFile(home + "/.Trash/a.txt", std::string(3000, 'a'));
        test::writeFile(home + "/.Trash/b/inner", std::string(7000, 'b'));
        test::writeFile(backup + "/Manifest.db", std::string(9000, 'd'));
        test::writeFile(keeper, "mine");
    }

    qml::ScanFlowModelObject* flow() const { return host().cleanupFlow(); }
    std::vector<HistoryRecord> history() const {
        CleanerDatabase db(home + "/Library/Application Support/Kiv Tidewell/cleaner.sqlite");
        return db.records(std::nullopt, 10);
    }
    void scan(test::AppWindowFixture& w) {
        w.click(w.item("inlineOrb"));
        waitFor(w, flow(), "summary");
    }
    // The review of the whole result, and its clean button pressed.
    void pressClean(test::AppWindowFixture& w) {
        if (flow()->screen() == "summary") {
            w.click(w.item("reviewAll"));
            waitFor(w, flow(), "review");
        }
        w.click(test::part(w.item("ReviewView"), "clean"));
        w.settle();
    }
};

TEST_F(CleanupWindowTest, ScansTheHomeAsksBeforeEmptyingTheTrashAndCleansThroughTheGate) {
    auto w = open(Area::cleanup);
    ASSERT_TRUE(w->ok());
    EXPECT_EQ(text(w->item("heroTitle")), "Cleanup");
    EXPECT_EQ(text(w->item("heroSubtitle")), "Remove caches, logs and other files your Mac makes again by itself.");
    EXPECT_EQ(w->item("orb")->property("help").toString(),
              "Only items that are safe to remove are ticked. Apps that are open keep their files. macOS itself is never changed");
    test::keep(*w, "cleanup-start");

    scan(*w);
    const std::int64_t junk = allocated(cache) + allocated(home + "/.Trash/a.txt") + allocated(home + "/.Trash/b") +
                              allocated(backup);
    EXPECT_EQ(text(test::part(test::part(w->item("ResultsSummaryView"), "header"), "title")).toStdString(), "Your Mac has " + Bytes::string(junk) + " of junk to clean.");
    test::keep(*w, "cleanup-results");

    // The Trash question; Cancel takes nothing.
    pressClean(*w);
    QQuickItem* question = w->item("questionTitle");
    ASSERT_TRUE(question);
    EXPECT_TRUE(shown(question));
    EXPECT_EQ(text(question), "Empty the Trash? The 2 items in it cannot be put back.");
    EXPECT_EQ(text(w->item("confirmClean")), "Clean");
    test::keep(*w, "cleanup-question");
    w->click(w->item("cancelClean"));
    test::advanceAnimations(500);
    w->settle();
    EXPECT_EQ(flow()->screen(), "review");
    EXPECT_TRUE(flow()->question().isEmpty());
    EXPECT_TRUE(test::exists(cache + "/blob"));
    EXPECT_TRUE(test::exists(home + "/.Trash/a.txt"));

    pressClean(*w);
    w->click(w->item("confirmClean"));
    waitFor(*w, flow(), "done");
    test::keep(*w, "cleanup-done");
    // An app's cache folder stays; what it held goes.
    EXPECT_FALSE(test::exists(cache + "/blob"));
    EXPECT_FALSE(test::exists(cache + "/sub"));
    EXPECT_FALSE(test::exists(home + "/.Trash/a.txt"));
    EXPECT_FALSE(test::exists(home + "/.Trash/b"));
    EXPECT_TRUE(test::exists(keeper));
    EXPECT_TRUE(test::exists(backup + "/Manifest.db"));  // a backup is never ticked for the user
    ASSERT_TRUE(QTest::qWaitFor([&] { return !history().empty(); }, 5000));
    EXPECT_EQ(history().front().title, "Cleanup");
    EXPECT_EQ(history().front().area, Area::cleanup);
}

TEST_F(CleanupWindowTest, ATickedDeviceBackupIsAskedAboutAndMovedToTheTrash) {
    auto w = open(Area::cleanup, true);
    ASSERT_TRUE(w->ok());
    test::keep(*w, "cleanup-start-dark");
    scan(*w);
    test::keep(*w, "cleanup-results-dark");
    std::string id;
    for (const auto& item : flow()->core()->result().items())
        if (item.ruleID == "junk.device-backups") id = item.id;
    ASSERT_FALSE(id.empty());
    flow()->setSelection({QString::fromStdString(id)});
    pressClean(*w);
    EXPECT_EQ(text(w->item("questionTitle")), "Move 1 device backup to the Trash?");
    test::keep(*w, "cleanup-backup-question-dark");
    w->click(w->item("confirmClean"));
    waitFor(*w, flow(), "done");
    EXPECT_FALSE(test::exists(backup));
    EXPECT_TRUE(test::exists(home + "/.Trash/udid1/Manifest.db"));
    EXPECT_TRUE(test::exists(cache + "/blob"));
}

}  // namespace
}  // namespace kiv
