/*
 * Lays out real browser files in a temporary home, scans it with the privacy engine and compares
 * the categories, groups, items and progress reports that come back. Each test builds its own
 * PrivacyMac, writes files under its profile helpers, then passes a context stating whether full
 * disk access is granted and which apps run. Expected sizes come from an independent count of disk
 * blocks, and tool answers from a recording shell, so nothing depends on the host's own browsers
 * or network. Files have to be in place before the scan that is meant to see them.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <mutex>

#include "PrivacyFixture.h"

using namespace kiv;
using namespace kiv::test;

namespace {

const std::string chromeExplanation =
    "What Google Chrome keeps about the websites you visit. Nothing is ticked: choose what to clear. Quit Google "
    "Chrome before you clean.";

// Keeps the scan's order, so comparing the returned list checks the order of categories as well as
// their presence.
std::vector<std::string> ids(const ScanResult& result) {
    std::vector<std::string> out;
    for (const auto& c : result.categories) out.push_back(c.id);
    return out;
}

std::vector<std::string> ruleIDs(const ScanGroup& group) {
    std::vector<std::string> out;
    for (const auto& item : group.items) out.push_back(item.ruleID);
    return out;
}

// The key "browser:chrome:cookies:" plus the profile folder serves as both path and anchor, and
// the id is the rule id, a bar and that same key. The item names a kind of data in a profile, not
// a file on disk.
TEST(PrivacyScan, BrowserItemsHoldOneKeyThatNamesTheData) {
    PrivacyMac mac;
    mac.lookup->setPaths("com.google.Chrome", {"/Applications/Google Chrome.app"});
    // The helper also writes Preferences and a 3000-byte Bookmarks file; neither may turn into an
    // item, which the exact rule list below confirms.
    const std::string profile = mac.chromeProfile("Default");
    fileOf(profile + "/History", 9000);
    fileOf(profile + "/Cookies", 5000);

    const auto result = mac.engine().scan(mac.context(), nullptr);
    ASSERT_EQ(ids(result), (std::vector<std::string>{"chrome"}));
    const ScanCategory& chrome = result.categories[0];
    EXPECT_EQ(chrome.title, "Google Chrome");
    EXPECT_EQ(chrome.symbol, "globe");
    EXPECT_EQ(chrome.explanation, chromeExplanation);
    EXPECT_FALSE(chrome.lock);
    EXPECT_FALSE(chrome.section);
    ASSERT_EQ(chrome.groups.size(), 1u);
    EXPECT_EQ(chrome.groups[0].id, "chrome|" + profile);
    EXPECT_EQ(chrome.groups[0].title, "");  // one profile: no title
    // History comes before cookies, and the checks below rely on that order when they take the
    // cookies item at index 1.
    EXPECT_EQ(ruleIDs(chrome.groups[0]), (std::vector<std::string>{"privacy.chrome.history", "privacy.chrome.cookies"}));

    const ScanItem& cookies = chrome.groups[0].items[1];
    const std::string key = "browser:chrome:cookies:" + profile;
    EXPECT_EQ(cookies.path, key);
    EXPECT_EQ(cookies.anchor, key);
    EXPECT_EQ(cookies.id, "privacy.chrome.cookies|" + key);
    EXPECT_EQ(cookies.title, "Cookies");
    EXPECT_FALSE(cookies.subtitle);
    // Compared with the blocks the file occupies, not with the 5000 bytes written, because the
    // size shown is what the disk has allocated.
    EXPECT_EQ(cookies.bytes, allocatedBytes({profile + "/Cookies"}));
    EXPECT_EQ(cookies.safety, SafetyLevel::review);
    EXPECT_EQ(cookies.method, RemovalMethod::delete_);
    EXPECT_EQ(cookies.privilege, Privilege::user);
    EXPECT_EQ(cookies.reason, "Small files websites keep. Removing them signs you out of websites.");
    EXPECT_FALSE(cookies.identity);
    EXPECT_EQ(cookies.flags, ItemFlags{});
    EXPECT_FALSE(cookies.modified);
    EXPECT_FALSE(cookies.lastOpened);
    // Comes from the fake lookup filled in at the top of the test, so no installed Chrome is
    // needed.
    EXPECT_EQ(cookies.iconPath, "/Applications/Google Chrome.app");
    EXPECT_TRUE(result.defaultSelection().empty());
    // The engine takes its finishing time from the clock function the fixture passes in, which
    // makes an exact comparison possible.
    EXPECT_EQ(result.finishedAt, mac.finished);
}

// File lengths are chosen so that length and allocation differ. With 4096-byte blocks, 70000 bytes
// take 18 blocks (73728 bytes), 4097 bytes take two, and the 100-byte journal still takes a whole
// one.
TEST(PrivacyScan, SizesAreAllocatedBlocksWithHardLinksOnce) {
    PrivacyMac mac;
    const std::string profile = mac.chromeProfile("Default");
    const std::string indexed = profile + "/IndexedDB";
    fileOf(indexed + "/https_a.example_0.indexeddb.leveldb/000003.log", 70000);
    fileOf(indexed + "/https_a.example_0.indexeddb.leveldb/LOCK", 0);
    fileOf(indexed + "/https_b.example_0.indexeddb.blob/1/00/5", 12345);
    // Gives the 12345-byte blob a second name inside the same IndexedDB folder. Both names share
    // one inode, so its blocks must be counted once; allocatedBytes does the same by dropping
    // repeated inode lines with sort -u.
    ASSERT_EQ(::link((indexed + "/https_b.example_0.indexeddb.blob/1/00/5").c_str(), (indexed + "/copy").c_str()), 0);
    fileOf(profile + "/Local Storage/leveldb/000005.ldb", 4097);
    // Here the cookies sit in the Network subfolder, while the first test puts them straight in
    // the profile; the scan has to find either place and add the journal to it.
    fileOf(profile + "/Network/Cookies", 20000);
    fileOf(profile + "/Cookies-journal", 100);

    const auto result = mac.engine().scan(mac.context(), nullptr);
    // Site data is one item summed over two folders, IndexedDB and Local Storage.
    EXPECT_EQ(itemWithPath(result, browserKey("chrome", "siteData", profile)).bytes,
              allocatedBytes({indexed, profile + "/Local Storage"}));
    EXPECT_EQ(itemWithPath(result, browserKey("chrome", "cookies", profile)).bytes,
              allocatedBytes({profile + "/Network/Cookies", profile + "/Cookies-journal"}));
}

// An item needs allocated blocks of its own: a link's target does not count, and neither does a
// zero-length file.
TEST(PrivacyScan, LinksAndEmptyFilesGiveNoItem) {
    PrivacyMac mac;
    // Lies outside the profile and is large, so following either link below would give a nonzero
    // size and an item.
    const std::string elsewhere = fileOf(mac.dir / "elsewhere/big", 100000);
    const std::string profile = mac.chromeProfile("Default");
    ASSERT_EQ(::symlink(elsewhere.c_str(), (profile + "/Cookies").c_str()), 0);
    ASSERT_EQ(::symlink((mac.dir / "elsewhere").c_str(), (profile + "/IndexedDB").c_str()), 0);
    fileOf(profile + "/History", 0);
    fileOf(profile + "/Web Data", 0);
    makeDirs(profile + "/Sessions");  // an empty folder holds no blocks of files

    // A browser without items gets no category at all. The recording shell answers status 1 to
    // everything here, so no Wi-Fi category appears either.
    EXPECT_TRUE(mac.engine().scan(mac.context(), nullptr).categories.empty());

    // The journal alone is enough to bring up the autofill item, even though the Web Data file
    // beside it stays empty.
    fileOf(profile + "/Web Data-journal", 10);
    const auto result = mac.engine().scan(mac.context(), nullptr);
    ASSERT_EQ(result.items().size(), 1u);
    EXPECT_EQ(result.items()[0].ruleID, "privacy.chrome.autofill");
}

TEST(PrivacyScan, GroupsAreTitledWithTheProfileOnlyWhenThereAreSeveral) {
    PrivacyMac mac;
    const std::string main = mac.chromeProfile("Default");
    const std::string second = mac.chromeProfile("Profile 1");
    mac.chromeProfile("Profile 2");  // nothing to show: no group, but still a profile
    fileOf(main + "/History", 100);
    // Written before the cookies, yet expected after them below: items follow a fixed order of
    // kinds, not the order in which files were made.
    fileOf(second + "/Login Data", 100);
    fileOf(second + "/Cookies", 100);
    const std::string firefox = mac.firefox() + "/ab12.default-release";
    fileOf(firefox + "/cookies.sqlite", 100);

    const auto result = mac.engine().scan(mac.context(), nullptr);
    ASSERT_EQ(ids(result), (std::vector<std::string>{"chrome", "firefox"}));
    const auto& chrome = result.categories[0].groups;
    ASSERT_EQ(chrome.size(), 2u);
    EXPECT_EQ(chrome[0].id, "chrome|" + main);
    // The folder called Default is shown as "Main profile", while the second group's title equals
    // its folder name, "Profile 1".
    EXPECT_EQ(chrome[0].title, "Main profile");
    EXPECT_EQ(chrome[1].id, "chrome|" + second);
    EXPECT_EQ(chrome[1].title, "Profile 1");
    EXPECT_EQ(ruleIDs(chrome[1]), (std::vector<std::string>{"privacy.chrome.cookies", "privacy.chrome.passwords"}));

    const auto& fox = result.categories[1];
    EXPECT_EQ(fox.title, "Firefox");
    ASSERT_EQ(fox.groups.size(), 1u);
    EXPECT_EQ(fox.groups[0].id, "firefox|" + firefox);
    // Profiles are counted per browser: Firefox has one, so its group stays untitled although
    // Chrome's groups in the same result have titles.
    EXPECT_EQ(fox.groups[0].title, "");
    EXPECT_EQ(ruleIDs(fox.groups[0]), (std::vector<std::string>{"privacy.firefox.cookies"}));
}

// Safari appears when its folder exists, and access then decides its form: locked and without
// groups when denied, with items when granted. Without the folder there is no category, whatever
// the access.
TEST(PrivacyScan, SafariNeedsFullDiskAccessAndItsFolder) {
    struct Case {
        bool folder;
        bool access;
        bool category;
        bool locked;
    };
    for (const Case c : {Case{true, false, true, true}, Case{false, false, false, false}, Case{false, true, false, false},
                         Case{true, true, true, false}}) {
        // A new home for each case, so files from a case with the folder cannot show up in one
        // without it.
        PrivacyMac mac;
        if (c.folder) {
            // Safari's data is spread over Library/Safari and Library/Cookies, and the group id
            // and item keys expected below carry the home folder rather than either of these.
            fileOf(mac.home + "/Library/Safari/History.db", 8000);
            fileOf(mac.home + "/Library/Cookies/Cookies.binarycookies", 300);
        }
        auto categories = mac.engine().scan(mac.context(c.access), nullptr).categories;
        // Without access the permissions show their own locked form.
        std::erase_if(categories, [](const ScanCategory& category) { return category.id == "permissions"; });
        SCOPED_TRACE(testing::Message() << "folder " << c.folder << ", access " << c.access);
        ASSERT_EQ(categories.size(), c.category ? 1u : 0u);
        // Has to come before the next line, which would otherwise index an empty list.
        if (!c.category) continue;
        const auto& safari = categories[0];
        EXPECT_EQ(safari.id, "safari");
        EXPECT_EQ(safari.title, "Safari");
        EXPECT_EQ(safari.symbol, "safari");
        EXPECT_EQ(safari.explanation,
                  "What Safari keeps about the websites you visit. Nothing is ticked: choose what to clear. Quit Safari "
                  "before you clean.");
        if (c.locked) {
            EXPECT_EQ(safari.lock, Requirement::fullDiskAccess);
            EXPECT_TRUE(safari.groups.empty());
            continue;
        }
        EXPECT_FALSE(safari.lock);
        ASSERT_EQ(safari.groups.size(), 1u);
        EXPECT_EQ(safari.groups[0].id, "safari|" + mac.home);
        EXPECT_EQ(ruleIDs(safari.groups[0]), (std::vector<std::string>{"privacy.safari.history", "privacy.safari.cookies"}));
        EXPECT_EQ(safari.groups[0].items[0].path, "browser:safari:history:" + mac.home);
    }
}

// The context's set of running apps decides the lock during a scan. Chrome is named there and
// Firefox just in the engine's own running check, so Chrome's item alone is locked.
TEST(PrivacyScan, ARunningBrowsersItemsAreLocked) {
    PrivacyMac mac;
    fileOf(mac.chromeProfile("Default") + "/History", 100);
    fileOf(mac.firefox() + "/x.default/formhistory.sqlite", 100);
    mac.setRunning({"org.mozilla.firefox"});  // the clean-time answer plays no part in the scan

    const auto result = mac.engine().scan(mac.context(true, {"com.google.Chrome"}), nullptr);
    ASSERT_EQ(ids(result), (std::vector<std::string>{"chrome", "firefox"}));
    const ScanItem chrome = result.categories[0].items().at(0);
    // Comparing the raw value demands exactly these two flags together, with no others set.
    EXPECT_EQ(chrome.flags.rawValue, ItemFlags::locked | ItemFlags::ownerRunning);
    EXPECT_EQ(chrome.subtitle, "Quit Google Chrome first");
    const ScanItem firefox = result.categories[1].items().at(0);
    EXPECT_EQ(firefox.flags, ItemFlags{});
    EXPECT_FALSE(firefox.subtitle);
}

TEST(PrivacyScan, ReportsEachSectionThenTheTotals) {
    PrivacyMac mac;
    fileOf(mac.chromeProfile("Default") + "/History", 5000);
    fileOf(mac.firefox() + "/x.default/logins.json", 3000);
    // Guards the list of reports in case the callback is called from more than one thread.
    std::mutex lock;
    std::vector<ScanProgress> reports;
    const auto result = mac.engine().scan(mac.context(), [&](const ScanProgress& p) {
        std::lock_guard<std::mutex> g(lock);
        reports.push_back(p);
    });
    // The fraction is absent at first, then 0.5, 0.8 and 1.0. Item count and bytes stay at zero
    // until the final report, which carries both totals.
    EXPECT_EQ(reports, (std::vector<ScanProgress>{
                           {"Looking at your browsers", std::nullopt, std::nullopt, 0, 0},
                           {"Looking at recent items and Wi-Fi networks", std::nullopt, 0.5, 0, 0},
                           {"Looking at app permissions", std::nullopt, 0.8, 0, 0},
                           {"Done", std::nullopt, 1.0, 2, result.bytes()},
                       }));
    // The files hold 5000 + 3000 = 8000 bytes, but whole blocks are counted: with 4096-byte blocks
    // that makes 8192 + 4096 = 12288.
    EXPECT_GT(result.bytes(), 8000);
}

}  // namespace

namespace {

TEST(PrivacyScan, TheOtherSectionsFollowTheBrowsersInTheirOrder) {
    PrivacyMac mac;
    fileOf(mac.chromeProfile("Default") + "/History", 5000);
    fileOf(mac.home + "/Library/Application Support/com.apple.sharedfilelist/com.apple.LSSharedFileList.RecentHosts.sfl2",
           3000);
    // The recording shell matches on the tool and its first argument, so anything passed after
    // that is not checked by this answer.
    mac.tools->answers["/usr/sbin/networksetup -listallhardwareports"] = {0, "Hardware Port: Wi-Fi\nDevice: wlp2s0\n"};
    mac.tools->answers["/usr/sbin/networksetup -listpreferredwirelessnetworks"] = {0, "Preferred networks on wlp2s0:\n\tHome\n"};
    std::mutex lock;
    std::vector<ScanProgress> reports;
    // Scanning without full disk access is what brings up the permissions category; the browser,
    // recent items and Wi-Fi sections still give their items.
    const auto result = mac.engine().scan(mac.context(false), [&](const ScanProgress& p) {
        std::lock_guard<std::mutex> g(lock);
        reports.push_back(p);
    });
    EXPECT_EQ(ids(result), (std::vector<std::string>{"chrome", "recent", "wifi", "permissions"}));
    ASSERT_FALSE(reports.empty());
    // Three items make up the total: Chrome's history, the recent hosts list and the one network,
    // Home. The permissions category adds none.
    EXPECT_EQ(reports.back(), (ScanProgress{"Done", std::nullopt, 1.0, 3, result.bytes()}));
}

}  // namespace
