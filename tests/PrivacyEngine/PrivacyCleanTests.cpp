/*
 * Cleans browser data in a temporary home and checks both the reported outcomes and what is left
 * on disk. Items come either from a scan, which gives them their byte counts, or straight from a
 * key, which allows keys no scan would offer. They go to clean, which returns one result for each
 * item it got to, in the order given. The cases include running browsers, links, files that
 * vanish, cancelling and dry runs. A change to the fixture's tools or administrator has to come
 * before the engine is built that should use it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <mutex>

#include "PrivacyFixture.h"
#include "SafetyKit/ProtectedPaths.h"

using namespace kiv;
using namespace kiv::test;

namespace {

// A Default profile with something of every Chrome kind, plus what must survive a clean.
struct ChromeMac : PrivacyMac {
    // Set up before the constructor body runs, which then fills this folder. Preferences and
    // Bookmarks are not written below; they come from the base fixture, and the first test expects
    // them to survive.
    std::string profile = chromeProfile("Default");
    ChromeMac() {
        // No file here belongs to the sessions or autofill kinds, and later tests depend on that:
        // one cleans sessions as a kind with no files, another puts a link at "Web Data", which
        // would fail if the name were taken.
        fileOf(profile + "/History", 9000);
        fileOf(profile + "/Cookies", 5000);
        fileOf(profile + "/Cookies-journal", 10);
        fileOf(profile + "/Network/Cookies", 7000);
        // Lies beside Network/Cookies but belongs to no kind, so it shows that the named file goes
        // and not its whole folder.
        fileOf(profile + "/Network/TransportSecurity", 700);
        fileOf(profile + "/IndexedDB/https_a.example_0.indexeddb.leveldb/000003.log", 40000);
        fileOf(profile + "/Service Worker/CacheStorage/abc/index", 3000);
        fileOf(profile + "/Login Data", 2000);
    }
    // Builds a key of the form browser:chrome:KIND:PROFILE. The path stands last because it may
    // itself contain colons.
    std::string key(const std::string& kind) const { return browserKey("chrome", kind, profile); }
};

TEST(PrivacyClean, RemovesEveryFileOfTheChosenKindsAndNothingElse) {
    ChromeMac mac;
    auto engine = mac.engine();
    const auto found = engine.scan(mac.context(), nullptr);
    const ScanItem cookies = itemWithPath(found, mac.key("cookies"));
    const ScanItem siteData = itemWithPath(found, mac.key("siteData"));

    // Keeps the list whole even if progress is reported from another thread.
    std::mutex lock;
    std::vector<ScanProgress> reports;
    CancellationFlag cancel;
    const auto report = engine.clean({cookies, siteData}, [&](const ScanProgress& p) {
        std::lock_guard<std::mutex> g(lock);
        reports.push_back(p);
    }, cancel);

    // Each item reports the bytes the scan had counted for it, in the order the items were passed;
    // the last value says that the clean was not cancelled.
    EXPECT_EQ(report, (CleanReport{{{cookies, ItemOutcome::removed(cookies.bytes)},
                                    {siteData, ItemOutcome::removed(siteData.bytes)}},
                                   false}));
    // A report comes before each item, and its fraction is the items already done out of all
    // chosen: 0 of 2 is 0.0, 1 of 2 is 0.5. No report with 1.0 follows at the end.
    EXPECT_EQ(reports, (std::vector<ScanProgress>{{"Removing", "Cookies", 0.0, 0, 0},
                                                  {"Removing", "Website data", 0.5, 0, 0}}));
    for (const char* gone : {"Cookies", "Cookies-journal", "Network/Cookies", "IndexedDB", "Service Worker"})
        EXPECT_FALSE(exists(mac.profile + "/" + gone)) << gone;
    for (const char* kept : {"Preferences", "Bookmarks", "History", "Login Data", "Network/TransportSecurity"})
        EXPECT_TRUE(exists(mac.profile + "/" + kept)) << kept;
}

// Safari's files lie in several folders below the home folder, and each has a neighbour that must
// stay: Bookmarks.plist beside the history, HSTS.plist beside the cookies. Website data is the
// opposite case, as the whole WebsiteData folder goes with all that is in it.
TEST(PrivacyClean, ClearsSafariThroughItsAllowedFolders) {
    PrivacyMac mac;
    fileOf(mac.home + "/Library/Safari/History.db", 8000);
    fileOf(mac.home + "/Library/Safari/History.db-wal", 800);
    fileOf(mac.home + "/Library/Safari/Bookmarks.plist", 500);
    fileOf(mac.home + "/Library/Cookies/Cookies.binarycookies", 300);
    fileOf(mac.home + "/Library/Cookies/HSTS.plist", 300);
    fileOf(mac.home + "/Library/Containers/com.apple.Safari/Data/Library/WebKit/WebsiteData/Default/x/y", 900);
    auto engine = mac.engine();
    const auto found = engine.scan(mac.context(), nullptr);
    std::vector<ScanItem> selected;
    // The last part of a Safari key is the home folder, since that is Safari's profile path.
    for (const char* kind : {"history", "cookies", "siteData"})
        selected.push_back(itemWithPath(found, browserKey("safari", kind, mac.home)));

    const auto report = engine.clean(selected, nullptr, CancellationFlag());
    ASSERT_EQ(report.results.size(), 3u);
    // The history item covers two files, so its byte count is reached only when both the database
    // and its -wal companion are removed.
    for (const auto& r : report.results) EXPECT_EQ(r.outcome, ItemOutcome::removed(r.item.bytes)) << r.item.path;
    EXPECT_FALSE(exists(mac.home + "/Library/Safari/History.db"));
    EXPECT_FALSE(exists(mac.home + "/Library/Safari/History.db-wal"));
    EXPECT_FALSE(exists(mac.home + "/Library/Cookies/Cookies.binarycookies"));
    EXPECT_FALSE(exists(mac.home + "/Library/Containers/com.apple.Safari/Data/Library/WebKit/WebsiteData"));
    EXPECT_TRUE(exists(mac.home + "/Library/Safari/Bookmarks.plist"));
    EXPECT_TRUE(exists(mac.home + "/Library/Cookies/HSTS.plist"));
}

// The keys are wrong in different ways: empty, without a path, with another first word, with an
// unknown browser, with an id in the wrong case, with an unknown kind, and with a kind that
// Firefox does not have. All must give the same skipped outcome instead of an error.
TEST(PrivacyClean, KeysThatNameNoBrowserDataAreSkipped) {
    ChromeMac mac;
    for (const std::string& key : {
             // Written as std::string because a braced list in a range-for needs elements of one
             // type, and the others are already strings.
             std::string(""),
             std::string("browser:chrome:cookies"),
             "browsers:chrome:cookies:" + mac.profile,
             "browser:netscape:cookies:" + mac.profile,
             "browser:Chrome:cookies:" + mac.profile,
             "browser:chrome:bookmarks:" + mac.profile,
             "browser:firefox:history:" + mac.profile,
             "file:" + mac.profile + "/Cookies",
         }) {
        const auto report = mac.engine().clean({keyItem(key)}, nullptr, CancellationFlag());
        ASSERT_EQ(report.results.size(), 1u);
        EXPECT_EQ(report.results[0].outcome, ItemOutcome::skipped("Unknown browser data.")) << key;
    }
    // Several of the keys carry the real profile path, and the last names this very file, so it
    // would be missing had one of them been acted on.
    EXPECT_TRUE(exists(mac.profile + "/Cookies"));
}

// The browser is recognised by its bundle id, but the message uses its display name. The check
// covers the item as a whole, so no file of the kind is removed before the refusal.
TEST(PrivacyClean, ARunningBrowserIsLeftAlone) {
    ChromeMac mac;
    mac.setRunning({"com.google.Chrome"});
    const auto report = mac.engine().clean({keyItem(mac.key("cookies"))}, nullptr, CancellationFlag());
    ASSERT_EQ(report.results.size(), 1u);
    EXPECT_EQ(report.results[0].outcome, ItemOutcome::skipped("Quit Google Chrome first, then clean again."));
    EXPECT_TRUE(exists(mac.profile + "/Cookies"));
    EXPECT_TRUE(exists(mac.profile + "/Network/Cookies"));
}

// Something already gone counts as success with 0 bytes, neither as a failure nor with the size
// from the earlier scan. The same holds for a kind that never had a file.
TEST(PrivacyClean, FilesGoneSinceTheScanAreRemovedWithNothing) {
    ChromeMac mac;
    auto engine = mac.engine();
    const ScanItem sessions = keyItem(mac.key("sessions"));  // no file of that kind ever existed
    const ScanItem cookies = itemWithPath(engine.scan(mac.context(), nullptr), mac.key("cookies"));
    for (const char* name : {"Cookies", "Cookies-journal", "Network/Cookies"})
        ASSERT_EQ(::unlink((mac.profile + "/" + name).c_str()), 0);
    const auto report = engine.clean({cookies, sessions}, nullptr, CancellationFlag());
    EXPECT_EQ(report.results.at(0).outcome, ItemOutcome::removed(0));
    EXPECT_EQ(report.results.at(1).outcome, ItemOutcome::removed(0));
}

// One item may cover several files, and its outcome has to sum them up. If at least one was
// removed, the item counts as removed with the bytes that really went; the refusal is reported
// only when nothing was removed. The three items show a mixed case, a refused link alone, and a
// protected folder alone.
TEST(PrivacyClean, AFileTheGateRefusesCountsOnlyWhenNothingElseWent) {
    ChromeMac mac;
    const std::string target = fileOf(mac.dir / "elsewhere/keep", 4000);
    // The fixture's own journal must go first, because symlink fails when the name is already
    // taken.
    ASSERT_EQ(::unlink((mac.profile + "/Cookies-journal").c_str()), 0);
    ASSERT_EQ(::symlink(target.c_str(), (mac.profile + "/Cookies-journal").c_str()), 0);
    // The only file of the autofill kind in this profile, so its refusal decides the outcome of
    // the whole item.
    ASSERT_EQ(::symlink(target.c_str(), (mac.profile + "/Web Data").c_str()), 0);
    // A key whose folder is the Library: its "Cookies" is a folder macOS keeps.
    fileOf(mac.home + "/Library/Cookies/HSTS.plist", 100);
    auto engine = mac.engine();
    const auto cookies = itemWithPath(engine.scan(mac.context(), nullptr), mac.key("cookies"));

    const auto report = engine.clean(
        {cookies, keyItem(mac.key("autofill")), keyItem(browserKey("chrome", "cookies", mac.home + "/Library"))},
        nullptr, CancellationFlag());
    ASSERT_EQ(report.results.size(), 3u);
    // Both real cookie files went; the link was refused and counts nothing.
    EXPECT_EQ(report.results[0].outcome, ItemOutcome::removed(cookies.bytes));
    // Makes the check above mean something: with 0 bytes it would also hold if nothing had been
    // removed.
    EXPECT_GT(cookies.bytes, 0);
    EXPECT_EQ(report.results[1].outcome, ItemOutcome::failed("It is a link to somewhere else."));
    EXPECT_EQ(report.results[2].outcome, ItemOutcome::failed(std::string(ProtectedPaths::exactText)));
    EXPECT_FALSE(exists(mac.profile + "/Cookies"));
    EXPECT_TRUE(exists(mac.profile + "/Cookies-journal"));
    // The link's target keeps its 4000 bytes, so the link was neither followed nor written
    // through.
    EXPECT_EQ(readFile(target), std::string(4000, 'x'));
    EXPECT_TRUE(exists(mac.home + "/Library/Cookies/HSTS.plist"));
}

// The flag is looked at between items and not within one, so an item is either finished or not
// begun.
TEST(PrivacyClean, StopsBeforeTheNextItemOnceCancelled) {
    ChromeMac mac;
    auto engine = mac.engine();
    const std::vector<ScanItem> selected = {keyItem(mac.key("cookies")), keyItem(mac.key("history")),
                                            keyItem(mac.key("siteData"))};
    {
        // A flag set beforehand gives an empty list of results, not skipped ones, together with
        // the cancelled mark.
        CancellationFlag cancel;
        cancel.cancel();
        EXPECT_EQ(engine.clean(selected, nullptr, cancel), (CleanReport{{}, true}));
        EXPECT_TRUE(exists(mac.profile + "/Cookies"));
    }
    CancellationFlag cancel;
    // The callback runs before the first item's files are removed, so the flag is already set
    // while that item is being worked on. It still completes, and the two after it get no result.
    const auto report = engine.clean(selected, [&](const ScanProgress&) { cancel.cancel(); }, cancel);
    EXPECT_TRUE(report.cancelled);
    ASSERT_EQ(report.results.size(), 1u);  // the item in progress is finished
    EXPECT_TRUE(report.results[0].outcome.isRemoved());
    EXPECT_FALSE(exists(mac.profile + "/Cookies"));
    EXPECT_TRUE(exists(mac.profile + "/History"));
    EXPECT_TRUE(exists(mac.profile + "/IndexedDB"));
}

// Every item found is cleaned by an engine in dry-run mode. The outcomes and the total must equal
// those of a real clean, so only the disk can show the difference.
TEST(PrivacyClean, ADryRunReportsTheBytesAndRemovesNothing) {
    ChromeMac mac;
    auto engine = mac.engine(true);
    const auto found = engine.scan(mac.context(), nullptr);
    const auto report = engine.clean(found.items(), nullptr, CancellationFlag());
    ASSERT_EQ(report.results.size(), found.items().size());
    for (const auto& r : report.results) EXPECT_EQ(r.outcome, ItemOutcome::removed(r.item.bytes)) << r.item.path;
    EXPECT_EQ(report.freedBytes(), found.bytes());
    for (const char* kept : {"History", "Cookies", "Network/Cookies", "IndexedDB", "Service Worker", "Login Data"})
        EXPECT_TRUE(exists(mac.profile + "/" + kept)) << kept;
}

// The exact list is compared, so a folder added to it fails here until the test is changed on
// purpose. The first five are Safari's and the last holds the lists of recent items. The lines
// after it check an engine made with the fixture's defaults: no dry run and no moves to the Trash.
TEST(PrivacyEngine, AllowsSafarisFoldersAndTheRecentItemsLists) {
    const Locations l("/Users/kiv", "/", 501);
    EXPECT_EQ(PrivacyEngine::allowedFolders(l),
              (std::vector<std::string>{"/Users/kiv/Library/Safari", "/Users/kiv/Library/Cookies",
                                        "/Users/kiv/Library/Containers/com.apple.Safari/Data/Library/Cookies",
                                        "/Users/kiv/Library/Containers/com.apple.Safari/Data/Library/WebKit",
                                        "/Users/kiv/Library/WebKit/com.apple.Safari",
                                        "/Users/kiv/Library/Application Support/com.apple.sharedfilelist"}));
    PrivacyMac mac;
    auto engine = mac.engine();
    EXPECT_EQ(engine.userID(), ::getuid());
    EXPECT_EQ(engine.ownBundleID(), "com.kiv.tidewell.mac");
    EXPECT_FALSE(engine.gate().dryRun());
    EXPECT_FALSE(engine.gate().trashMoves());
    EXPECT_EQ(std::string(PrivacyEngine::wifiPrompt),
              "Kiv Tidewell needs an administrator password to forget Wi-Fi networks.");
}

}  // namespace

namespace {

// A dry run goes through the gate's pretence only: no daemon restart, no reset, no password prompt.
TEST(PrivacyClean, ADryRunRunsNoToolAndSendsNoRequest) {
    PrivacyMac mac;
    // Handed over before the engine is built, so that a request for administrator rights would be
    // recorded here.
    mac.administrator = std::make_shared<RecordingAdministrator>();
    const std::string folder = mac.home + "/Library/Application Support/com.apple.sharedfilelist";
    const std::string list = fileOf(folder + "/com.apple.LSSharedFileList.RecentDocuments.sfl3", 5000);
    // The key reads recent:LIST:FOLDER, and the folder is the last one in the allowed list checked
    // above.
    const std::string recentKey = "recent:documents:" + folder;
    auto engine = mac.engine(true);
    const ScanItem recent = itemWithPath(engine.scan(mac.context(), nullptr), recentKey);
    // A fresh recorder, so that only what clean does is counted and nothing from the scan. The
    // engine is built again so that it uses this one.
    mac.tools = std::make_shared<RecordingShell>();
    engine = mac.engine(true);
    // One item for each way a clean could reach beyond files: a list of recent items, a permission
    // that can be reset, one that cannot because its client is a path, and a Wi-Fi network.
    const std::vector<ScanItem> selected{
        recent,
        keyItem("tcc:kTCCServiceCamera|com.example.zoom", "privacy.permissions"),
        keyItem("tcc:kTCCServiceCamera|/opt/zoom", "privacy.permissions"),
        keyItem("wifi:Home", "privacy.wifi"),
    };

    const auto report = engine.clean(selected, nullptr, CancellationFlag());
    // A dry run keeps its refusals: the path client is skipped just as in a real clean. The
    // permission and the network count as removed with 0 bytes, since no files are behind them.
    EXPECT_EQ(report, (CleanReport{{{selected[0], ItemOutcome::removed(recent.bytes)},
                                    {selected[1], ItemOutcome::removed(0)},
                                    {selected[2], ItemOutcome::skipped("This permission cannot be reset here.")},
                                    {selected[3], ItemOutcome::removed(0)}},
                                   false}));
    // Ensures that the list was really found with a size, so its removed outcome is not an empty
    // one.
    EXPECT_GT(recent.bytes, 0);
    EXPECT_TRUE(exists(list));
    EXPECT_TRUE(mac.tools->runs().empty());
    EXPECT_TRUE(mac.administrator->requests.empty());
}

}  // namespace
