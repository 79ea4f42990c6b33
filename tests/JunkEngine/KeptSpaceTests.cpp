// Space macOS keeps for the user: deleted accounts' folders under a fixture system root, and older
// document versions found through a fake versions store over a fixture home.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "JunkEngine/DeletedUsers.h"
#include "JunkEngine/DocumentVersions.h"
#include "JunkEngine/JunkExtras.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

using test::TempDir;
using test::writeFile;
using Version = platform::DocumentVersions::Version;

// Home and root are sibling folders inside the temporary folder, and neither is created here: a
// test makes just the paths it needs. The `true` grants full disk access, and the empty values
// stand for no running apps and default preferences.
ScanContext contextFor(const TempDir& dir) {
    return ScanContext{Locations(dir / "home", dir / "root", ::getuid()), true, {}, {}, {}};
}

TEST(DeletedUsers, FoldersAndImagesOfDeletedAccounts) {
    TempDir dir;
    std::string kept = dir / "root/Users/Deleted Users";
    writeFile(kept + "/jane/Documents/a.txt", std::string(10000, 'x'));
    writeFile(kept + "/jane.dmg", std::string(20000, 'x'));
    // Three more entries sit beside the two that count: an empty folder, a link and a hidden
    // folder. The link leads to 20,000 bytes outside the folder, so a finder that followed it
    // would report a third item.
    test::makeDirs(kept + "/empty");
    writeFile(dir / "other/big", std::string(20000, 'x'));
    ASSERT_EQ(::symlink((dir / "other").c_str(), (kept + "/linked").c_str()), 0);
    writeFile(kept + "/.hidden/x", std::string(20000, 'x'));

    std::vector<ScanItem> items = deletedusers::find(contextFor(dir));
    // An assertion rather than an expectation, because the next lines index into the list.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].path, kept + "/jane");
    EXPECT_EQ(items[1].path, kept + "/jane.dmg");
    for (const ScanItem& item : items) {
        // The image loses its `.dmg` in the title, so both items are called "jane" and only their
        // paths tell them apart.
        EXPECT_EQ(item.title, "jane");
        EXPECT_EQ(item.subtitle, "Kept when the account was deleted");
        // A lower bound that holds for both items: the folder contains 10,000 bytes and the image
        // 20,000.
        EXPECT_GE(item.bytes, 10000);
        EXPECT_EQ(item.safety, SafetyLevel::review);
        EXPECT_EQ(item.method, RemovalMethod::trash);
        EXPECT_EQ(item.privilege, Privilege::admin);
        EXPECT_EQ(item.ruleID, "junk.deleted-users");
        EXPECT_EQ(item.anchor, kept);
        EXPECT_TRUE(item.identity.has_value());
    }
    // A system root with no `Users` folder gives an empty list, not an error.
    EXPECT_EQ(deletedusers::find(ScanContext{Locations(dir / "home", dir / "nowhere", 0), true, {}, {}, {}}).size(), 0u);
}

// Documents and Desktop with dates set by hand against a fixed now.
struct VersionsHome {
    TempDir dir{"kiv-versions"};
    std::string documents = dir / "home/Documents";
    std::string desktop = dir / "home/Desktop";
    // The fraction of a second is cut off because `touch` writes whole seconds. Without that, a
    // file's age would differ from the age asked for, and the one-second edge and exact date
    // checks below could fail.
    Date now = dateFromSeconds(static_cast<double>(static_cast<std::int64_t>(secondsSince1970(kiv::now()))));
    platform::FakeDocumentVersions store;

    // The date is set after writing, since writing would set it back to the present. The default
    // age is one day.
    std::string file(const std::string& path, double ageSeconds = 86400) {
        writeFile(path, "x");
        touch(path, ageSeconds);
        return path;
    }
    // Adding an entry to a folder changes the folder's own date, so call this after its contents
    // are in place.
    std::string folder(const std::string& path, double ageSeconds = 86400) {
        test::makeDirs(path);
        touch(path, ageSeconds);
        return path;
    }
    // Sets access and modification time alike, on a link itself rather than its target. A failed
    // assertion here leaves only this function, and the calling test runs on.
    void touch(const std::string& path, double ageSeconds) const {
        double t = secondsSince1970(now) - ageSeconds;
        struct timespec times[2] = {{static_cast<time_t>(t), 0}, {static_cast<time_t>(t), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
    // The clock passed in answers with the fixed `now`, so ages do not drift while the test runs.
    std::vector<ScanItem> find() {
        return documentversions::find(contextFor(dir), store, [this] { return now; });
    }
    // Sorted, so tests compare which documents were asked about and not in which order.
    std::vector<std::string> asked() const {
        std::vector<std::string> a = store.asked();
        std::sort(a.begin(), a.end());
        return a;
    }
};

TEST(DocumentVersions, WhichDocumentsAreAsked) {
    VersionsHome f;
    const double cutoff = documentversions::maximumAgeSeconds;
    const std::string& d = f.documents;
    std::string pages = f.file(d + "/a.pages");
    std::string pdf = f.file(d + "/b.PDF");
    f.file(d + "/c.doc");
    f.file(d + "/noextension");
    // The age limit excludes its own value: a file exactly `cutoff` seconds old is passed over,
    // while `edge.txt`, one second younger, is asked about.
    f.file(d + "/old.txt", cutoff);
    std::string edge = f.file(d + "/edge.txt", cutoff - 1);
    // Four folders lie between Documents and `five.md`, which is still reached. `six.md` has five
    // above it and is too deep.
    std::string five = f.file(d + "/1/2/3/4/five.md");
    f.file(d + "/1/2/3/4/5/six.md");
    // A `.pages` folder counts as one document, so the store is asked about the folder and not
    // about `inner.txt`. The inner file comes first because creating it changes the folder's date.
    // The app bundle below is neither asked about nor entered.
    f.file(d + "/Report.pages/inner.txt");
    std::string package = f.folder(d + "/Report.pages");
    f.file(d + "/Tool.app/Contents/readme.txt");
    f.file(d + "/.secret.txt");
    f.file(d + "/.cache/visible.txt");
    std::string desk = f.file(f.desktop + "/d.png");

    // Each entry is one older version with its size, and `nullopt` is a size not known. It still
    // counts as a version but adds no bytes, so this document shows 3 versions and 100 + 200 = 300
    // bytes.
    f.store.set(pages, {{100}, {200}, {std::nullopt}});
    f.store.set(pdf, {{std::nullopt}});
    f.store.set(desk, {{4096}, {4096}});
    std::vector<ScanItem> items = f.find();

    std::vector<std::string> expected{pages, pdf, edge, five, package, desk};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(f.asked(), expected);

    // Six documents were asked about, but three have versions, and the others give no item.
    ASSERT_EQ(items.size(), 3u);
    // Only the first two are sorted, since the order within Documents is left open. The third
    // stays where the finder put it, which is what the Desktop check relies on.
    std::sort(items.begin(), items.begin() + 2, [](auto& x, auto& y) { return x.path < y.path; });
    // The path carries a prefix, so it does not name the document as a file to remove. The plain
    // path is in `iconPath`.
    EXPECT_EQ(items[0].path, "versions:" + pages);
    EXPECT_EQ(items[0].anchor, items[0].path);
    EXPECT_EQ(items[0].title, "a.pages");
    EXPECT_EQ(items[0].subtitle, "3 older versions");
    EXPECT_EQ(items[0].bytes, 300);
    EXPECT_EQ(items[0].iconPath, pages);
    EXPECT_EQ(items[0].ruleID, "special.versions");
    EXPECT_EQ(items[0].method, RemovalMethod::delete_);
    EXPECT_EQ(items[0].safety, SafetyLevel::review);
    EXPECT_EQ(items[0].modified, dateFromSeconds(secondsSince1970(f.now) - 86400));
    EXPECT_TRUE(items[0].identity.has_value());
    EXPECT_EQ(items[1].subtitle, "1 older version");
    // A version of unknown size is still offered, at 0 bytes.
    EXPECT_EQ(items[1].bytes, 0);
    EXPECT_EQ(items[2].path, "versions:" + desk) << "Desktop comes after Documents";
}

TEST(DocumentVersions, StopsAfterFourThousandDocuments) {
    VersionsHome f;
    test::makeDirs(f.documents + "/many");
    // Fifty more than the limit, all in Documents, which is searched first. The limit is used up
    // there, so the Desktop file is never asked about although it has a version.
    for (int i = 0; i < documentversions::maximumAsked + 50; ++i) {
        std::string path = f.documents + "/many/" + std::to_string(i) + ".txt";
        writeFile(path, "");
        f.store.set(path, {{1}});
    }
    std::string desk = f.file(f.desktop + "/late.txt");
    f.store.set(desk, {{1}});
    std::vector<ScanItem> items = f.find();
    EXPECT_EQ(f.store.asked().size(), static_cast<std::size_t>(documentversions::maximumAsked));
    EXPECT_EQ(items.size(), static_cast<std::size_t>(documentversions::maximumAsked));
    EXPECT_TRUE(std::none_of(items.begin(), items.end(), [&](auto& i) { return i.iconPath == desk; }));
}

TEST(DocumentVersions, RemovalThroughTheStore) {
    VersionsHome f;
    std::string pages = f.file(f.documents + "/a.pages");
    std::string other = f.file(f.documents + "/b.pages");
    auto store = std::make_shared<platform::FakeDocumentVersions>();
    store->set(pages, {{700}});
    store->set(other, {{300}});
    store->failRemovalOf(other);
    JunkExtras extras(nullptr, f.dir / "Holding", nullptr, JunkExtras::Facilities{.versions = store});
    JunkExtras::Found found = extras.scan(contextFor(f.dir));
    ASSERT_EQ(found.items.size(), 2u);
    CleanReport report = extras.clean(found.items, CancellationFlag());
    ASSERT_EQ(report.results.size(), 2u);
    // Results are matched by document, so the test does not depend on the order of the items. One
    // failed removal does not stop the other.
    for (const ItemResult& r : report.results) {
        if (r.item.iconPath == pages)
            EXPECT_EQ(r.outcome, ItemOutcome::removed(700));
        else
            EXPECT_EQ(r.outcome, ItemOutcome::failed("macOS did not remove the older versions."));
    }
    EXPECT_EQ(store->removed(), std::vector<std::string>{pages});
    EXPECT_TRUE(test::exists(pages)) << "the document itself stays";

    // This system keeps no versions: nothing is found, and a removal is refused as a failure.
    JunkExtras plain(nullptr, f.dir / "Holding", nullptr);
    ScanContext context = contextFor(f.dir);
    // The other finders are switched off so that none adds an item or a locked category, and the
    // result can be compared with an empty `Found`.
    for (const char* c : {"aiModels", "brokenLoginItems", "brokenPreferences", "deletedUsers", "mailTrash"})
        context.preferences.disabledJunkCategories.insert(c);
    EXPECT_EQ(plain.scan(context), JunkExtras::Found{});
    // The item comes from the scan that had a store, as this one can find none itself.
    EXPECT_TRUE(plain.clean({found.items[0]}, CancellationFlag()).results[0].outcome.isFailed());
}

}  // namespace
}  // namespace kiv
