// Turning rule matches into items over a fixture home, with the built-in pack's own rules: what is
// dropped, who owns an item, who may remove it, how safe it is and how it goes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "JunkEngine/JunkEngine.h"
#include "FileSystemKit/DirectorySizer.h"
#include "FileSystemKit/FileFacts.h"
#include "PlatformKit/PropertyList.h"
#include "RulesKit/BundledRulePack.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

using platform::PropertyList;

// Runs the built-in rules over temporary home and root folders and checks the items that come out.
// The fixture's itemsOf looks a rule up by id, evaluates it against the fixture's locations and
// turns each match into an item with the shared context and services, so a test must lay out its
// files and set the running apps before calling it. An unknown rule id throws, which keeps a
// renamed rule from passing as one without matches. The later tests build items or volumes by hand
// and call the marking of newest backups and the listing of other drives' Trash directly.
const Rule& builtInRule(const std::string& id) {
    for (const Rule& r : BundledRulePack::pack().rules)
        if (r.id == id) return r;
    throw std::runtime_error("no built-in rule " + id);
}

// Returns void because a fatal assertion can only be used in such a function. A failure here
// leaves only this helper, so the calling test goes on.
void setModified(const std::string& path, std::int64_t seconds) {
    // The first entry is the access time, the second the modification time. Links are stamped
    // themselves and not followed.
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Members are initialised in the order they are declared, so both temporary folders must stay
// above the locations, which are built from their paths, and the locations above the context,
// which copies or uses them.
class JunkItems : public ::testing::Test {
protected:
    // The effective user id makes files written by the test count as the user's own, so an item
    // needs another owner before it is treated as foreign.
    JunkItems()
        : locations(home.path(), root.path(), static_cast<std::uint32_t>(::geteuid())),
          context{locations, true, {}, {}, {}} {
        // These three bundle ids are the ones given an app here. Tests rely on others, such as
        // org.unknown.tool, having no name to show.
        auto lookup = std::make_shared<platform::FakeAppLookup>();
        lookup->setPaths("com.example.notes", {root / "Applications/Notes.app"});
        lookup->setPaths("com.example.pages", {root / "Applications/Pages.app"});
        lookup->setPaths("com.apple.dt.Xcode", {root / "Applications/Xcode.app"});
        services.appNames = std::make_shared<AppNames>(lookup);
        // A fixed locale and time zone keep expected date texts independent of the machine running
        // the tests.
        services.dates = platform::makeDateFormatter("en_US", platform::makeTimeZone("UTC"));
    }

    // The items of one built-in rule, by path.
    std::map<std::string, ScanItem> itemsOf(const std::string& ruleID) {
        std::map<std::string, ScanItem> out;
        // Matches that give no item are dropped, so a test sees a rejected match as a missing key.
        // The context is read at this point, which is why running apps can be set in the test
        // body.
        for (const RuleMatch& m : RuleEvaluator(locations).matches(builtInRule(ruleID), now()))
            if (auto item = JunkEngine::item(m, context, services)) out.emplace(m.path, *item);
        return out;
    }

    test::TempDir home{"kiv-junk-home"};
    test::TempDir root{"kiv-junk-root"};
    Locations locations;
    ScanContext context;
    JunkServices services;
};

TEST_F(JunkItems, CacheItemsTakeOwnerPrivilegeSafetyAndMethodFromTheMatch) {
    const std::string caches = home / "Library/Caches";
    test::writeFile(caches + "/com.example.notes/db", std::string(5000, 'n'));
    test::writeFile(caches + "/org.unknown.tool/blob", std::string(3000, 'u'));
    test::writeFile(caches + "/loose.db", std::string(100, 'l'));
    test::writeFile(caches + "/Google/Chrome/data", std::string(2000, 'g'));  // a review pattern
    test::makeDirs(caches + "/empty-cache");
    test::writeFile(caches + "/zero-files/a");
    test::writeFile(caches + "/someone-else/data", std::string(4000, 's'));
    test::chownPath(caches + "/someone-else", test::nobody);
    // Stamps come after the writes, which would otherwise renew them. The folder gets an older
    // date than the file in it, so the expected 1600000000 can't have come from the folder itself.
    setModified(caches + "/org.unknown.tool/blob", 1600000000);
    setModified(caches + "/org.unknown.tool", 1500000000);
    context.runningBundleIDs = {"COM.EXAMPLE.NOTES"};

    auto items = itemsOf("junk.user-caches");
    EXPECT_FALSE(items.contains(caches + "/empty-cache")) << "a cache of no size is no item";
    EXPECT_FALSE(items.contains(caches + "/zero-files"));

    const ScanItem& notes = items.at(caches + "/com.example.notes");
    // The id joins rule and path with a bar, so one path matched by two rules gives two different
    // ids.
    EXPECT_EQ(notes.id, "junk.user-caches|" + caches + "/com.example.notes");
    EXPECT_EQ(notes.title, "Notes") << "a children rule adds no App Store suffix";
    EXPECT_EQ(notes.subtitle, "Notes is open: quit it first") << "the running owner is found whatever its case";
    EXPECT_EQ(notes.safety, SafetyLevel::review);
    // Comparing the raw value shows that this flag is set and no other.
    EXPECT_EQ(notes.flags.rawValue, ItemFlags::ownerRunning);
    EXPECT_EQ(notes.method, RemovalMethod::deleteContents);
    EXPECT_EQ(notes.privilege, Privilege::user);
    EXPECT_EQ(notes.anchor, caches);
    // The expected size comes from the same sizer and not from the 5000 bytes written, as space on
    // disk may differ. The check for more than zero keeps two failed measurements from agreeing.
    EXPECT_EQ(notes.bytes, DirectorySizer::measure(caches + "/com.example.notes", true).bytes);
    EXPECT_GT(notes.bytes, 0);
    EXPECT_EQ(notes.identity, FileFacts::identity(caches + "/com.example.notes"));

    const ScanItem& unknown = items.at(caches + "/org.unknown.tool");
    EXPECT_EQ(unknown.title, "org.unknown.tool");
    // With no app known, the folder name is already the title, so there is nothing to add below
    // it.
    EXPECT_EQ(unknown.subtitle, std::nullopt);
    EXPECT_EQ(unknown.safety, SafetyLevel::safe);
    EXPECT_EQ(unknown.flags.rawValue, 0);
    EXPECT_EQ(unknown.reason, builtInRule("junk.user-caches").reason);
    EXPECT_EQ(unknown.modified, dateFromSeconds(1600000000)) << "the newest modification inside";

    EXPECT_EQ(items.at(caches + "/loose.db").method, RemovalMethod::delete_) << "a file takes the file method";
    // Nothing is running and the owner is the user, so the rule's review pattern alone lowers this
    // one from safe.
    EXPECT_EQ(items.at(caches + "/Google").safety, SafetyLevel::review);

    const ScanItem& other = items.at(caches + "/someone-else");
    // Another owner changes three things at once: the privilege becomes admin, the safety drops to
    // review, and a sentence is added to the rule's own reason.
    EXPECT_EQ(other.privilege, Privilege::admin);
    EXPECT_EQ(other.safety, SafetyLevel::review);
    EXPECT_EQ(other.reason, builtInRule("junk.user-caches").reason +
                                " It belongs to another account, so removing it needs an administrator password.");
    // Seven entries were laid out and the two without size are gone, so nothing else was dropped
    // or matched twice.
    EXPECT_EQ(items.size(), 5u);
}

// Every match here ends in "Caches", so a useful title has to come from the container's folder
// higher up the path.
TEST_F(JunkItems, ContainerCachesAreNamedAfterTheirContainer) {
    const std::string containers = home / "Library/Containers";
    test::writeFile(containers + "/com.example.pages/Data/Library/Caches/c", std::string(3000, 'p'));
    test::writeFile(containers + "/com.example.gone/Data/Library/Caches/c", std::string(3000, 'g'));
    // A file where the caches folder should be: the rule has no file method, so it is deleted.
    test::writeFile(containers + "/com.example.odd/Data/Library/Caches", std::string(3000, 'o'));

    auto items = itemsOf("junk.container-caches");
    ASSERT_EQ(items.size(), 3u);
    const ScanItem& pages = items.at(containers + "/com.example.pages/Data/Library/Caches");
    EXPECT_EQ(pages.title, "Pages (App Store app)");
    EXPECT_EQ(pages.subtitle, "com.example.pages");
    EXPECT_EQ(pages.method, RemovalMethod::deleteContents);
    const ScanItem& gone = items.at(containers + "/com.example.gone/Data/Library/Caches");
    // No app is known for this container, so the title falls back to the last path component and
    // the suffix and subtitle are both left out.
    EXPECT_EQ(gone.title, "Caches");
    EXPECT_EQ(gone.subtitle, std::nullopt);
    // Deleting contents makes no sense for a plain file, so the method changes with what is found
    // on disk and not with the rule alone.
    EXPECT_EQ(items.at(containers + "/com.example.odd/Data/Library/Caches").method, RemovalMethod::delete_);
}

// Neither folder name here is a bundle id, so the owner can only come from the rule. The running
// ids are spelled in odd case to show that case is ignored for such owners too.
TEST_F(JunkItems, ARuleOwnerIsCheckedForRunningToo) {
    const std::string derived = home / "Library/Developer/Xcode/DerivedData";
    test::writeFile(derived + "/App-abc/Build/x.o", std::string(5000, 'x'));
    const std::string simulator = home / "Library/Developer/CoreSimulator/Caches";
    test::writeFile(simulator + "/dyld/cache", std::string(5000, 'd'));
    context.runningBundleIDs = {"com.apple.dt.xcode", "Com.Apple.iPhoneSimulator"};

    // This must be a copy. The map returned by itemsOf is a temporary, and a reference into it
    // would dangle after this statement.
    const ScanItem build = itemsOf("junk.xcode-derived-data").at(derived + "/App-abc");
    EXPECT_EQ(build.title, "App-abc") << "an owner named by the rule leaves the title alone";
    EXPECT_EQ(build.subtitle, "Xcode is open: quit it first");
    EXPECT_EQ(build.safety, SafetyLevel::review);
    EXPECT_EQ(build.method, RemovalMethod::delete_);

    const ScanItem sim = itemsOf("junk.simulator-caches").at(simulator + "/dyld");
    // The id is shown in lower case, not as the running list spells it.
    EXPECT_EQ(sim.subtitle, "com.apple.iphonesimulator is open: quit it first") << "no app name known";
    EXPECT_EQ(sim.flags.rawValue, ItemFlags::ownerRunning);
}

// One cache belongs to another account and one to the user, and both must come out alike. For
// system rules the owner neither decides the privilege nor lowers the safety nor adds the password
// sentence.
TEST_F(JunkItems, SystemItemsAreAlwaysAdministratorsAndKeepTheirReason) {
    test::writeFile(root / "Library/Caches/com.vendor.daemon/c", std::string(5000, 'v'));
    test::writeFile(root / "Library/Caches/org.mine.tool/c", std::string(5000, 'm'));
    test::chownPath(root / "Library/Caches/com.vendor.daemon", test::nobody);
    test::writeFile(root / "private/var/log/system.log.0.gz", std::string(5000, 'z'));
    test::chownPath(root / "private/var/log/system.log.0.gz", test::nobody);

    for (const auto& [path, item] : itemsOf("junk.system-caches")) {
        EXPECT_EQ(item.privilege, Privilege::admin) << path;
        EXPECT_EQ(item.safety, SafetyLevel::safe) << path;
        EXPECT_EQ(item.reason, builtInRule("junk.system-caches").reason) << path;
    }
    // The loop above would pass on an empty map, so the count is what proves that both caches were
    // checked.
    EXPECT_EQ(itemsOf("junk.system-caches").size(), 2u);
    const ScanItem log = itemsOf("junk.var-log-archives").at(root / "private/var/log/system.log.0.gz");
    EXPECT_EQ(log.privilege, Privilege::admin);
    EXPECT_EQ(log.reason, builtInRule("junk.var-log-archives").reason);
}

// The Trash rule differs from the cache rule in two ways: entries of no size are kept, since the
// user put them there, and another owner changes neither privilege, safety nor reason.
TEST_F(JunkItems, TrashEntriesOfNoSizeStayAndAnotherAccountsStayTheUsers) {
    test::writeFile(home / ".Trash/empty.txt");
    test::makeDirs(home / ".Trash/Empty Folder");
    test::writeFile(home / ".Trash/Report.pdf", std::string(9000, 'r'));
    test::writeFile(home / ".Trash/theirs.txt", std::string(3000, 't'));
    test::chownPath(home / ".Trash/theirs.txt", test::nobody);

    auto items = itemsOf("junk.trash");
    // Fatal on purpose: the lookups below throw when an entry is missing.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items.at(home / ".Trash/empty.txt").bytes, 0);
    EXPECT_EQ(items.at(home / ".Trash/Empty Folder").bytes, 0);
    EXPECT_EQ(items.at(home / ".Trash/Empty Folder").flags.rawValue, 0) << "nothing here lives in the cloud";
    const ScanItem& theirs = items.at(home / ".Trash/theirs.txt");
    EXPECT_EQ(theirs.privilege, Privilege::user);
    EXPECT_EQ(theirs.safety, SafetyLevel::safe);
    EXPECT_EQ(theirs.reason, "You moved this to the Trash.");
}

TEST_F(JunkItems, AMatchThatVanishedGivesNoItem) {
    test::writeFile(home / "Library/Logs/Tool/run.log", std::string(5000, 'l'));
    // Empty on purpose. The Trash keeps entries of no size, so a vanished file can't be recognised
    // by its size being zero; it has to be told apart from an empty one.
    test::writeFile(home / ".Trash/brief.txt");
    for (const char* id : {"junk.user-logs", "junk.trash"}) {
        // Matching and item making are separate steps, so a path can disappear between them. The
        // test removes it at exactly that point.
        auto matches = RuleEvaluator(locations).matches(builtInRule(id), now());
        ASSERT_EQ(matches.size(), 1u) << id;
        ASSERT_EQ(test::shell("rm -rf " + test::quote(matches[0].path)).status, 0);
        EXPECT_EQ(JunkEngine::item(matches[0], context, services), std::nullopt) << id;
    }
}

// Device backups: the name and date from the backup's Info.plist, and which one is the newest.
TEST_F(JunkItems, BackupsReadTheirDeviceFromInfoPlist) {
    const std::string backups = home / "Library/Application Support/MobileSync/Backup";
    const Date lastBackup = dateFromSeconds(1741215600);  // 2025-03-05 23:00 UTC
    // Both names are present, so the title shows that "Device Name" wins over "Display Name". This
    // list is written as XML and the next two as binary, so both formats have to be read.
    test::writeFile(backups + "/aaa/Info.plist",
                    PropertyList(PropertyList::Dictionary{{"Device Name", "Kim's iPhone"},
                                                          {"Display Name", "iPhone"},
                                                          {"Last Backup Date", lastBackup}})
                        .toXML());
    test::writeFile(backups + "/bbb/Info.plist",
                    PropertyList(PropertyList::Dictionary{{"Device Name", 7}, {"Display Name", "Kim's iPad"}}).toBinary());
    // The list is readable but useless: it has no name, and its date is text and not a date.
    test::writeFile(backups + "/ccc/Info.plist",
                    PropertyList(PropertyList::Dictionary{{"Last Backup Date", "yesterday"}}).toBinary());
    test::writeFile(backups + "/ddd/Manifest.db", std::string(5000, 'm'));
    test::writeFile(backups + "/eee/Info.plist", "not a property list");

    auto items = itemsOf("junk.device-backups");
    // No backup is dropped because of its Info.plist, whether that is incomplete, missing or
    // unreadable.
    ASSERT_EQ(items.size(), 5u);
    const ScanItem& phone = items.at(backups + "/aaa");
    EXPECT_EQ(phone.title, "Kim's iPhone");
    // A narrow no-break space stands before PM, so a comparison with an ordinary space would fail.
    // The hour is 11 PM because the fixture formats in UTC.
    EXPECT_EQ(phone.subtitle, "Backed up Mar 5, 2025, 11:00\u202fPM");
    EXPECT_EQ(phone.modified, lastBackup);
    EXPECT_EQ(phone.method, RemovalMethod::trash);
    EXPECT_EQ(phone.safety, SafetyLevel::review);

    const ScanItem& pad = items.at(backups + "/bbb");
    EXPECT_EQ(pad.title, "Kim's iPad") << "a name that is not text is passed over";
    EXPECT_EQ(pad.subtitle, std::nullopt);
    // Without a stored backup date, the item takes the modification date of Info.plist, and the
    // subtitle stays empty so that this date isn't presented as a backup time.
    EXPECT_EQ(pad.modified, FileFacts::modificationDate(backups + "/bbb/Info.plist"));

    // A readable list without a usable name gives "Unknown device", while a missing or unreadable
    // one leaves the folder's name in place.
    EXPECT_EQ(items.at(backups + "/ccc").title, "Unknown device");
    EXPECT_EQ(items.at(backups + "/ddd").title, "ddd") << "no Info.plist: the folder's name";
    EXPECT_EQ(items.at(backups + "/eee").title, "eee") << "an unreadable Info.plist leaves the item as the rule made it";
}

// The device goes into the title because backups are grouped by title. Without a date the item's
// modified field is left as constructed, which stands for a backup of unknown age.
ScanItem backup(const std::string& path, const std::string& device, std::optional<double> date,
                const std::string& ruleID = "junk.device-backups") {
    ScanItem item(path, device, std::nullopt, 100, SafetyLevel::review, RemovalMethod::trash, Privilege::user, ruleID,
                  "/b", "A backup.");
    if (date) item.modified = dateFromSeconds(*date);
    return item;
}

// A backup is marked when none of the same title is newer, so ties mark more than one: dates 100,
// 100 and 90 give true, true, false. A missing date loses to any date, but two missing ones tie
// and both are marked.
TEST(JunkBackups, TheNewestBackupOfEachDeviceIsMarked) {
    struct Case {
        const char* what;
        std::vector<ScanItem> items;
        std::vector<bool> newest;
    } cases[] = {
        {"two devices", {backup("/b/1", "Phone", 100), backup("/b/2", "Pad", 50)}, {true, true}},
        {"one device twice", {backup("/b/1", "Phone", 100), backup("/b/2", "Phone", 200)}, {false, true}},
        {"equal dates", {backup("/b/1", "Phone", 100), backup("/b/2", "Phone", 100), backup("/b/3", "Phone", 90)},
         {true, true, false}},
        {"a date beats none", {backup("/b/1", "Phone", std::nullopt), backup("/b/2", "Phone", 1)}, {false, true}},
        {"no dates at all", {backup("/b/1", "Phone", std::nullopt), backup("/b/2", "Phone", std::nullopt)}, {true, true}},
        {"no Info.plist: each folder its own device", {backup("/b/x1", "x1", std::nullopt), backup("/b/x2", "x2", 5)},
         {true, true}},
        {"other rules are left alone",
         {backup("/b/1", "Phone", 100), backup("/c/1", "Phone", 300, "junk.user-caches")}, {true, false}},
    };
    for (const auto& c : cases) {
        std::vector<ScanItem> marked = JunkEngine::markingNewestBackups(c.items);
        // Marking keeps the number and order of items, which is what lets the loop compare by
        // index.
        ASSERT_EQ(marked.size(), c.items.size()) << c.what;
        for (size_t i = 0; i < marked.size(); ++i) {
            if (!c.newest[i]) {
                // The whole item is compared, so an older backup or an item of another rule must
                // come back unchanged.
                EXPECT_EQ(marked[i], c.items[i]) << c.what << " #" << i;
                continue;
            }
            // Starting from the input and changing three fields means that any other change made
            // by the marking fails the comparison.
            ScanItem expected = c.items[i];
            // Added to the existing flags, not put in their place.
            expected.flags.rawValue |= ItemFlags::newest;
            expected.safety = SafetyLevel::risky;
            expected.reason = "This is the newest backup of " + expected.title +
                              ". Without it, the device has no backup on this Mac.";
            EXPECT_EQ(marked[i], expected) << c.what << " #" << i;
        }
    }
}

// The user's Trash on other drives, .Trashes/<uid> at each volume's root.
TEST(JunkTrashes, ListsTheUsersTrashOnEachVolume) {
    test::TempDir drives("kiv-junk-drives");
    // A made-up id, independent of who runs the test: the Trash is chosen by the folder's number.
    // Entries under 502 must not show up.
    const std::uint32_t uid = 501;
    const std::string usb = drives / "USB";
    const std::string trash = usb + "/.Trashes/501";
    test::writeFile(trash + "/Movie.mov", std::string(20000, 'm'));
    test::writeFile(trash + "/empty.txt");
    test::writeFile(trash + "/Album/one.jpg", std::string(7000, 'a'));
    // This file and the link below are really in the user's Trash, but neither becomes an item,
    // which is why three are expected from five entries.
    test::writeFile(trash + "/.DS_Store", std::string(6000, 'd'));
    ASSERT_EQ(::symlink("/etc", (trash + "/link").c_str()), 0);
    test::writeFile(usb + "/.Trashes/502/theirs.txt", "x");
    test::makeDirs(drives / "Backup Disk/.Trashes/502");  // nothing of this user
    test::makeDirs(drives / "Blank");                       // no Trash at all
    // Reached through a link: only the mount point is resolved.
    ASSERT_EQ(::symlink(usb.c_str(), (drives / "usb-link").c_str()), 0);

    // Only the linked drive has something to offer. The others, including a path that doesn't
    // exist, add nothing and don't stop the listing.
    std::vector<VolumeInfo> volumes{{.path = drives / "Backup Disk", .name = "Backup Disk"},
                                    {.path = drives / "Blank", .name = "Blank"},
                                    {.path = drives / "usb-link", .name = "USB"},
                                    {.path = drives / "gone", .name = "Gone"}};
    std::vector<ScanItem> items = JunkEngine::trashItems(volumes, uid);

    std::map<std::string, ScanItem> byName;
    for (const ScanItem& item : items) byName.emplace(item.title, item);
    ASSERT_EQ(byName.size(), 3u);
    // The map keeps one item per title, so a duplicate would be hidden there. Counting the list
    // itself catches it.
    ASSERT_EQ(items.size(), 3u);
    const ScanItem& movie = byName.at("Movie.mov");
    // Path and anchor are expected under the real USB folder, although the volume was given as
    // usb-link. The name shown to the user still comes from the volume.
    EXPECT_EQ(movie, ScanItem(trash + "/Movie.mov", "Movie.mov", "In the Trash on USB",
                              DirectorySizer::measure(trash + "/Movie.mov", true).bytes, SafetyLevel::safe,
                              RemovalMethod::delete_, Privilege::user, "junk.external-trash", trash,
                              "You moved this to the Trash on USB.", FileFacts::identity(trash + "/Movie.mov")));
    EXPECT_GT(movie.bytes, 0);
    EXPECT_EQ(byName.at("empty.txt").bytes, 0) << "an entry of no size is kept";
    EXPECT_EQ(byName.at("Album").bytes, DirectorySizer::measure(trash + "/Album", true).bytes);
    EXPECT_EQ(byName.at("Album").identity, FileFacts::identity(trash + "/Album"));
}

TEST(JunkTrashes, ADriveWhoseTrashIsALinkGivesNothing) {
    // Anyone can prepare a drive; its Trash entries must never point the clean at the user's files.
    test::TempDir drives("kiv-junk-drives");
    // Documents holds a folder named 501, so following the first drive's link would find a
    // plausible Trash with thesis.tex in it. novel.txt plays that part for the second drive, where
    // the link is one level deeper.
    const std::string documents = drives / "home/Documents";
    test::writeFile(documents + "/501/thesis.tex", std::string(5000, 't'));
    test::writeFile(documents + "/novel.txt", std::string(5000, 'n'));

    test::makeDirs(drives / "Evil1");
    ASSERT_EQ(::symlink(documents.c_str(), (drives / "Evil1/.Trashes").c_str()), 0);  // .Trashes -> Documents
    test::makeDirs(drives / "Evil2/.Trashes");
    ASSERT_EQ(::symlink(documents.c_str(), (drives / "Evil2/.Trashes/501").c_str()), 0);  // <uid> -> Documents
    // A plain file at either level must end in an empty result too, not in an error.
    test::writeFile(drives / "Evil3/.Trashes/501", "a file, not a folder");
    test::writeFile(drives / "Evil4/.Trashes", "a file, not a folder");

    std::vector<VolumeInfo> volumes;
    for (const char* name : {"Evil1", "Evil2", "Evil3", "Evil4"}) volumes.push_back({.path = drives / name, .name = name});
    // All four drives are listed in one call, so a single item from any of them fails the test.
    EXPECT_TRUE(JunkEngine::trashItems(volumes, 501).empty());
}

}  // namespace
}  // namespace kiv
