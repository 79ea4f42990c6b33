// The recent-items lists over fixture shared-file-list folders: what the scan offers and what the
// clean deletes, and the one daemon restart after it.
#include <gtest/gtest.h>
#include <unistd.h>

#include "PrivacyFixture.h"

using namespace kiv;
using namespace kiv::test;

namespace {

// Compared with the complete list of recorded runs, so a second restart or any other tool run
// fails the test.
const ToolRun restart{"/usr/bin/killall", {"sharedfilelistd"}};

// The base is built first, so home is ready when folder is set, and perApp in turn needs folder:
// keep these two members in this order.
struct RecentMac : PrivacyMac {
    std::string folder = home + "/Library/Application Support/com.apple.sharedfilelist";
    std::string perApp = folder + "/com.apple.LSSharedFileList.ApplicationRecentDocuments";

    std::string list(const std::string& name, std::size_t bytes) {
        return fileOf(folder + "/com.apple.LSSharedFileList." + name, bytes);
    }
    // The list's id sits between "recent:" and the folder, for example "recent:apps:" followed by
    // the shared-file-list folder.
    std::string key(const std::string& id) const { return "recent:" + id + ":" + folder; }
};

std::vector<std::string> titles(const ScanCategory& category) {
    std::vector<std::string> out;
    for (const auto& item : category.items()) out.push_back(item.title);
    return out;
}

// Scans the same home twice, first with one real list and then with three, to show that a list
// gets an item once it has something countable in it.
TEST(RecentItems, EachListWithSomethingInItIsOneItem) {
    RecentMac mac;
    const std::string documents = mac.list("RecentDocuments.sfl3", 6000);
    // A list file that is a link counts nothing, as does a folder of hidden files.
    const std::string elsewhere = fileOf(mac.dir / "elsewhere", 9000);
    // The target holds 9000 bytes, so following this link would bring up a recent servers item.
    ASSERT_EQ(::symlink(elsewhere.c_str(), (mac.folder + "/com.apple.LSSharedFileList.RecentServers.sfl2").c_str()), 0);
    fileOf(mac.perApp + "/.DS_Store", 4000);

    auto result = mac.engine().scan(mac.context(), nullptr);
    ASSERT_EQ(result.categories.size(), 1u);
    const ScanCategory& recent = result.categories[0];
    EXPECT_EQ(recent.id, "recent");
    EXPECT_EQ(recent.title, "Recent items lists");
    EXPECT_EQ(recent.symbol, "clock");
    EXPECT_EQ(recent.explanation,
              "Lists of what you opened recently, shown in the Apple menu and in apps' Open Recent menus. Clearing a "
              "list leaves the files themselves as they are.");
    EXPECT_FALSE(recent.lock);
    ASSERT_EQ(recent.groups.size(), 1u);
    EXPECT_EQ(recent.groups[0].id, "recent");
    EXPECT_EQ(recent.groups[0].title, "");
    // The linked servers list and the per-app folder holding just .DS_Store are both absent.
    ASSERT_EQ(titles(recent), (std::vector<std::string>{"Recent documents"}));
    const ScanItem& item = recent.groups[0].items[0];
    EXPECT_EQ(item.path, mac.key("documents"));
    EXPECT_EQ(item.anchor, item.path);
    EXPECT_EQ(item.bytes, allocatedBytes({documents}));
    EXPECT_EQ(item.ruleID, "privacy.recent");
    EXPECT_EQ(item.privilege, Privilege::user);
    EXPECT_EQ(item.safety, SafetyLevel::review);
    EXPECT_FALSE(item.isSelectedByDefault());
    EXPECT_FALSE(item.subtitle);
    EXPECT_EQ(item.reason, "The list in the Apple menu and in apps' Open Recent menus. The files themselves stay.");

    // Both files of a list count, and each app's own list once it holds a visible file.
    const std::string apps2 = mac.list("RecentApplications.sfl2", 3000);
    // The sfl2 and sfl3 files belong to one list, so they give a single "Recent apps" item whose
    // size is the sum of both.
    const std::string apps3 = mac.list("RecentApplications.sfl3", 5000);
    const std::string preview = fileOf(mac.perApp + "/com.apple.Preview.sfl3", 2000);
    result = mac.engine().scan(mac.context(), nullptr);
    ASSERT_EQ(result.categories.size(), 1u);
    // The apps list was written after the documents list but comes first, so the order is the
    // engine's own and not that of creation.
    EXPECT_EQ(titles(result.categories[0]),
              (std::vector<std::string>{"Recent apps", "Recent documents", "Each app's recent documents"}));
    EXPECT_EQ(itemWithPath(result, mac.key("apps")).bytes, allocatedBytes({apps2, apps3}));
    EXPECT_EQ(itemWithPath(result, mac.key("perApp")).bytes, allocatedBytes({preview}));
}

// Fixed lists are answered by name and each app's lists by reading their folder, so the two behave
// differently when files are missing.
TEST(RecentItems, ListFilesOfEachKind) {
    RecentMac mac;
    // Written before a.sfl3 so that the sorted result below is not merely the order of creation.
    fileOf(mac.perApp + "/b.sfl3", 1);
    fileOf(mac.perApp + "/a.sfl3", 1);
    fileOf(mac.perApp + "/.hidden", 1);
    const std::string f = mac.folder;
    // Neither hosts file exists here: a fixed list gives both possible paths without looking at
    // the disk, so callers must cope with absent files.
    EXPECT_EQ(PrivacyEngine::listFiles("hosts", f),
              (std::vector<std::string>{f + "/com.apple.LSSharedFileList.RecentHosts.sfl2",
                                        f + "/com.apple.LSSharedFileList.RecentHosts.sfl3"}));
    EXPECT_EQ(PrivacyEngine::listFiles("perApp", f), (std::vector<std::string>{mac.perApp + "/a.sfl3", mac.perApp + "/b.sfl3"}));
    EXPECT_TRUE(PrivacyEngine::listFiles("perApp", mac.dir / "nowhere").empty());
    // Ids are matched by exact case: "apps" names a list, "Apps" does not.
    EXPECT_TRUE(PrivacyEngine::listFiles("Apps", f).empty());
    EXPECT_TRUE(PrivacyEngine::listFiles("", f).empty());
}

// Two lists are cleared in one clean, yet a single restart is expected after them rather than one
// for each list.
TEST(RecentItems, ClearingDeletesTheListsAndRestartsTheDaemonOnce) {
    RecentMac mac;
    const std::string apps2 = mac.list("RecentApplications.sfl2", 3000);
    const std::string apps3 = mac.list("RecentApplications.sfl3", 5000);
    const std::string preview = fileOf(mac.perApp + "/com.apple.Preview.sfl3", 2000);
    const std::string hidden = fileOf(mac.perApp + "/.keep", 10);
    const std::string documents = mac.list("RecentDocuments.sfl3", 4000);
    auto engine = mac.engine();
    const auto found = engine.scan(mac.context(), nullptr);
    const ScanItem apps = itemWithPath(found, mac.key("apps"));
    const ScanItem perApp = itemWithPath(found, mac.key("perApp"));

    const auto report = engine.clean({apps, perApp}, nullptr, CancellationFlag());
    // Each outcome reports the size the scan found for that item, and the closing false means the
    // clean was not cancelled.
    EXPECT_EQ(report, (CleanReport{{{apps, ItemOutcome::removed(apps.bytes)}, {perApp, ItemOutcome::removed(perApp.bytes)}},
                                   false}));
    for (const auto& gone : {apps2, apps3, preview}) EXPECT_FALSE(exists(gone)) << gone;
    // The hidden file and the per-app folder itself stay, as does the documents list, which was
    // not among the selected items.
    for (const auto& kept : {hidden, documents, mac.perApp}) EXPECT_TRUE(exists(kept)) << kept;
    // The scan asked networksetup; the clean ran the restart alone.
    auto runs = mac.tools->runs();
    std::erase_if(runs, [](const ToolRun& r) { return r.first == "/usr/sbin/networksetup"; });
    EXPECT_EQ(runs, std::vector<ToolRun>{restart});
}

TEST(RecentItems, KeysOfListsThatAreGoneOrUnknown) {
    RecentMac mac;
    const std::string hosts = mac.list("RecentHosts.sfl2", 100);
    struct Case {
        std::string key;
        ItemOutcome outcome;
    };
    // The first three keys are well formed but match no file, so they finish as removed with 0
    // bytes. The last three lack the folder, the id or everything, and are skipped.
    const Case cases[] = {
        {mac.key("apps"), ItemOutcome::removed(0)},  // gone since the scan
        {mac.key("perApp"), ItemOutcome::removed(0)},
        {mac.key("bookmarks"), ItemOutcome::removed(0)},  // parses, names no list
        {"recent:apps", ItemOutcome::skipped("Unknown list.")},
        {"recent::" + mac.folder, ItemOutcome::skipped("Unknown list.")},
        {"", ItemOutcome::skipped("Unknown list.")},
    };
    for (const auto& c : cases) {
        // Replaced before engine() is called, because the engine keeps its own pointer to the
        // shell. Each case therefore sees its own runs and not those of the cases before it.
        mac.tools = std::make_shared<RecordingShell>();
        const auto report = mac.engine().clean({keyItem(c.key, "privacy.recent")}, nullptr, CancellationFlag());
        ASSERT_EQ(report.results.size(), 1u);
        EXPECT_EQ(report.results[0].outcome, c.outcome) << c.key;
        // Whatever became of the list, the daemon is told once.
        EXPECT_EQ(mac.tools->runs(), std::vector<ToolRun>{restart}) << c.key;
    }
    // The one list that does exist must survive all six keys, since none of them names it.
    EXPECT_TRUE(exists(hosts));
}

// The browser item stands first in the selection, so cancelling while it is being cleaned stops
// the run before the recent list is reached.
TEST(RecentItems, NoRestartWhenCancelledBeforeTheFirstList) {
    RecentMac mac;
    const std::string documents = mac.list("RecentDocuments.sfl3", 4000);
    const std::string profile = mac.chromeProfile("Default");
    fileOf(profile + "/History", 100);
    const std::vector<ScanItem> selected{keyItem(browserKey("chrome", "history", profile), "privacy.chrome.history"),
                                         keyItem(mac.key("documents"), "privacy.recent")};
    CancellationFlag cancel;
    // Cancels at the first progress report. The Chrome item already under way is still finished,
    // while the documents list gets no result at all rather than a skipped one.
    const auto report = mac.engine().clean(selected, [&](const ScanProgress&) { cancel.cancel(); }, cancel);
    EXPECT_TRUE(report.cancelled);
    ASSERT_EQ(report.results.size(), 1u);
    EXPECT_FALSE(exists(profile + "/History"));
    EXPECT_TRUE(exists(documents));
    // No list was cleared, so no restart is due. No scan ran either, so there are no networksetup
    // calls to filter out first.
    EXPECT_TRUE(mac.tools->runs().empty());
}

}  // namespace
