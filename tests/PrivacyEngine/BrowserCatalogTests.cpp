/*
 * Pins down the browser catalogue, the data kinds of each engine, the way profiles are found on
 * disk, and the two helpers that list folders and split text. The catalogue tests compare whole
 * literal tables, so a changed word, path or position fails them. The profile tests build a
 * temporary home, put files below the folder the catalogue names for a browser, and compare the
 * labels and paths that come back. The helpers are tested directly, because the order of profiles
 * and the reading of keys with colons in their paths depend on such details.
 */
#include <gtest/gtest.h>

#include "PrivacyEngine/Browser.h"
#include "TestSupport/TestSupport.h"

using namespace kiv;
using kiv::test::TempDir;
using kiv::test::makeDirs;
using kiv::test::writeFile;

namespace {

using Engine = Browser::Engine;

// This text and the next are expected word for word from all three engines, so they are written
// once and used in each table below.
const std::string cookies = "Small files websites keep. Removing them signs you out of websites.";
const std::string siteData = "What websites store on your Mac. Some websites forget your settings.";

// Vectors compare position by position, so a reordered catalogue fails as well as a changed entry.
// The last column is relative to the home folder and has no leading slash; Home::data below adds
// the slash itself.
TEST(BrowserCatalog, NineBrowsersInOrder) {
    const std::vector<Browser> expected = {
        {"safari", "Safari", "com.apple.Safari", Engine::safari, "Library/Safari"},
        {"chrome", "Google Chrome", "com.google.Chrome", Engine::chromium, "Library/Application Support/Google/Chrome"},
        {"edge", "Microsoft Edge", "com.microsoft.edgemac", Engine::chromium, "Library/Application Support/Microsoft Edge"},
        {"brave", "Brave", "com.brave.Browser", Engine::chromium, "Library/Application Support/BraveSoftware/Brave-Browser"},
        {"arc", "Arc", "company.thebrowser.Browser", Engine::chromium, "Library/Application Support/Arc/User Data"},
        {"vivaldi", "Vivaldi", "com.vivaldi.Vivaldi", Engine::chromium, "Library/Application Support/Vivaldi"},
        {"opera", "Opera", "com.operasoftware.Opera", Engine::chromium, "Library/Application Support/com.operasoftware.Opera"},
        {"chromium", "Chromium", "org.chromium.Chromium", Engine::chromium, "Library/Application Support/Chromium"},
        {"firefox", "Firefox", "org.mozilla.firefox", Engine::firefox, "Library/Application Support/Firefox/Profiles"},
    };
    EXPECT_EQ(Browser::all(), expected);
}

// Safari's paths start at the home folder, while those of Chromium and Firefox start at a profile
// folder. That fits the profile tests, where Safari's only profile is the home folder itself.
// Database companions such as -journal, -wal and -shm are listed by name beside their database, so
// a new companion needs its own entry. Firefox has no history kind in this table, and
// PrivacyCleanTests.cpp relies on that when it expects a Firefox history key to be skipped.
TEST(BrowserCatalog, KindsOfEachEngine) {
    struct Case {
        Engine engine;
        std::vector<BrowserDataKind> kinds;
    };
    const std::vector<Case> cases = {
        {Engine::safari,
         {{"history", "Browsing history",
           {"Library/Safari/History.db", "Library/Safari/History.db-shm", "Library/Safari/History.db-wal",
            "Library/Safari/History.db-lock", "Library/Safari/RecentlyClosedTabs.plist",
            "Library/Safari/LastSession.plist"},
           "Pages you visited and recently closed tabs. With Safari in iCloud, your other devices may bring the "
           "history back."},
          {"downloads", "Download list", {"Library/Safari/Downloads.plist"},
           "The list of files you downloaded. The files themselves stay."},
          {"cookies", "Cookies",
           {"Library/Cookies/Cookies.binarycookies",
            "Library/Containers/com.apple.Safari/Data/Library/Cookies/Cookies.binarycookies"},
           cookies},
          {"siteData", "Website data",
           {"Library/Safari/LocalStorage", "Library/Safari/Databases", "Library/WebKit/com.apple.Safari/WebsiteData",
            "Library/Containers/com.apple.Safari/Data/Library/WebKit/WebsiteData"},
           siteData},
          {"autofill", "Form entries", {"Library/Safari/Form Values"},
           "Text Safari offers to fill into forms. Passwords in your Keychain stay."}}},
        {Engine::chromium,
         {{"history", "Browsing history",
           {"History", "History-journal", "Visited Links", "Top Sites", "Top Sites-journal", "Shortcuts",
            "Shortcuts-journal"},
           "Pages you visited and the download list. The downloaded files stay. Synced history may come back from "
           "your account."},
          {"cookies", "Cookies", {"Cookies", "Cookies-journal", "Network/Cookies", "Network/Cookies-journal"}, cookies},
          {"sessions", "Open and closed tabs", {"Sessions", "Current Session", "Current Tabs", "Last Session", "Last Tabs"},
           "The browser can no longer reopen your last tabs."},
          {"siteData", "Website data",
           {"Local Storage", "IndexedDB", "Session Storage", "Service Worker", "databases", "File System"}, siteData},
          {"autofill", "Autofill", {"Web Data", "Web Data-journal"},
           "Saved addresses and payment cards go too, unless your account syncs them."},
          {"passwords", "Saved passwords",
           {"Login Data", "Login Data-journal", "Login Data For Account", "Login Data For Account-journal"},
           "Passwords saved only in this browser are lost for good. Passwords in your account stay there."}}},
        {Engine::firefox,
         {{"cookies", "Cookies", {"cookies.sqlite", "cookies.sqlite-wal", "cookies.sqlite-shm"}, cookies},
          {"sessions", "Open and closed tabs", {"sessionstore.jsonlz4", "sessionstore-backups"},
           "Firefox can no longer reopen your last tabs."},
          {"siteData", "Website data", {"storage/default", "webappsstore.sqlite"}, siteData},
          {"autofill", "Form entries", {"formhistory.sqlite"}, "Text Firefox offers to fill into forms."},
          {"passwords", "Saved passwords", {"logins.json", "logins-backup.json"},
           "Passwords saved only in Firefox are lost for good. Passwords in your Firefox account stay there."}}},
    };
    for (const auto& c : cases) EXPECT_EQ(BrowserDataKind::kinds(c.engine), c.kinds);
}

// The id is compared as it stands: another case, a trailing space or part of the display name
// finds nothing.
TEST(BrowserCatalog, FindMatchesTheIdExactly) {
    // This has to be an ASSERT, since the next line dereferences the result and must not run when
    // nothing was found.
    ASSERT_TRUE(Browser::find("chrome"));
    EXPECT_EQ(Browser::find("chrome")->name, "Google Chrome");
    EXPECT_EQ(Browser::find("firefox")->engine, Engine::firefox);
    for (const char* id : {"Chrome", "chrome ", "", "google"}) EXPECT_FALSE(Browser::find(id)) << id;
}

// An empty home folder inside a temporary folder. The order of the members matters: path is built
// from dir, so dir must be declared first.
struct Home {
    TempDir dir{"kiv-browsers"};
    std::string path = dir / "home";
    Home() { makeDirs(path); }
    // Dereferences the result of find without a check, as profiles does below, so id must be one
    // from the catalogue.
    std::string data(const char* id) const { return path + "/" + Browser::find(id)->base; }
    std::vector<BrowserProfile> profiles(const char* id) const { return Browser::find(id)->profiles(path); }
};

// A Chromium profile needs both a fitting folder name, "Default" or "Profile " with something
// after it, and an entry called Preferences inside. "Profile 3" has the name but no Preferences,
// and "System Profile" has Preferences but not the name, so neither is listed.
TEST(BrowserProfiles, ChromiumKeepsDefaultAndNumberedProfilesWithPreferences) {
    Home home;
    const std::string chrome = home.data("chrome");
    writeFile(chrome + "/Default/Preferences", "{}");
    makeDirs(chrome + "/Profile 1/Preferences");  // a folder of that name counts too
    writeFile(chrome + "/Profile 3/History", "x");
    writeFile(chrome + "/System Profile/Preferences", "{}");
    writeFile(chrome + "/Profile/Preferences", "{}");   // no space: not a profile
    writeFile(chrome + "/Preferences", "{}");           // ignored once profile folders were found
    // "Default" is shown as "Main profile"; a numbered profile keeps its folder name as its label.
    EXPECT_EQ(home.profiles("chrome"),
              (std::vector<BrowserProfile>{{"Main profile", chrome + "/Default"}, {"Profile 1", chrome + "/Profile 1"}}));
}

// When no profile folder is found, a Preferences file directly in the data folder makes that
// folder the one profile, and it too is labelled "Main profile".
TEST(BrowserProfiles, ChromiumWithItsOnlyProfileInTheDataFolder) {
    Home home;
    const std::string opera = home.data("opera");
    writeFile(opera + "/Preferences", "{}");
    writeFile(opera + "/Cookies", "x");
    EXPECT_EQ(home.profiles("opera"), (std::vector<BrowserProfile>{{"Main profile", opera}}));

    // Here Default has no Preferences, and neither has the data folder, so both ways of finding a
    // profile come up empty.
    writeFile(home.data("chromium") + "/Default/History", "x");
    EXPECT_TRUE(home.profiles("chromium").empty());
    EXPECT_TRUE(home.profiles("edge").empty());  // no data folder at all
}

// The label is what follows the first dot, later dots included: "a.b.c" gives "b.c" and "x..y"
// gives ".y". With nothing after the dot, "solo." falls back to "solo", and a name without a dot
// is used whole. The results are in order of folder names, not labels, which is why ".y" comes
// last.
TEST(BrowserProfiles, FirefoxLabelsAreTheNamesAfterTheirFirstDot) {
    Home home;
    const std::string profiles = home.data("firefox");
    for (const char* name : {"cd34.default-release", "ab12.default", "a.b.c", "solo.", "plain", "x..y"})
        makeDirs(profiles + "/" + name);
    // A hidden entry must not turn into a profile.
    writeFile(profiles + "/.DS_Store", "");
    EXPECT_EQ(home.profiles("firefox"), (std::vector<BrowserProfile>{
                                            {"b.c", profiles + "/a.b.c"},
                                            {"default", profiles + "/ab12.default"},
                                            {"default-release", profiles + "/cd34.default-release"},
                                            {"plain", profiles + "/plain"},
                                            {"solo", profiles + "/solo."},
                                            {".y", profiles + "/x..y"},
                                        }));
}

// The profile's path is the home folder and not Library/Safari, because Safari's data also lies in
// Library/Cookies, Library/WebKit and Library/Containers.
TEST(BrowserProfiles, SafariIsTheHomeFolderOnceItsDataFolderExists) {
    Home home;
    EXPECT_TRUE(home.profiles("safari").empty());
    makeDirs(home.path + "/Library/Safari");
    EXPECT_EQ(home.profiles("safari"), (std::vector<BrowserProfile>{{"Safari", home.path}}));
}

// Names are ordered by unsigned byte value: 'B' 0x42, 'Z' 0x5A, '_' 0x5F, 'a' 0x61, and the
// accented name last, as it starts with 0xC3. An order that ignores case, or one that treats bytes
// as signed, would fail. The test needs a file system that tells "b" from "B".
TEST(VisibleEntries, SortsNamesAsBytesAndDropsHiddenOnes) {
    TempDir dir;
    for (const char* name : {"b", "B", "a", "\xC3\xA9t\xC3\xA9", "Z", ".hidden", "_x"}) writeFile(dir / name, "");
    makeDirs(dir / "folder");
    EXPECT_EQ(visibleEntries(dir.path()), (std::vector<std::string>{dir / "B", dir / "Z", dir / "_x", dir / "a",
                                                                    dir / "b", dir / "folder",
                                                                    dir / "\xC3\xA9t\xC3\xA9"}));
    EXPECT_TRUE(visibleEntries(dir / "missing").empty());
    EXPECT_TRUE(visibleEntries(dir / "a").empty());  // a file, not a folder
}

// Only a split that yields a piece counts towards maxSplits, and what is left after the last one
// stays whole. In "browser::chrome:cookies:/p" the empty piece is dropped uncounted, so the three
// splits give browser, chrome and cookies, and "/p" remains. In "browser:chrome:cookies::/p" the
// third split is spent after cookies, so the rest keeps its colon as ":/p". This is what lets a
// path such as /Users/a:b/Default pass through unbroken. The result can be shorter than maxSplits
// + 1, or empty, so callers must check its size before they index it.
TEST(SplitDroppingEmpty, KeepsTheRestWholeAfterTheLastSplit) {
    struct Case {
        std::string text;
        char separator;
        std::size_t maxSplits;
        std::vector<std::string> pieces;
    };
    const std::vector<Case> cases = {
        {"browser:chrome:cookies:/Users/a:b/Default", ':', 3, {"browser", "chrome", "cookies", "/Users/a:b/Default"}},
        {"browser::chrome:cookies:/p", ':', 3, {"browser", "chrome", "cookies", "/p"}},
        {"browser:chrome:cookies::/p", ':', 3, {"browser", "chrome", "cookies", ":/p"}},
        {"browser:chrome:cookies", ':', 3, {"browser", "chrome", "cookies"}},
        {"browser:chrome:cookies:", ':', 3, {"browser", "chrome", "cookies"}},
        {":::", ':', 3, {}},
        {"", ':', 3, {}},
        {"a.b.c", '.', 1, {"a", "b.c"}},
        {"name.", '.', 1, {"name"}},
        {"plain", '.', 1, {"plain"}},
        {"whole:text", ':', 0, {"whole:text"}},
    };
    for (const auto& c : cases) EXPECT_EQ(splitDroppingEmpty(c.text, c.separator, c.maxSplits), c.pieces) << c.text;
}

}  // namespace
