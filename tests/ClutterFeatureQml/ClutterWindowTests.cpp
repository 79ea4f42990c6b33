// The Files screen end to end: the app's window over its own graph in a fixture home, the files
// and photos engines scanning it for real, the clean moving files into the home's Trash, the
// photo library's own question answered by clicks, and the tab bar as the user meets it.
// The graph's headers come ahead of any Qt header.
#include "KivTidewell/AppEnvironment.h"

#include <QQuickItem>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "AreaFixture.h"
#include "CleanerCore/Bytes.h"
#include "ClutterScreen.h"
#include "FileSystemKit/Walker.h"
#include "Items.h"
#include "PageHosts.h"
#include "PhotoDeletionQuestion.h"
#include "Storage/CleanerDatabase.h"

namespace kiv {
namespace {

using test::descendant;
using test::part;
using test::shown;
using test::text;

// Disk space taken, not length: st_blocks counts units of 512 bytes whatever the file system's own
// block size. lstat measures a link itself and not its target. A path that cannot be read counts
// as 0, so it adds nothing to a sum.
std::int64_t allocated(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_blocks) * 512 : 0;
}

// The file's length, with -1 for a path that cannot be read, so that a missing file is not
// mistaken for an empty one.
std::int64_t sizeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

// Three near-identical shots of one scene and a dark photo of another, dated a second apart.
void writePhotos(const std::string& folder) {
    test::makeDirs(folder);
    // The folder reaches the script as sys.argv[1]. Times are written in UTC with an explicit
    // +00:00 offset, so the shots stay a second apart in any time zone. The shifted shot loses 3
    // columns and 5 rows and is scaled back to full size, which keeps it similar but not
    // identical. The dark one is scaled by 0.12, so its brightest possible value, 255, becomes 30
    // before it is saved.
    const std::string script =
        "import sys, time, numpy as np\n"
        "from PIL import Image\n"
        "from skimage import data\n"
        "out = sys.argv[1]\n"
        "def save(name, img, n, quality=90):\n"
        "    e = Image.Exif()\n"
        "    e[0x8769] = {0x9003: time.strftime('%Y:%m:%d %H:%M:%S', time.gmtime(1714557600 + n)), 0x9011: '+00:00'}\n"
        "    img.save(out + '/' + name, quality=quality, exif=e.tobytes())\n"
        "coffee = Image.fromarray(data.coffee())\n"
        "w, h = coffee.size\n"
        "save('coffee.jpg', coffee, 0)\n"
        "save('coffee_q70.jpg', coffee, 1, quality=70)\n"
        "save('coffee_shifted.jpg', coffee.crop((3, 5, w, h)).resize((w, h)), 2)\n"
        "camera = np.asarray(Image.fromarray(data.camera()).convert('RGB').resize((4032, 3024))).astype(np.float64)\n"
        "save('camera_dark.jpg', Image.fromarray(np.clip(camera * 0.12, 0, 255).astype(np.uint8)), 3)\n";
    // Errors are sent to the same output, so a missing Python module shows up in the failure
    // message. The assertion leaves only this helper: the calling test goes on.
    auto out = test::shell("/usr/bin/python3 -c " + test::quote(script) + " " + test::quote(folder) + " 2>&1");
    ASSERT_EQ(out.status, 0) << out.out;
}

// Threads of this process whose kernel name says they walk the file tree.
int walkerThreads() {
    int count = 0;
    // Linux lists each thread of the process as a folder here, with its name in the comm file. A
    // thread that ends between the listing and the read leaves the name empty.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        // The comparison adds 1 or 0. The kernel keeps only 15 characters of a thread's name, so
        // the prefix has to fit within that.
        count += name.starts_with(FileWalker::kernelThreadNamePrefix);
    }
    return count;
}

// The helpers reach the flows through the fixture's host(), so the tests call open() before using
// them. The main window test builds its own host and leaves screen(), files() and photos() alone.
class ClutterWindowTest : public testing::Test, public test::AreaFixture {
protected:
    qml::ClutterScreen* screen() const { return host().clutterScreen(); }
    qml::ScanFlowModelObject* files() const { return screen()->files(); }
    qml::ScanFlowModelObject* photos() const { return screen()->photos(); }
    // Opens the database file afresh on each call and reads at most ten records, so the tests see
    // what was really stored in the home and not what the window holds in memory.
    std::vector<HistoryRecord> history() const {
        CleanerDatabase db(home + "/Library/Application Support/Kiv Tidewell/cleaner.sqlite");
        return db.records(std::nullopt, 10);
    }
    // False both when the page has no bar at all and when it has one that is not showing, so a
    // test can ask at any moment.
    static bool tabBarShown(test::AppWindowFixture& w) {
        QQuickItem* bar = descendant(w.page(), "clutterTabBar");
        return bar && shown(bar);
    }
    // The start orb of the flow on show.
    static void startScan(test::AppWindowFixture& w) { w.click(w.item("inlineOrb")); }
};

TEST_F(ClutterWindowTest, FindsLargeDuplicateAndDownloadedFilesAndMovesThemToTheTrash) {
    // One file for each kind of find: a large one, two with the same bytes in different folders,
    // and an old download.
    test::writeFile(home + "/Documents/movie.bin", std::string(60'000'000, 'm'));
    const std::string twin(1'500'000, 't');
    test::writeFile(home + "/Documents/report.pdf", twin);
    test::writeFile(home + "/Documents/Copies/report.pdf", twin);
    const std::string download = test::writeFile(home + "/Downloads/installer.zip", std::string(4000, 'z'));
    // The download has only 4000 bytes, so its age is what sets it apart. Both its access and its
    // modification time go back to July 2017.
    const timeval old[2] = {{1500000000, 0}, {1500000000, 0}};
    ASSERT_EQ(::utimes(download.c_str(), old), 0);

    auto w = open(Area::files);
    ASSERT_TRUE(w->ok());
    EXPECT_EQ(text(w->item("heroTitle")), "Files");
    EXPECT_FALSE(tabBarShown(*w));
    startScan(*w);
    EXPECT_TRUE(tabBarShown(*w));
    ASSERT_TRUE(waitFor(*w, files(), "summary"));
    test::keep(*w, "files-results");

    // Keyed by path, so a file found under two rules is one entry here although it is two items in
    // the result.
    std::map<std::string, std::vector<std::string>> found;  // path: rules
    std::set<std::string> ids;
    for (const auto& item : files()->core()->result().items()) {
        found[item.path].push_back(item.ruleID);
        ids.insert(item.id);
    }
    for (const auto& path : {"/Documents/movie.bin", "/Documents/report.pdf", "/Documents/Copies/report.pdf",
                             "/Downloads/installer.zip"})
        EXPECT_TRUE(found.count(home + path)) << path;
    // Nothing is ticked for the user.
    EXPECT_TRUE(files()->selection().isEmpty());

    QStringList all;
    std::int64_t bytes = 0;
    // Every item is ticked. The expected total adds up the disk space the files take, not their
    // lengths, because that is the figure the question gives.
    for (const auto& item : files()->core()->result().items()) {
        all << QString::fromStdString(item.id);
        bytes += allocated(item.path);
    }
    files()->setSelection(all);
    files()->requestCleanSelection();
    // Lets the window take in the request before its question is read.
    w->settle();
    EXPECT_EQ(text(w->item("questionTitle")).toStdString(),
              "Move " + std::to_string(all.size()) + " files (" + Bytes::string(bytes) + ") to the Trash?");
    EXPECT_EQ(text(w->item("confirmClean")), "Move to Trash");
    test::keep(*w, "files-question");
    std::map<std::string, std::int64_t> sizes;
    // The lengths have to be read before the click below, since the files are gone from these
    // paths afterwards.
    for (const auto& [path, rules] : found) sizes[std::filesystem::path(path).filename()] += 0, sizes[path] = sizeOf(path);
    w->click(w->item("confirmClean"));
    ASSERT_TRUE(waitFor(*w, files(), "done"));
    test::keep(*w, "files-done");

    // Both twins are called report.pdf, and one folder cannot hold two files of the same name.
    // What arrives in the Trash is therefore matched by length and not by name.
    std::multiset<std::int64_t> trashed;
    for (const auto& e : std::filesystem::directory_iterator(home + "/.Trash")) trashed.insert(sizeOf(e.path()));
    for (const auto& [path, rules] : found) {
        EXPECT_FALSE(test::exists(path)) << path;
        EXPECT_TRUE(trashed.count(sizes[path])) << path;
    }
    // The history is polled for up to five seconds rather than expected to be there as soon as the
    // done screen is.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !history().empty(); }, 5000));
    EXPECT_EQ(history().front().title, "Files");
}

TEST_F(ClutterWindowTest, StopEndsTheWalkOfALargeHomeAndHidesTheTabBarAgain) {
    // A million empty entries, a thousand to a folder: a walk long enough to stop.
    for (int d = 0; d < 1000; ++d) {
        // Each folder counts as an entry too: 1000 folders with 999 files each make 1,000,000.
        const std::string folder = home + "/Documents/tree/" + std::to_string(d);
        test::makeDirs(folder);
        for (int f = 0; f < 999; ++f) {
            // The files stay empty, and each is closed at once so that the loop does not run out
            // of descriptors.
            const int fd = ::open((folder + "/" + std::to_string(f)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            ::close(fd);
        }
    }
    auto w = open(Area::files);
    ASSERT_TRUE(w->ok());
    startScan(*w);
    w->settle();
    // This relies on the size of the tree: with a small one the scan could be over before the
    // check.
    EXPECT_EQ(files()->screen(), "scanning");
    EXPECT_TRUE(tabBarShown(*w));
    test::keep(*w, "files-scanning");

    // While a scan runs, the orb of the working view is what stops it.
    w->click(part(w->item("WorkingView"), "orb"));
    w->settle();
    EXPECT_EQ(files()->screen(), "start");
    // The start page alone would not prove that the work ended, so the threads themselves are
    // counted. They get a second to finish.
    EXPECT_TRUE(QTest::qWaitFor([] { return walkerThreads() == 0; }, 1000))
        << walkerThreads() << " walker threads still run";
    test::advanceAnimations(600);
    w->settle();
    // By the tab bar's rule, a start page on Files hides the bar only while the screen is not
    // marked started. So running and stopping a scan must not set that mark; only choosing a tab
    // does.
    EXPECT_FALSE(tabBarShown(*w));

    // A file scan goes on while Photos shows, and its result is there on coming back.
    startScan(*w);
    test::advanceAnimations(600);
    w->settle();
    // The bar fades while the working screen shows, so Photos comes as a link would bring it.
    host().environment()->setClutterTab(ClutterView::Tab::photos);
    test::advanceAnimations(600);
    w->settle();
    // The tab was set on the environment and not on the screen, so this shows that the screen
    // reads it from there.
    EXPECT_EQ(screen()->tab(), "photos");
    EXPECT_TRUE(shown(w->item("PhotosFlowView")));
    // Choosing a tab never stops the file flow: it is still scanning, or has its result.
    EXPECT_NE(files()->screen(), "start");
    test::keep(*w, "photos-tab-while-files-scan");
    // Two minutes leave room for the whole tree. The tab is checked again afterwards, because a
    // finished file scan must not pull the user away from Photos.
    ASSERT_TRUE(QTest::qWaitFor([&] { return files()->screen() != "scanning"; }, 120000));
    EXPECT_EQ(screen()->tab(), "photos");
    EXPECT_TRUE(tabBarShown(*w));
    // The first chip is Files, as the tab read back below confirms.
    w->click(part(w->item("clutterTabBar"), "chip0"));
    test::advanceAnimations(600);
    w->settle();
    EXPECT_EQ(screen()->tab(), "files");
    // Whether a tree of empty files gives any finds does not matter here. Either ending is
    // accepted, as long as the view fits the flow's state.
    EXPECT_TRUE(descendant(w->page(), files()->screen() == "empty" ? "EmptyResultView" : "ResultsSummaryView"));
}

TEST_F(ClutterWindowTest, PhotosAreDeletedOnlyWhenThePhotoLibrarysOwnQuestionIsAllowed) {
    writePhotos(home + "/Pictures");
    auto w = open(Area::files);
    ASSERT_TRUE(w->ok());
    EXPECT_FALSE(tabBarShown(*w));
    // Rows count from 0, so this is the third, which is the photos link when the graph has a photo
    // flow.
    QQuickItem* link = part(w->item("StartView"), "featureRow.2");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->property("title").toString(), "Similar and blurry photos");
    w->click(link);
    test::advanceAnimations(600);
    w->settle();
    EXPECT_TRUE(tabBarShown(*w));
    EXPECT_EQ(screen()->tab(), "photos");
    // The click has to reach the environment as well as the screen: the tab and the started mark
    // are both kept there, which is how they outlive the page.
    EXPECT_EQ(host().environment()->clutterTab(), ClutterView::Tab::photos);
    EXPECT_TRUE(host().environment()->clutterStarted());
    EXPECT_EQ(text(w->item("heroTitle")), "Photos");
    test::keep(*w, "photos-start");

    startScan(*w);
    // Reading and comparing real pictures gets a limit of its own, 60 seconds.
    ASSERT_TRUE(waitFor(*w, photos(), "summary", 60000));
    test::keep(*w, "photos-results");
    const auto items = photos()->core()->result().items();
    std::string dark;
    // The dark photo is picked by its rule, because it is the one shot here with no near twin.
    for (const auto& item : items)
        if (item.ruleID == "photos.dark") dark = item.id;
    ASSERT_FALSE(dark.empty());
    // Three similar shots and the dark one, each its file's size.
    std::int64_t bytes = 0;
    // Photos are added up by length, unlike the files test, which adds up disk space. A total
    // taken from allocated() could differ, since disk space comes in whole blocks.
    for (const auto& e : std::filesystem::directory_iterator(home + "/Pictures")) bytes += sizeOf(e.path());
    EXPECT_EQ(items.size(), 4u);
    EXPECT_EQ(text(part(part(w->item("ResultsSummaryView"), "header"), "title")).toStdString(),
              "4 photos to look at, " + Bytes::string(bytes) + " in all.");

    const std::string darkPath = home + "/Pictures/camera_dark.jpg";
    // The refusal comes first because it leaves the photo in place. After a real deletion there
    // would be nothing left to ask about a second time.
    for (bool allow : {false, true}) {
        SCOPED_TRACE(allow);
        photos()->setSelection({QString::fromStdString(dark)});
        photos()->requestCleanSelection();
        w->settle();
        EXPECT_EQ(text(w->item("questionTitle")),
                  "Delete 1 photo? Photos asks you to confirm, and keeps it in Recently Deleted for 30 days.");
        w->click(w->item("confirmClean"));
        // There are two questions in a row: the app's own, confirmed above, and then the photo
        // library's. The second is waited for by its text, as it is not there at the moment of the
        // click.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !host().photoQuestion()->text().isEmpty(); }, 10000));
        test::advanceAnimations(600);
        w->settle();
        QQuickItem* asked = w->item("photoQuestionTitle");
        EXPECT_TRUE(shown(asked));
        EXPECT_EQ(text(asked), "Allow Kiv Tidewell to delete 1 photo?");
        test::keep(*w, allow ? "photos-library-question" : "photos-library-question-before-refusal");
        w->click(w->item(allow ? "deletePhotos" : "dontAllowPhotos"));
        ASSERT_TRUE(waitFor(*w, photos(), "done"));
        test::keep(*w, allow ? "photos-deleted" : "photos-refused");
        const auto& report = photos()->core()->report();
        // A refusal still ends on the done screen, with nothing removed and the shared headline in
        // place of the photo one. Going back to review lets the next round select the same photo
        // and ask again.
        if (!allow) {
            EXPECT_EQ(report.removedCount(), 0);
            EXPECT_EQ(photos()->doneHeadline().toStdString(), doneScreen::headline(report, nullptr));
            EXPECT_TRUE(test::exists(darkPath));
            photos()->backToReview();
            w->settle();
        } else {
            EXPECT_EQ(photos()->doneHeadline(), "1 photo deleted");
            EXPECT_FALSE(test::exists(darkPath));
            // In the fixture home the deleted photo ends up in the Trash folder under its own
            // name, so allowing the question moves a real file.
            EXPECT_TRUE(test::exists(home + "/.Trash/camera_dark.jpg"));
        }
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Looks for the title anywhere among the records read, not just in the first one.
            for (const auto& r : history())
                if (r.title == "Photos") return true;
            return false;
        },
        5000));
    // Photos has a title of its own in the history but no area of its own: its record belongs to
    // Files.
    EXPECT_EQ(history().front().area, Area::files);
}

TEST_F(ClutterWindowTest, TheMainWindowsSidebarReachesBothAreasAndFilesKeepsItsTabOnComingBack) {
    // The test keeps the graph for itself, so that it can read the tab from it after the window
    // has changed pages.
    auto graph = AppEnvironment::make(facilities());
    // Set before the host is built, so that the host finds onboarding already done when it makes
    // the main page.
    graph->settings().hasCompletedOnboarding.set(true);
    app::AppOptions o;
    o.page = "main";
    o.size = Size{1200, 720};
    QString error;
    auto host = app::makePageHost(o, &error, graph);
    ASSERT_TRUE(host) << error.toStdString();
    // The fixture takes over the host here, so the local pointer must not be used after this line.
    test::AppWindowFixture w(o, std::move(host));
    ASSERT_TRUE(w.ok());

    w.click(w.item("SidebarRow.files"));
    test::advanceAnimations(600);
    w.settle();
    EXPECT_TRUE(shown(w.item("ClutterView")));
    EXPECT_EQ(text(w.item("heroTitle")), "Files");
    EXPECT_FALSE(tabBarShown(w));
    // Photos is opened through the link on purpose: the start tab is Files, so coming back to
    // Files would prove nothing.
    w.click(part(w.item("StartView"), "featureRow.2"));
    test::advanceAnimations(600);
    w.settle();
    EXPECT_TRUE(tabBarShown(w));
    EXPECT_EQ(text(w.item("heroTitle")), "Photos");
    test::keep(w, "main-files-photos");

    w.click(w.item("SidebarRow.cleanup"));
    test::advanceAnimations(600);
    w.settle();
    EXPECT_TRUE(shown(w.item("CleanupView")));
    EXPECT_EQ(text(w.item("heroTitle")), "Cleanup");
    test::keep(w, "main-cleanup");

    w.click(w.item("SidebarRow.files"));
    test::advanceAnimations(600);
    w.settle();
    EXPECT_TRUE(tabBarShown(w));
    // Going to Cleanup and back must not reset the choice. The graph still holds Photos, and the
    // page made for the sidebar row shows it again.
    EXPECT_EQ(graph->clutterTab(), ClutterView::Tab::photos);
    EXPECT_EQ(text(w.item("heroTitle")), "Photos");
}

TEST_F(ClutterWindowTest, TheLinkShowsTheTabsAtOnceUnderReduceMotionAndFadesThemInOtherwise) {
    for (bool reduce : {false, true}) {
        SCOPED_TRACE(reduce);
        // One flag drives both settings, so reduced motion is tried together with the dark look
        // and normal motion with the light one.
        auto w = open(Area::files, reduce, reduce);
        ASSERT_TRUE(w->ok());
        w->click(part(w->item("StartView"), "featureRow.2"));
        w->settle();
        QQuickItem* tabs = w->item("ClutterTabs");
        ASSERT_TRUE(tabs);
        // Read before the animations are moved on. A fade is then still under way, with opacity
        // below 1, while reduced motion must already be at full opacity.
        EXPECT_EQ(tabs->opacity() < 1, !reduce);
        test::advanceAnimations(600);
        w->settle();
        EXPECT_EQ(tabs->opacity(), 1);
        test::keep(*w, reduce ? "photos-tab-dark" : "photos-tab-light");

        // The shell keeps the tab: a screen made afresh over its graph, as on coming back, shows it.
        std::weak_ptr<AppEnvironment> weak = host().environment();
        // The getters hold the environment weakly so that the screen does not keep it alive. The
        // host still owns it here, so lock() gives a pointer. The setters are left empty because
        // the test only reads: choosing a tab on this screen would need them.
        qml::ClutterScreen again(host().environment()->clutterModel(), host().environment()->photosModel(),
                                 qml::ClutterScreen::Bindings{{[weak] { return weak.lock()->clutterTab(); }, {}},
                                                              {[weak] { return weak.lock()->clutterStarted(); }, {}}});
        EXPECT_EQ(again.tab(), "photos");
        EXPECT_TRUE(again.showsTabBar());
    }
}

}  // namespace
}  // namespace kiv
