// The large-file stage on real files of a fixture home, with the last-use dates, the clock and
// the date style handed in.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "CleanerCore/Bytes.h"
#include "ClutterEngine/HomeWalk.h"
#include "ClutterEngine/LargeFiles.h"
#include "FileSystemKit/DirectorySizer.h"
#include "FileSystemKit/FileFacts.h"
#include "Fixtures.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

// Set as the preferred minimum in the fixture below, so sizes in these tests read as multiples of
// the limit.
constexpr std::int64_t large = 100000;
const Date fixedNow = dateFromSeconds(1767225600);  // 2026-01-01 00:00 UTC
// Days of exactly 86400 seconds. As the fixed time is midnight UTC and the formatter uses UTC too,
// going back whole days lands on midnight and the printed date can't slip by one.
Date daysAgo(int days) { return fixedNow - Seconds(days * 86400.0); }

class LargeStage : public ::testing::Test {
protected:
    // The stage gets its last-use dates, date style and clock from here, so neither the machine's
    // time zone nor the day of the run can change a result.
    LargeStage() {
        context.preferences.largeFileMinBytes = large;
        metadata = std::make_shared<platform::FakeFileMetadataSource>();
        services = {metadata, platform::makeDateFormatter("en_US", platform::makeTimeZone("UTC")), [] { return fixedNow; }};
    }

    // A real file, and its walk record with the sizes the test wants the stage to see.
    FoundFile found(const std::string& relative, std::int64_t logical, std::int64_t honest) {
        // The file on disk gets the logical size, while the honest size goes just into the record.
        // A test can thus claim any amount of own space without arranging the blocks, and the
        // device and file number remain real.
        const std::string path = test::sizedFile(home / relative, logical);
        struct stat st;
        ::lstat(path.c_str(), &st);
        return FoundFile{path, logical, honest, st.st_mtim.tv_sec, static_cast<std::int64_t>(st.st_dev), st.st_ino,
                         static_cast<std::uint32_t>(st.st_nlink)};
    }

    // The context is read at the time of the call, so a test changes preferences or ignore rules
    // first and then runs. The result is empty when nothing is left to list.
    std::optional<ScanCategory> run(const std::vector<FoundFile>& files, const std::vector<FoundPackage>& packages = {}) {
        return largeCategory(files, packages, context.preferences, home.path(), context, services);
    }

    test::TempDir home{"kiv-home"};
    ScanContext context = test::contextFor(home.path());
    std::shared_ptr<platform::FakeFileMetadataSource> metadata;
    ClutterServices services;
};

// The pointer leads into the category passed in, so that must be kept in a variable for as long as
// the item is used. A null result means the path isn't listed, or that there is no category.
const ScanItem* itemAt(const std::optional<ScanCategory>& c, const std::string& path) {
    if (!c) return nullptr;
    for (const ScanGroup& g : c->groups)
        for (const ScanItem& i : g.items)
            if (i.path == path) return &i;
    return nullptr;
}

// One file of exactly the minimum size passes through the whole stage, which fixes each field that
// is shown to the user or used for the removal.
TEST_F(LargeStage, BuildsReviewItemsForTheTrash) {
    FoundFile f = found("Documents/Reports/q3.pdf", large, large);
    auto c = run({f});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->id, "large");
    EXPECT_EQ(c->title, "Large and old files");
    EXPECT_EQ(c->symbol, "doc.badge.ellipsis");
    EXPECT_EQ(c->explanation, "Files of " + Bytes::string(large) +
                                  " or more in your home folder. Check each one: removed files go to the Trash.");
    EXPECT_FALSE(c->lock);
    EXPECT_FALSE(c->section);
    ASSERT_EQ(c->groups.size(), 1u);
    EXPECT_EQ(c->groups[0].id, "large.documents");
    EXPECT_EQ(c->groups[0].title, "Documents");
    const ScanItem& item = c->groups[0].items.at(0);
    // The part before the bar is the name of the rule that an ignore rule can refer to; the path
    // makes the id unique within it.
    EXPECT_EQ(item.id, "files.large|" + f.path);
    EXPECT_EQ(item.title, "q3.pdf");
    EXPECT_EQ(item.subtitle, "~/Documents/Reports");
    EXPECT_EQ(item.bytes, large);
    EXPECT_EQ(item.safety, SafetyLevel::review);
    EXPECT_EQ(item.method, RemovalMethod::trash);
    EXPECT_EQ(item.privilege, Privilege::user);
    EXPECT_EQ(item.anchor, home / "Documents/Reports");
    EXPECT_EQ(item.reason, largeFiles::ownFileReason);
    // Compared with the identity read from disk at this moment, so the item must describe the file
    // as it is now.
    EXPECT_EQ(item.identity, FileFacts::identity(f.path));
    EXPECT_EQ(item.flags, ItemFlags{ItemFlags::strictIdentity});
    EXPECT_EQ(item.modified, FileFacts::modificationDate(f.path));
    // The fake source was given no last-use date for this path, and the item leaves the field
    // empty instead of using the modification date.
    EXPECT_FALSE(item.lastOpened);
    EXPECT_FALSE(item.iconPath);
    // Items marked for review must not be preselected, so the default selection of a result
    // holding just this category is empty.
    ScanResult result{{*c}, fixedNow};
    EXPECT_TRUE(result.defaultSelection().empty());
}

TEST_F(LargeStage, ThresholdHardLinksAndVanishedFiles) {
    FoundFile exact = found("exact.mov", large, large);
    FoundFile below = found("below.mov", large - 1, large - 1);
    FoundFile first = found("Movies/first.mov", large, large);
    ASSERT_EQ(::link(first.path.c_str(), (home / "Movies/second.mov").c_str()), 0);
    // The record was taken before the second name was made and still says 1, so the count is
    // corrected by hand. The copy below then shares device, file number and count, as two names of
    // one file do.
    first.linkCount = 2;
    FoundFile second = first;
    second.path = home / "Movies/second.mov";
    FoundFile gone = found("gone.mov", large, large);
    ::unlink(gone.path.c_str());
    // Link count 1 means no other name, whatever the numbers say.
    FoundFile lone = found("lone.mov", large, large);
    FoundFile sameNumbers = found("same-numbers.mov", large, large);
    sameNumbers.device = lone.device;
    sameNumbers.fileID = lone.fileID;

    // The second name comes before the first on purpose: of several names for one file, the one
    // that comes first in the input is listed. The file with 99,999 bytes misses the limit by one,
    // and the deleted one drops out although its record is large enough.
    auto c = run({exact, below, second, first, gone, lone, sameNumbers});
    ASSERT_TRUE(c);
    std::set<std::string> listed;
    for (const ScanItem& i : c->items()) listed.insert(i.path);
    EXPECT_EQ(listed, (std::set<std::string>{exact.path, second.path, lone.path, sameNumbers.path}));

    // With nothing to list there is no category at all, not one without groups.
    EXPECT_FALSE(run({below, gone}));
}

// Each file has a logical size of 200,000 bytes. At an honest size of 100,000 the usual reason
// stays, and at 99,999 the shared-space reason takes over. The quarter case has an honest size of
// 50,000, below the minimum, and is listed all the same, because the limit is compared with the
// logical size. The bytes shown are the honest ones.
TEST_F(LargeStage, SharedSpaceReasonBelowHalf) {
    struct Case {
        const char* name;
        std::int64_t honest;
        bool shared;
    } cases[] = {
        {"half.img", 2 * large / 2, false},  // logical 2*large: exactly half is its own space
        {"just-below.img", large - 1, true},
        {"quarter.img", large / 2, true},
        {"whole.img", 2 * large, false},
    };
    for (const auto& c : cases) {
        auto cat = run({found(c.name, 2 * large, c.honest)});
        const ScanItem* item = itemAt(cat, home / c.name);
        ASSERT_TRUE(item) << c.name;
        EXPECT_EQ(item->bytes, c.honest) << c.name;
        EXPECT_EQ(item->reason, c.shared ? largeFiles::sharedSpaceReason(c.honest) : largeFiles::ownFileReason) << c.name;
    }
    EXPECT_EQ(largeFiles::sharedSpaceReason(25000000),
              "Shares most of its space with a copy elsewhere, so removing it frees only 25 MB. It goes to the Trash.");
}

// The later of the modification and the last use decides, and the note appears once that date is
// more than 365 days before the fixed time. Opened 380 days ago gives Dec 17, 2024, although the
// file was changed 400 days ago. At 366 days the note names Dec 31, 2024; at exactly 365 there is
// none.
TEST_F(LargeStage, NotOpenedNoteUsesTheLaterOfBothDates) {
    struct Case {
        const char* name;
        int modifiedDaysAgo;
        std::optional<int> openedDaysAgo;
        std::string note;
    } cases[] = {
        {"recently-opened.mov", 400, 10, ""},
        {"both-old.mov", 400, 380, " · not opened since Dec 17, 2024"},
        {"never-opened.mov", 400, std::nullopt, " · not opened since Nov 27, 2024"},
        {"opened-long-ago-changed-lately.mov", 10, 400, ""},
        {"just-past-the-age.mov", 366, std::nullopt, " · not opened since Dec 31, 2024"},
        {"exactly-the-age.mov", 365, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        FoundFile f = found(c.name, large, large);
        test::setModified(f.path, daysAgo(c.modifiedDaysAgo));
        // Without this call the source knows no last use, and the modification date alone decides.
        if (c.openedDaysAgo) metadata->setLastUsedDate(f.path, daysAgo(*c.openedDaysAgo));
        auto category = run({f});
        const ScanItem* item = itemAt(category, f.path);
        ASSERT_TRUE(item) << c.name;
        EXPECT_EQ(item->subtitle, "~" + c.note) << c.name;
        // The date of last use is passed on as it is, even where the note is missing or names the
        // modification date.
        EXPECT_EQ(item->lastOpened, c.openedDaysAgo ? std::optional(daysAgo(*c.openedDaysAgo)) : std::nullopt) << c.name;
    }
}

// The home must match whole path components: "/Users/al" is also the start of
// "/Users/alice/Movies", which has to stay unshortened.
TEST(LargeFiles, FolderFromHome) {
    EXPECT_EQ(largeFiles::folderFromHome("/Users/al", "/Users/al"), "~");
    EXPECT_EQ(largeFiles::folderFromHome("/Users/al/Documents/Reports", "/Users/al"), "~/Documents/Reports");
    EXPECT_EQ(largeFiles::folderFromHome("/Users/alice/Movies", "/Users/al"), "/Users/alice/Movies");
    // Only the leading home is the home.
    EXPECT_EQ(largeFiles::folderFromHome("/Users/al/Backup/Users/al", "/Users/al"), "~/Backup/Users/al");
    EXPECT_EQ(largeFiles::folderFromHome("/Volumes/Data", "/Users/al"), "/Volumes/Data");
}

TEST_F(LargeStage, PackagesMeasuredWholeAndGroupedByKind) {
    // 50,010 bytes: one part is below the limit, and two together make 100,020. The archive holds
    // its parts in separate folders, so it is listed only if the whole tree is added up.
    const std::int64_t part = large / 2 + 10;
    test::filledFile(home / "Developer/Build.xcarchive/Products/app.bin", part);
    test::filledFile(home / "Developer/Build.xcarchive/dSYMs/app.dwarf", part);
    test::filledFile(home / "Movies/Cut.fcpbundle/Render/frame.bin", 2 * part);
    test::filledFile(home / "Small.app/Contents/bin", large / 4);
    // Packages arrive as bare paths without sizes, so the stage has to measure them on disk, which
    // is why the files inside are really written. Small.app, with 25,000 bytes, is too small, and
    // Gone.pkg was never made; both are left out without an error.
    auto c = run({}, {{home / "Developer/Build.xcarchive"}, {home / "Movies/Cut.fcpbundle"}, {home / "Small.app"},
                      {home / "Gone.pkg"}});
    ASSERT_TRUE(c);
    ASSERT_EQ(c->groups.size(), 2u);
    EXPECT_EQ(c->groups[0].id, "large.documents");
    EXPECT_EQ(c->groups[1].id, "large.apps");
    EXPECT_EQ(c->groups[1].title, "Apps and installers");
    const ScanItem& archive = c->groups[1].items.at(0);
    EXPECT_EQ(archive.path, home / "Developer/Build.xcarchive");
    EXPECT_EQ(archive.flags, ItemFlags{ItemFlags::strictIdentity | ItemFlags::package});
    SizeMeasurement m = DirectorySizer::measure(archive.path, true);
    // As with single files, the bytes shown are the measured honest size, while the logical size
    // is what has to reach the limit.
    EXPECT_EQ(archive.bytes, m.bytes);
    EXPECT_GE(m.logical, 2 * part);
    EXPECT_EQ(archive.subtitle, "~/Developer");
    EXPECT_EQ(c->groups[0].items.at(0).path, home / "Movies/Cut.fcpbundle");
    EXPECT_EQ(c->items().size(), 2u);
}

// The three "other" files are equal in size and given in the order two, one, three. That is
// neither the order they were made in nor the alphabetical one, so the result shows that ties keep
// the input order.
TEST_F(LargeStage, GroupsInKindOrderItemsLargestFirstAndStable) {
    FoundFile movieSmall = found("a.mov", large, large);
    FoundFile movieBig = found("b.mp4", 3 * large, 3 * large);
    FoundFile other1 = found("one.dat", 9 * large, 9 * large);
    FoundFile other2 = found("two.dat", 9 * large, 9 * large);
    FoundFile other3 = found("three.dat", 9 * large, 9 * large);
    FoundFile song = found("s.flac", 5 * large, 5 * large);
    test::filledFile(home / "Keynote.key/data", large + 1);

    // A larger "other" file never moves its group before videos and audio.
    auto c = run({other2, movieSmall, other1, song, movieBig, other3}, {{home / "Keynote.key"}});
    ASSERT_TRUE(c);
    std::vector<std::string> groups;
    for (const ScanGroup& g : c->groups) groups.push_back(g.id);
    // Groups follow the fixed order of the kinds and not their sizes: audio with 500,000 bytes
    // stays behind videos with 400,000. Kinds without items get no group.
    EXPECT_EQ(groups, (std::vector<std::string>{"large.videos", "large.audio", "large.documents", "large.other"}));
    std::vector<std::string> videos, others;
    for (const ScanItem& i : c->groups[0].items) videos.push_back(lastPathComponent(i.path));
    for (const ScanItem& i : c->groups[3].items) others.push_back(lastPathComponent(i.path));
    EXPECT_EQ(videos, (std::vector<std::string>{"b.mp4", "a.mov"}));
    EXPECT_EQ(others, (std::vector<std::string>{"two.dat", "one.dat", "three.dat"}));
}

TEST_F(LargeStage, IgnoreRulesLeaveItemsOut) {
    FoundFile kept = found("Movies/kept.mov", 2 * large, 2 * large);
    FoundFile inIgnored = found("Movies/Raw/take1.mov", 4 * large, 4 * large);
    FoundFile exact = found("Movies/exact.mov", 3 * large, 3 * large);
    // A path rule covers the folder it names with everything below it, or a single file when it
    // names one.
    context.ignoreRules = {IgnoreRule{1, IgnoreRule::Kind::path, home / "Movies/Raw", "Raw", fixedNow},
                           IgnoreRule{2, IgnoreRule::Kind::path, exact.path, "exact", fixedNow}};
    auto c = run({kept, inIgnored, exact});
    ASSERT_TRUE(c);
    ASSERT_EQ(c->items().size(), 1u);
    EXPECT_EQ(c->items()[0].path, kept.path);
    // The ignored 400,000 and 300,000 bytes must not remain in the group's total.
    EXPECT_EQ(c->groups[0].bytes(), 2 * large);

    // A rule of the other kind names the start of the item ids instead of a path and takes out the
    // whole stage, which leaves no category.
    context.ignoreRules = {IgnoreRule{3, IgnoreRule::Kind::rule, "files.large", "all", fixedNow}};
    EXPECT_FALSE(run({kept, inIgnored, exact}));
}

// Here the records come from the walk instead of being written by hand, so the two stages have to
// agree on the meaning of the sizes.
TEST_F(LargeStage, WorksFromTheRealWalk) {
    // A sparse disk image holds few blocks of its own, so removing it frees little: the walk's
    // honest size says so and the reason names it.
    const std::string image = test::sizedFile(home / "VMs/linux.img", 8 * large);
    // Written out in full, so nearly all of its size is its own space and it keeps the usual
    // reason, unlike the sparse image.
    test::filledFile(home / "Music/mix.wav", 2 * large);
    Locations locations(home.path(), home / "system-root", 501);
    CancellationFlag cancel;
    HomeWalkResult walk = walkHome(locations, ProtectedPaths(locations), large, cancel, 2);
    auto c = run(walk.files, walk.packages);
    ASSERT_TRUE(c);
    const ScanItem* img = itemAt(c, image);
    ASSERT_TRUE(img);
    struct stat st;
    ASSERT_EQ(::lstat(image.c_str(), &st), 0);
    // The image has a logical size of 800,000 bytes and passes the limit with that, but the item
    // shows just the blocks it really holds.
    EXPECT_EQ(img->bytes, static_cast<std::int64_t>(st.st_blocks) * 512);
    EXPECT_EQ(img->reason, largeFiles::sharedSpaceReason(img->bytes));
    EXPECT_EQ(itemAt(c, home / "Music/mix.wav")->reason, largeFiles::ownFileReason);
}

}  // namespace
}  // namespace kiv
