/*
 * Runs the cloud engine on drives built in a temporary home and checks what it finds, measures,
 * lists, unsyncs and moves to the Trash. Fixture holds the fakes and builds engines wired to them,
 * so a test can change how eviction or the tool answers between calls. Most unsync and remove
 * tests first write files, then scan for items, then change the disk or the item before handing it
 * back. A cloud-only file is faked as a length without blocks plus a mark in the metadata source.
 * Tests that need an unreadable folder run themselves again in a new process as an ordinary user,
 * since root can read everything.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <sstream>

#include "CleanerCore/Bytes.h"
#include "CleanerCore/Cancelled.h"
#include "CleanerCore/History.h"
#include "CloudEngine/CloudEngine.h"
#include "FileSystemKit/DirectorySizer.h"
#include "PlatformKit/Descriptors.h"
#include "TestSupport/TestSupport.h"

using namespace kiv;
using kiv::test::TempDir;
using kiv::test::makeDirs;
using kiv::test::writeFile;

namespace {

// Local files are made in whole units of this size and holes are cut in the same unit, so the
// expected sizes below can be written as exact block counts.
constexpr std::int64_t KiB4 = 4096;

// A file whose blocks are really allocated: `blocks` of 4 KiB, its length the same.
void allocatedFile(const std::string& path, std::int64_t blocks) {
    // The parent folder is the text before the last slash, so the path must contain one: without
    // it, rfind gives npos and the file's own name would become a folder.
    makeDirs(path.substr(0, path.rfind('/')));
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    // A fatal assertion returns from this helper only. The calling test is marked as failed but
    // goes on.
    ASSERT_GE(fd, 0);
    // posix_fallocate returns the error number itself instead of setting errno, and it also
    // extends the file, so the length equals the allocated size.
    ASSERT_EQ(::posix_fallocate(fd, 0, blocks * KiB4), 0);
    ::close(fd);
}

// A file of full length and no blocks: what a cloud-only file looks like once the fake marks it.
void sparseFile(const std::string& path, std::int64_t length) {
    makeDirs(path.substr(0, path.rfind('/')));
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // Extending with ftruncate writes no data, so the length is reported in full while no blocks
    // are taken.
    ASSERT_EQ(::ftruncate(fd, length), 0);
    ::close(fd);
}

// The engine's callbacks capture this fixture by pointer, so it must outlive the engines it
// builds. The folder is declared first because home is built from it, and so it is also the last
// member destroyed. The fakes are shared pointers: the test changes or reads the same objects the
// engine uses.
struct Fixture {
    TempDir dir;
    std::string home = dir / "home";
    std::shared_ptr<platform::FakeFileMetadataSource> metadata = std::make_shared<platform::FakeFileMetadataSource>();
    std::shared_ptr<platform::FakeDisplayNames> names = std::make_shared<platform::FakeDisplayNames>();
    std::shared_ptr<OwnTrashMoves> moves = std::make_shared<OwnTrashMoves>();
    std::vector<std::vector<std::string>> toolCalls;
    // Both ways of dropping a copy refuse by default: evict throws and the tool exits with 1. A
    // test that wants success has to replace one of them.
    int toolStatus = 1;
    platform::Evict evict = [](const std::string&) { throw platform::EvictionError("The provider said no."); };
    // Counts the engine's waits instead of waiting, so tests of a slow provider finish at once and
    // can check how often it was measured.
    std::atomic<int> sleeps{0};

    Fixture() { makeDirs(home); }
    Locations locations() const { return Locations(home, dir / "root", ::getuid()); }
    // Each call builds a new engine, and what must last between calls lives in the fixture. The
    // callbacks read toolStatus and evict when they run, so a value changed after the engine was
    // built still takes effect.
    CloudEngine engine() {
        return CloudEngine(locations(), {home + "/Library/Application Support/Kiv Tidewell"}, moves, false,
                           [this](const std::string& tool, const std::vector<std::string>& args) {
                               // The tool's path is put in front of its arguments, so one list
                               // holds the whole command for comparison.
                               auto call = args;
                               call.insert(call.begin(), tool);
                               toolCalls.push_back(call);
                               return Shell::Output(toolStatus, "");
                           },
                           [this](const std::string& p) { evict(p); },
                           CloudEngine::Platform{metadata, names, [this](double) { ++sleeps; }, nullptr});
    }
    std::string box() const { return home + "/Library/CloudStorage/Box-Team"; }
    // The mark is what makes the file cloud-only, not the missing blocks: a sparse file without it
    // is listed as also on this Mac.
    void cloudOnly(const std::string& path, std::int64_t length) {
        sparseFile(path, length);
        metadata->setDataless(path, true);
    }
};

ScanContext contextFor(const Fixture& f, std::vector<IgnoreRule> ignore = {}) {
    ScanContext c{f.locations(), true, {}, std::move(ignore), {}};
    return c;
}

// Flattens a drive to name, account and service, with a dash for no account, so Box-Team reads as
// Box|Team|box and a failed comparison shows whole lists.
std::vector<std::string> names(const std::vector<CloudDrive>& drives) {
    std::vector<std::string> out;
    for (const auto& d : drives)
        out.push_back(d.name + "|" + d.account.value_or("-") + "|" + cloudservice::rawValue(d.service));
    return out;
}

// Sizes and blocks of every entry that is neither a folder nor a link, hidden names and the
// custom-icon file left out, each name counted.
std::pair<std::int64_t, std::int64_t> independentCount(const std::string& folder) {
    // Pruning a hidden folder also leaves out what is inside it, and mindepth keeps the starting
    // folder from being tested itself. %b counts blocks of 512 bytes, whatever the file system
    // uses. The shell strips only newlines from a command's output, so the carriage return in the
    // icon's name survives.
    auto out = test::shell("find " + test::quote(folder) +
                           " -mindepth 1 -name '.*' -prune -o ! -type d ! -type l ! -name \"$(printf 'Icon\\r')\" -printf '%s %b\\n'"
                           " | awk '{s += $1; b += $2 * 512} END {printf \"%d %d\", s, b}'");
    std::int64_t size = 0, blocks = 0;
    // With no files awk still prints two zeros. Output that cannot be read leaves both at their
    // starting zero.
    std::sscanf(out.out.c_str(), "%ld %ld", &size, &blocks);
    return {size, blocks};
}

}  // namespace

TEST(CloudDrives, FoundWhereTheProvidersKeepThem) {
    Fixture f;
    EXPECT_TRUE(f.engine().drives().empty());

    // The first dash splits the provider from the account, so GoogleDrive-Work-Team keeps
    // Work-Team whole. An empty side gives no account: -Box and Box- are both plain Box. Providers
    // are matched in any case, as onedrive-x shows, and an unknown one such as Acme becomes other.
    for (const char* n : {"Dropbox", "Box-Team", "OneDrive-Personal", "GoogleDrive-Work-Team", "Acme-Home", "onedrive-x",
                          "-Box", "Box-", "--", ".hidden"})
        makeDirs(f.home + "/Library/CloudStorage/" + n);
    writeFile(f.home + "/Library/CloudStorage/Plain-File");
    // The target is made on the next line, before the drives are read. The link then leads to a
    // real folder, so it is left out for being a link and not for being broken.
    ASSERT_EQ(::symlink((f.dir / "elsewhere").c_str(), (f.home + "/Library/CloudStorage/Linked-Drive").c_str()), 0);
    makeDirs(f.dir / "elsewhere");
    makeDirs(f.home + "/Dropbox");  // a CloudStorage Dropbox is there already
    makeDirs(f.home + "/Library/Mobile Documents");  // empty: no iCloud Drive

    // The order follows the folder names and not the shown names: -Box sorts before Acme-Home,
    // which is why a Box stands ahead of Acme. The plain file, the link and the hidden folder are
    // absent.
    EXPECT_EQ(names(f.engine().drives()),
              (std::vector<std::string>{"--|-|other", "Box|-|box", "Acme|Home|other", "Box|-|box", "Box|Team|box",
                                        "Dropbox|-|dropbox", "Google Drive|Work-Team|googleDrive",
                                        "OneDrive|Personal|oneDrive", "OneDrive|x|oneDrive"}));

    // An app's iCloud folder alone makes iCloud Drive, listed first; a home Dropbox without a
    // CloudStorage one comes last.
    test::shell("rm -rf " + test::quote(f.home + "/Library/CloudStorage"));
    makeDirs(f.home + "/Library/Mobile Documents/iCloud~com~acme~notes");
    auto drives = f.engine().drives();
    ASSERT_EQ(drives.size(), 2u);
    // The drive's path is Mobile Documents itself, so each app's folder becomes a first-level
    // folder in its usage tree.
    EXPECT_EQ(drives[0], (CloudDrive{CloudDrive::Service::iCloud, "iCloud Drive", std::nullopt, f.home + "/Library/Mobile Documents"}));
    EXPECT_EQ(drives[1], (CloudDrive{CloudDrive::Service::dropbox, "Dropbox", std::nullopt, f.home + "/Dropbox"}));

    // A Dropbox that is a link is no drive.
    test::shell("rm -rf " + test::quote(f.home + "/Dropbox"));
    ASSERT_EQ(::symlink((f.dir / "elsewhere").c_str(), (f.home + "/Dropbox").c_str()), 0);
    EXPECT_EQ(f.engine().drives().size(), 1u);

    for (auto raw : {"iCloud", "googleDrive", "oneDrive", "dropbox", "box", "other"})
        EXPECT_STREQ(cloudservice::rawValue(*cloudservice::fromRawValue(raw)), raw);
    // Stored service names are compared exactly, unlike the provider part of a folder name.
    EXPECT_FALSE(cloudservice::fromRawValue("Box"));
}

TEST(CloudUsage, TotalsAndTheTwoLevelTree) {
    Fixture f;
    std::string d = f.box();
    allocatedFile(d + "/a/one.bin", 3);
    // Adds a billion bytes to the cloud total and nothing to the local one. Lying three folders
    // deep, it also shows that files below the listed levels still count in the folders above
    // them.
    f.cloudOnly(d + "/a/b/c/deep.mov", 1000000000);
    writeFile(d + "/a/b/note.txt", "hello");
    writeFile(d + "/.hidden-file", std::string(5000, 'x'));
    writeFile(d + "/.hidden-folder/inside", std::string(5000, 'x'));
    writeFile(d + "/Icon\r", "icon");
    writeFile(d + "/empty-files/zero");
    makeDirs(d + "/empty-folder");
    ASSERT_EQ(::symlink("/etc/hostname", (d + "/a/link").c_str()), 0);
    // A package: one file with its whole measured size, cloud-only only when all of it is.
    allocatedFile(d + "/Library.PhotosLibrary/database/photos.db", 2);
    f.cloudOnly(d + "/Library.PhotosLibrary/originals/1.heic", 4000000);
    f.cloudOnly(d + "/Old.Pages/Index.zip", 7000);
    // 50 folders with cloud data: the 40 largest are listed.
    for (int i = 1; i <= 50; ++i) writeFile(d + "/many/f" + std::to_string(i) + "/x", std::string(i * 10, 'y'));

    auto usage = f.engine().usage(nullptr, CancellationFlag());
    ASSERT_EQ(usage.size(), 1u);
    const auto& u = usage[0];
    // The expected totals come from find and not from the engine, so a mistake in the walk cannot
    // hide in both numbers.
    auto [size, blocks] = independentCount(d);
    auto package = DirectorySizer::measure(d + "/Library.PhotosLibrary", true, nullptr, *f.metadata);
    auto pages = DirectorySizer::measure(d + "/Old.Pages", true, nullptr, *f.metadata);
    // find counts every file of a package; the walk counts the package once with its measure,
    // which is the same sum here (no hard links).
    EXPECT_EQ(u.cloudBytes, size);
    EXPECT_EQ(u.localBytes, blocks);  // the cloud-only files have no blocks
    // The first three are one.bin, deep.mov and note.txt. With the empty file, the 50 small ones
    // and the two packages that makes 56; hidden names, the icon and the link are left out.
    EXPECT_EQ(u.files, 3 + 1 /* zero */ + 50 + 2 /* packages */);
    EXPECT_EQ(u.cloudOnlyFiles, 2);  // deep.mov and Old.Pages; the photo library is partly local
    EXPECT_EQ(u.unlistedFolders, 0);
    EXPECT_EQ(package.logical, 2 * KiB4 + 4000000);
    // Each file in this package is cloud-only, which is what makes the package itself count as one
    // cloud-only file.
    EXPECT_EQ(pages.cloudOnlyFiles, pages.files);

    EXPECT_EQ(u.root.path, d);
    EXPECT_EQ(u.root.name, "Box");
    EXPECT_EQ(u.root.cloudBytes, u.cloudBytes);
    std::vector<std::string> top;
    for (const auto& c : u.root.children) top.push_back(c.name);
    // The larger folder comes first: a holds over a billion bytes, many only 10 × (1 + … + 50) =
    // 12,750. The packages are folders on disk but count as files, so they are not listed here.
    EXPECT_EQ(top, (std::vector<std::string>{"a", "many"}));  // empty folders are not listed
    const auto& a = u.root.children[0];
    ASSERT_EQ(a.children.size(), 1u);
    EXPECT_EQ(a.children[0].name, "b");
    EXPECT_TRUE(a.children[0].children.empty());  // the tree stops at two levels
    // The file in b/c counts for b along with the five bytes of the note.
    EXPECT_EQ(a.children[0].cloudBytes, 1000000000 + 5);
    const auto& many = u.root.children[1];
    ASSERT_EQ(many.children.size(), 40u);
    EXPECT_EQ(many.children.front().name, "f50");
    // Folder fN holds N × 10 bytes, so the 40 largest run from f50 down to f11. The cut affects
    // only the list: the file count below still includes f1 to f10.
    EXPECT_EQ(many.children.back().name, "f11");
    EXPECT_EQ(many.files, 50);
}

// The engine works on the shared pool, whose threads a forked child does not have: the part that
// needs an ordinary user runs in a fresh process of this program instead.
TEST(CloudUsage, ICloudFolderNamesAndUnlistableFolders) {
    const char* given = std::getenv("KIV_CLOUD_FIXTURE");
    // The variable is set only for the child, which has to return before the Fixture below: it
    // reads the parent's tree and must not build its own or start another child.
    if (given) {
        // The child: the fixture's parent made everything readable but one folder.
        std::string root = given;
        std::string home = root + "/home";
        auto names = std::make_shared<platform::FakeDisplayNames>();
        names->setName(home + "/Library/Mobile Documents/iCloud~com~acme~notes", "Acme Notes");
        CloudEngine engine(Locations(home, root + "/root", ::getuid()), {}, nullptr, false, Shell::system,
                           platform::evictUbiquitousItem, CloudEngine::Platform{nullptr, names, nullptr, nullptr});
        auto usage = engine.usage(nullptr, CancellationFlag());
        // iCloud Drive is listed before Dropbox, so index 0 is iCloud and index 1 the drive with
        // the locked folder.
        ASSERT_EQ(usage.size(), 2u);
        std::vector<std::string> top;
        for (const auto& c : usage[0].root.children) top.push_back(c.name);
        // Sorted by size: the two notes make 8 bytes, the document 3. The app's folder takes its
        // name from the fake, and the CloudDocs folder is shown as iCloud Drive.
        EXPECT_EQ(top, (std::vector<std::string>{"Acme Notes", "iCloud Drive"}));
        EXPECT_EQ(usage[0].root.children.at(0).children.at(0).name, "Documents");
        // A folder that cannot be read is counted apart and the walk goes on. The totals then
        // cover ok.txt alone, one file of two bytes, and the locked folder is not listed because
        // no size is known for it.
        EXPECT_EQ(usage[1].unlistedFolders, 1);
        EXPECT_EQ(usage[1].files, 1);
        EXPECT_EQ(usage[1].cloudBytes, 2);
        EXPECT_TRUE(usage[1].root.children.empty());
        return;
    }
    Fixture f;
    std::string m = f.home + "/Library/Mobile Documents";
    writeFile(m + "/com~apple~CloudDocs/Doc.txt", "doc");
    writeFile(m + "/iCloud~com~acme~notes/Documents/n.txt", "note");
    writeFile(m + "/iCloud~com~acme~notes/Documents/sub/n.txt", "note");
    writeFile(f.home + "/Dropbox/ok.txt", "ok");
    writeFile(f.home + "/Dropbox/locked/secret.txt", "secret");
    // The order matters: opening the tree for everyone after locking the folder would make it
    // readable again. The capital X adds the search right to folders without making plain files
    // executable.
    ASSERT_EQ(test::shell("chmod -R a+rX " + test::quote(f.dir.path()) + " && chmod 0 " +
                          test::quote(f.home + "/Dropbox/locked")).status, 0);
    // The proc path names the binary this process is running, which stays valid because the parent
    // waits for the shell. The filter limits the child to this test. Changing the user like this
    // needs root.
    auto run = test::shell("KIV_CLOUD_FIXTURE=" + test::quote(f.dir.path()) +
                           " setpriv --reuid=65534 --regid=65534 --clear-groups /proc/" + std::to_string(::getpid()) +
                           "/exe --gtest_filter=CloudUsage.ICloudFolderNamesAndUnlistableFolders 2>&1");
    EXPECT_EQ(run.status, 0) << run.out;
}

// A Dropbox folder nested 20,000 deep, one file at each level, measured with the descriptors a
// Mac app has by default: the walk neither runs out of stack nor leaves deep files out.
TEST(CloudUsage, ATreeDeeperThanTheDescriptorLimitCountsEveryFile) {
    Fixture f;
    constexpr int depth = 20000;
    makeDirs(f.home + "/Dropbox");
    {
        // The tree is built relative to an open folder, because a path 20,000 levels deep is about
        // 40,000 characters long and Linux refuses paths over 4096.
        platform::UniqueFD folder(::open((f.home + "/Dropbox").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(folder.valid());
        for (int level = 0; level < depth; ++level) {
            platform::UniqueFD file(::openat(folder.get(), "f", O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
            ASSERT_TRUE(file.valid());
            ASSERT_EQ(::write(file.get(), "x", 1), 1);
            // The last level gets its file but no folder, so there are 20,000 files and 19,999
            // folders below the drive.
            if (level + 1 == depth) break;
            ASSERT_EQ(::mkdirat(folder.get(), "d", 0755), 0);
            // The argument is evaluated first, so the child is opened through the old descriptor
            // before reset closes it. No more than a few descriptors are open at any time.
            folder.reset(::openat(folder.get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            ASSERT_TRUE(folder.valid());
        }
    }
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    rlimit small = limit;
    // Only the soft limit is lowered. The hard one stays, so the old value can be put back without
    // special rights.
    small.rlim_cur = 256;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &small), 0);
    // No assertion stands between lowering the limit and restoring it: an early return here would
    // leave the low limit in place for the tests that follow.
    const auto usage = f.engine().usage(nullptr, CancellationFlag());
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);

    ASSERT_EQ(usage.size(), 1u);
    EXPECT_EQ(usage[0].files, depth);
    EXPECT_EQ(usage[0].cloudBytes, depth);
    EXPECT_EQ(usage[0].unlistedFolders, 0);
    EXPECT_EQ(usage[0].root.files, depth);
    ASSERT_EQ(usage[0].root.children.size(), 1u);
    const CloudFolder& first = usage[0].root.children[0];
    EXPECT_EQ(first.path, f.home + "/Dropbox/d");
    // The drive's own file lies above this folder, so one fewer is counted here, 19,999, and
    // 19,998 one level down.
    EXPECT_EQ(first.cloudBytes, depth - 1);
    ASSERT_EQ(first.children.size(), 1u);
    EXPECT_EQ(first.children[0].files, depth - 2);
    EXPECT_TRUE(first.children[0].children.empty());
}

TEST(CloudUsage, AStopLeavesTheRemainingDrivesEmpty) {
    Fixture f;
    writeFile(f.home + "/Library/CloudStorage/Box-A/x", "12345");
    writeFile(f.home + "/Library/CloudStorage/Box-B/x", "12345");
    writeFile(f.home + "/Dropbox/x", "12345");
    CancellationFlag cancel;
    std::vector<std::string> phases;
    auto usage = f.engine().usage(
        [&](const ScanProgress& p) {
            phases.push_back(p.phase);
            // The second report comes as the second Box is about to be measured, so the flag is up
            // before its walk starts.
            if (phases.size() == 2) cancel.cancel();
        },
        cancel);
    // Progress is reported for each drive even after the stop, and by name alone, so the two Box
    // accounts read the same.
    EXPECT_EQ(phases, (std::vector<std::string>{"Measuring Box", "Measuring Box", "Measuring Dropbox"}));
    ASSERT_EQ(usage.size(), 3u);
    EXPECT_EQ(usage[0].cloudBytes, 5);
    // A stop gives no error here: the drive measured before it keeps its 5 bytes, and the later
    // ones stay in the list with their paths and zero totals.
    EXPECT_EQ(usage[1].cloudBytes, 0);
    EXPECT_EQ(usage[2].files, 0);
    EXPECT_EQ(usage[2].root.path, f.home + "/Dropbox");
}

TEST(CloudScan, BoundariesOfBothKinds) {
    Fixture f;
    std::string d = f.box();
    // This file and the next differ by one block and only the larger is listed as a downloaded
    // copy, so the limit lies between their sizes.
    allocatedFile(d + "/below.bin", 4882);  // 19,996,672 bytes here
    allocatedFile(d + "/x/y/at.bin", 4883);     // 20,000,768 bytes here
    // Fails both lists: it takes no blocks here, so there is no copy to drop, and its length is
    // one byte short of the large file below that is listed.
    sparseFile(d + "/sparse-below.bin", 99999999);
    f.cloudOnly(d + "/a/cloud.mov", 150000000);
    // Exactly 100,000,000 bytes is listed, so the limit for large files includes its own value.
    sparseFile(d + "/a/b/large.iso", 100000000);
    writeFile(d + "/.hidden/skip.bin");

    auto synced = f.engine().scan(CloudEngine::Kind::synced, contextFor(f), nullptr, CancellationFlag());
    ASSERT_EQ(synced.categories.size(), 1u);
    const auto& category = synced.categories[0];
    EXPECT_EQ(category.id, "cloud.synced");
    EXPECT_EQ(category.title, "Downloaded copies");
    EXPECT_EQ(category.symbol, "arrow.down.circle");
    ASSERT_EQ(category.groups.size(), 1u);
    EXPECT_EQ(category.groups[0].id, "cloud." + d);
    EXPECT_EQ(category.groups[0].title, "Box");
    EXPECT_EQ(category.groups[0].subtitle, "Team");
    ASSERT_EQ(category.groups[0].items.size(), 1u);
    const auto& item = category.groups[0].items[0];
    EXPECT_EQ(item.id, "cloud.synced|" + d + "/x/y/at.bin");
    EXPECT_EQ(item.title, "at.bin");
    // The location is the drive followed by the folders, without the file's name.
    EXPECT_EQ(item.subtitle, "Box \u203A x \u203A y");
    EXPECT_EQ(item.bytes, 4883 * KiB4);
    EXPECT_EQ(item.safety, SafetyLevel::review);
    EXPECT_EQ(item.method, RemovalMethod::delete_);
    // The anchor is the drive's folder. Unsyncing and removing refuse an item whose anchor is no
    // longer a drive.
    EXPECT_EQ(item.anchor, d);
    EXPECT_EQ(item.reason, "Unsyncing frees " + Bytes::string(4883 * KiB4) + " here. The file stays in Box.");
    ASSERT_TRUE(item.identity);
    // Device and inode are copied from the item itself, so this checks only that the third part is
    // empty. That the inode matters is shown by the replaced file in the unsync test.
    EXPECT_EQ(item.identity, (FileIdentity{item.identity->device, item.identity->inode, std::nullopt}));
    // Nothing is ticked in advance: the user has to choose each copy.
    EXPECT_TRUE(synced.defaultSelection().empty());

    auto large = f.engine().scan(CloudEngine::Kind::large, contextFor(f), nullptr, CancellationFlag());
    ASSERT_EQ(large.categories.size(), 1u);
    EXPECT_EQ(large.categories[0].title, "Large files in the cloud");
    auto items = large.categories[0].groups.at(0).items;
    // Largest first, by length and not by space used here, so a cloud-only file of 150,000,000
    // bytes leads.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].path, d + "/a/cloud.mov");
    EXPECT_EQ(items[0].subtitle, "Box \u203A a \u00B7 Only in the cloud.");
    EXPECT_EQ(items[0].flags.rawValue, ItemFlags::cloudOnly);
    EXPECT_EQ(items[0].bytes, 150000000);
    EXPECT_EQ(items[0].method, RemovalMethod::trash);
    EXPECT_EQ(items[0].reason, "Moving it to the Trash deletes it from Box too.");
    EXPECT_EQ(items[1].subtitle, "Box \u203A a \u203A b \u00B7 Also on this Mac.");

    // Ignore rules, by path and by rule: a drive whose items all go gives no category.
    auto ignored = f.engine().scan(CloudEngine::Kind::synced,
                                   contextFor(f, {IgnoreRule{std::nullopt, IgnoreRule::Kind::path, d + "/x", "x", now()}}),
                                   nullptr, CancellationFlag());
    // The rule names the folder x and still covers at.bin two levels down. That was the only item,
    // so the group and the category go with it.
    EXPECT_TRUE(ignored.categories.empty());
    ignored = f.engine().scan(CloudEngine::Kind::large,
                              contextFor(f, {IgnoreRule{std::nullopt, IgnoreRule::Kind::rule, "cloud.large", "all", now()}}),
                              nullptr, CancellationFlag());
    EXPECT_TRUE(ignored.categories.empty());
}

TEST(CloudScan, KeepsTheFiveHundredLargestAndStopsWhenAsked) {
    Fixture f;
    std::string d = f.home + "/Dropbox";
    // Sizes run from 100,000,000 to 100,000,599. The 500 largest therefore end at 100,000,100, and
    // the hundred smallest are dropped.
    for (int i = 0; i < 600; ++i) sparseFile(d + "/big/" + std::to_string(i), 100000000 + i);
    std::vector<ScanProgress> progress;
    auto result = f.engine().scan(CloudEngine::Kind::large, contextFor(f),
                                  [&](const ScanProgress& p) { progress.push_back(p); }, CancellationFlag());
    auto items = result.categories.at(0).groups.at(0).items;
    ASSERT_EQ(items.size(), 500u);
    EXPECT_EQ(items.front().bytes, 100000599);
    EXPECT_EQ(items.back().bytes, 100000100);
    EXPECT_EQ(items.front().subtitle, "Dropbox \u203A big \u00B7 Also on this Mac.");
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0], (ScanProgress{"Looking through Dropbox", std::nullopt, 0.0, 0, 0}));

    // A flag raised during the last drive still makes the scan throw.
    CancellationFlag cancel;
    // Unlike usage, which returns what it has so far, a stopped scan gives no partial result.
    EXPECT_THROW(f.engine().scan(CloudEngine::Kind::large, contextFor(f), [&](const ScanProgress&) { cancel.cancel(); }, cancel),
                 Cancelled);

    // No drive: no category and no progress.
    Fixture none;
    progress.clear();
    auto empty = none.engine().scan(CloudEngine::Kind::synced, contextFor(none),
                                    [&](const ScanProgress& p) { progress.push_back(p); }, CancellationFlag());
    EXPECT_TRUE(empty.categories.empty());
    EXPECT_TRUE(progress.empty());
    // A file directly in the drive has no folders to name, so only the drive is shown.
    EXPECT_EQ(CloudEngine::locationText({CloudDrive::Service::box, "Box", "Team", "/d"}, "/d/file"), "Box");
}

namespace {

// Scans again on each call, so the item carries the identity the file has now. When nothing
// matches, the failure is recorded and an empty item returned, since a fatal assertion cannot be
// used in a function that returns a value.
ScanItem syncedItem(Fixture& f, const std::string& path) {
    auto result = f.engine().scan(CloudEngine::Kind::synced, contextFor(f), nullptr, CancellationFlag());
    for (const auto& item : result.items())
        if (item.path == path) return item;
    ADD_FAILURE() << "no item for " << path;
    return {};
}

// An eviction that drops `fraction` of the file's blocks for real, as a provider would.
platform::Evict punching(double fraction) {
    // The fraction is captured by value because the returned function outlives this call.
    return [fraction](const std::string& path) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) throw platform::EvictionError("gone");
        struct stat st;
        ::fstat(fd, &st);
        // Rounded down to whole blocks, because punching part of a block only zeroes it and frees
        // nothing. Half of 6000 blocks is 12,288,000 bytes, exactly 3000 blocks.
        off_t length = static_cast<off_t>(static_cast<double>(st.st_size) * fraction) / KiB4 * KiB4;
        // Keeping the size is required when punching, and it leaves the file looking complete
        // while its blocks go. A length of zero would be an error, hence the test.
        if (length > 0) ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, length);
        ::close(fd);
    };
}

}  // namespace

TEST(CloudUnsync, DropsTheLocalCopyAndWatchesItGo) {
    Fixture f;
    std::string file = f.box() + "/film.mov";
    allocatedFile(file, 6000);
    auto item = syncedItem(f, file);

    f.evict = punching(1.0);
    std::vector<ScanProgress> progress;
    auto report = f.engine().unsync({item}, [&](const ScanProgress& p) { progress.push_back(p); }, CancellationFlag());
    ASSERT_EQ(report.results.size(), 1u);
    // The freed amount is the space the copy took here, 6000 blocks of 4096 bytes.
    EXPECT_EQ(report.results[0].outcome, ItemOutcome::removed(6000 * KiB4));
    EXPECT_EQ(progress.at(0), (ScanProgress{"Unsyncing", "film.mov", 0.0, 0, 0}));
    // The tool is only a second try after a refused eviction. The first measurement already finds
    // the blocks gone, so there is no wait either.
    EXPECT_TRUE(f.toolCalls.empty());
    EXPECT_EQ(f.sleeps, 0);

    // Done once, the copy is already gone.
    report = f.engine().unsync({item}, nullptr, CancellationFlag());
    // The file is still there with its full length but holds no blocks, so this is a skip and not
    // a failure.
    EXPECT_EQ(report.results[0].outcome, ItemOutcome::skipped("It is already only in the cloud."));

    // A provider that drops part of the copy: removed with what really went.
    allocatedFile(file, 6000);
    item = syncedItem(f, file);
    f.evict = punching(0.5);
    report = f.engine().unsync({item}, nullptr, CancellationFlag());
    EXPECT_EQ(report.results[0].outcome, ItemOutcome::removed(3000 * KiB4));
}

TEST(CloudUnsync, RefusalsAndProvidersThatKeepTheCopy) {
    Fixture f;
    std::string file = f.box() + "/film.mov";
    allocatedFile(file, 6000);
    auto item = syncedItem(f, file);

    // The file manager refuses and so does the tool: the error's text is shown.
    auto report = f.engine().unsync({item}, nullptr, CancellationFlag());
    EXPECT_EQ(report.results[0].outcome,
              ItemOutcome::failed("The cloud app kept the copy: The provider said no. Make sure the file is uploaded and "
                                  "the app is running."));
    // The tool was called once, after the eviction had thrown, with the file's path as its last
    // argument.
    EXPECT_EQ(f.toolCalls, (std::vector<std::vector<std::string>>{{"/usr/bin/fileproviderctl", "evict", file}}));

    // The tool accepts but nothing drops: fifteen measurements, then the copy is said to be kept.
    f.toolStatus = 0;
    report = f.engine().unsync({item}, nullptr, CancellationFlag());
    EXPECT_EQ(report.results[0].outcome,
              ItemOutcome::failed("The cloud app kept the copy here. Make sure the file is uploaded and the app is running."));
    // The first attempt never got as far as waiting, since both ways refused, so all fifteen waits
    // belong to this one.
    EXPECT_EQ(f.sleeps, 15);

    // This system's own eviction always refuses, with a sentence.
    try {
        platform::evictUbiquitousItem(file);
        ADD_FAILURE() << "evicted";
    } catch (const platform::EvictionError& e) {
        EXPECT_FALSE(std::string(e.what()).empty());
    }

    struct Case {
        const char* what;
        ScanItem item;
        const char* text;
    };
    // Each case copies the good item and changes one thing, so only that change can explain the
    // refusal.
    ScanItem large = item;
    large.ruleID = "cloud.large";
    ScanItem outside = item;
    outside.path = f.box();
    ScanItem otherDrive = item;
    otherDrive.anchor = f.home + "/Library/CloudStorage/Gone-Drive";
    ScanItem changed = item;
    // A different inode at the same path stands for a file replaced since the scan.
    changed.identity->inode += 1;
    ScanItem gone = item;
    gone.path = f.box() + "/gone.mov";
    Case cases[] = {
        {"an item of the other list", large, "Not a file in a cloud drive."},
        {"the drive itself", outside, "Not a file in a cloud drive."},
        {"a drive no longer there", otherDrive, "Not a file in a cloud drive."},
        {"a file replaced since", changed, "It changed since the scan."},
        {"a file deleted since", gone, "It is no longer there."},
    };
    for (const auto& c : cases) {
        // At this point eviction still throws and the tool accepts without effect, so an item let
        // through would end as failed. A skip shows that it was refused before either was tried.
        auto r = f.engine().unsync({c.item}, nullptr, CancellationFlag());
        EXPECT_EQ(r.results.at(0).outcome, ItemOutcome::skipped(c.text)) << c.what;
    }

    // A flag raised between two items stops at once.
    CancellationFlag cancel;
    allocatedFile(file, 6000);
    item = syncedItem(f, file);
    // The flag goes up in the middle of the first eviction. That item is still finished and
    // reported; the flag is looked at before the next one.
    f.evict = [&](const std::string& p) {
        cancel.cancel();
        punching(1.0)(p);
    };
    // The same item is passed twice: had the second been tried, it would have left a result of its
    // own, so a single result shows the stop.
    report = f.engine().unsync({item, item}, nullptr, cancel);
    EXPECT_TRUE(report.cancelled);
    ASSERT_EQ(report.results.size(), 1u);
    EXPECT_TRUE(report.results[0].outcome.isRemoved());
}

TEST(CloudRemove, ThroughTheEnginesOwnGate) {
    Fixture f;
    std::string file = f.box() + "/a/huge.iso";
    sparseFile(file, 200000000);
    auto engine = f.engine();
    auto result = engine.scan(CloudEngine::Kind::large, contextFor(f), nullptr, CancellationFlag());
    auto item = result.items().at(0);

    std::vector<ScanProgress> progress;
    auto report = engine.remove({item}, [&](const ScanProgress& p) { progress.push_back(p); }, CancellationFlag());
    ASSERT_EQ(report.results.size(), 1u);
    EXPECT_TRUE(report.results[0].outcome.isRemoved()) << report.results[0].outcome.text();
    EXPECT_FALSE(test::exists(file));
    EXPECT_TRUE(test::exists(f.home + "/.Trash/huge.iso"));
    // The move is recorded under the file's name in the object shared with the fixture.
    EXPECT_TRUE(f.moves->contains("huge.iso", now()));
    EXPECT_EQ(progress.at(0).phase, "Moving to the Trash");

    // A folder on the path swapped for a link since the scan; a protected folder; an item of the
    // other list; a drive that is gone.
    sparseFile(f.dir / "outside/huge.iso", 200000000);
    sparseFile(file, 200000000);
    // The first file is in the Trash by now, so the new one has to be scanned for an item with its
    // own identity.
    item = engine.scan(CloudEngine::Kind::large, contextFor(f), nullptr, CancellationFlag()).items().at(0);
    test::shell("rm -rf " + test::quote(f.box() + "/a"));
    // The linked folder holds a file of the same name and length, so following the link would find
    // something to remove. The check below shows that it stays.
    ASSERT_EQ(::symlink((f.dir / "outside").c_str(), (f.box() + "/a").c_str()), 0);
    report = engine.remove({item}, nullptr, CancellationFlag());
    EXPECT_TRUE(report.results[0].outcome.isSkipped());
    EXPECT_EQ(report.results[0].outcome.reason(), "A folder on its path changed into a link since the scan.");
    EXPECT_TRUE(test::exists(f.dir / "outside/huge.iso"));

    ScanItem own = item;
    // The anchor is a real drive but the path lies outside it, so the item passes the drive test
    // and is stopped by the gate.
    own.path = f.home + "/Library/Application Support/Kiv Tidewell/cache.bin";
    own.anchor = f.box();
    ScanItem synced = item;
    synced.ruleID = "cloud.synced";
    ScanItem gone = item;
    gone.anchor = f.home + "/Library/CloudStorage/Gone-Drive";
    // Results come back in the order the items were given, and one refusal does not stop the
    // others.
    report = engine.remove({own, synced, gone}, nullptr, CancellationFlag());
    EXPECT_EQ(report.results[0].outcome.reason(), "It is outside the folder this check may clean.");
    EXPECT_EQ(report.results[1].outcome, ItemOutcome::skipped("Not a file in a cloud drive."));
    EXPECT_EQ(report.results[2].outcome, ItemOutcome::skipped("Not a file in a cloud drive."));
}

namespace {

// Usage of every drive under `home`, walked with `threads` (1: one folder after another).
std::vector<CloudUsage> usageWith(const std::string& home, int threads,
                                  const std::shared_ptr<platform::FakeFileMetadataSource>& metadata,
                                  const std::shared_ptr<platform::FakeDisplayNames>& names) {
    // A new engine for each call, so no walk can lean on what an earlier one found.
    CloudEngine engine(Locations(home, home + "/../root", ::getuid()), {}, std::make_shared<OwnTrashMoves>(), true,
                       Shell::system, platform::evictUbiquitousItem,
                       CloudEngine::Platform{metadata, names, [](double) {}, nullptr, threads});
    return engine.usage(nullptr, CancellationFlag());
}

}  // namespace

// Shared among threads, the usage walk gives what the one-folder-at-a-time walk gives: totals,
// the two-level tree with its order and cut, names, cloud-only files, packages, hard links, links,
// hidden names and an unreadable folder, and again after the drives changed. As root the
// comparisons run again as an ordinary user, for whom the locked folder is locked.
TEST(CloudUsage, SharedAmongThreadsGivesWhatOneFolderAtATimeGives) {
    const char* given = std::getenv("KIV_CLOUD_SHARED_FIXTURE");
    // Only the parent makes the folder. The child works in the given one and must not delete it
    // when it ends.
    std::optional<TempDir> made;
    if (!given) made.emplace();
    const std::string root = given ? given : made->path();
    const std::string home = root + "/home", mobile = home + "/Library/Mobile Documents";
    auto compare = [&] {
        // The marks live in memory, so a child process starts with none. They are read back from a
        // list on disk, one path to a line.
        auto metadata = std::make_shared<platform::FakeFileMetadataSource>();
        std::istringstream cloudOnly(test::readFile(root + "/cloud-only"));
        for (std::string path; std::getline(cloudOnly, path);) metadata->setDataless(path, true);
        auto names = std::make_shared<platform::FakeDisplayNames>();
        names->setName(mobile + "/iCloud~com~acme~notes", "Acme Notes");
        const auto plain = usageWith(home, 1, metadata, names);
        // These checks keep the comparison from passing on empty results, and the 40 children show
        // that the cut was really made.
        ASSERT_EQ(plain.size(), 2u);
        EXPECT_GT(plain[1].files, 300);
        EXPECT_EQ(plain[1].root.children.size(), 40u);
        // Whole results are compared, including the order of folders, so a walk that adds up
        // correctly but lists its folders as threads finish would fail.
        for (int threads : {0, 3, 16}) EXPECT_TRUE(usageWith(home, threads, metadata, names) == plain) << threads;
    };
    if (given) return compare();
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        // Root can read a folder without any rights, so for root the comparison runs in the child
        // alone.
        if (::geteuid() != 0) return compare();
        // Run before each comparison, because files added since the last one need opening too. The
        // locked folder is closed last, or the first command would undo it.
        ASSERT_EQ(test::shell("chmod -R a+rX " + test::quote(root) + " && chmod 0 " +
                              test::quote(home + "/Dropbox/d3/locked"))
                      .status,
                  0);
        test::rerunCurrentTestAsNobody("KIV_CLOUD_SHARED_FIXTURE", root);
    };
    std::string cloudOnly;
    auto remote = [&](const std::string& path, std::int64_t length) {
        sparseFile(path, length);
        cloudOnly += path + "\n";
        // The whole list is written again for each file, so it is complete whenever a check
        // starts.
        writeFile(root + "/cloud-only", cloudOnly);
    };
    writeFile(mobile + "/com~apple~CloudDocs/Doc.txt", "doc");
    writeFile(mobile + "/iCloud~com~acme~notes/Documents/n.txt", "note");
    const std::string d = home + "/Dropbox";
    // 45 folders are more than the 40 a level lists, so the cut is part of what is compared.
    for (int i = 0; i < 45; ++i) {
        const std::string top = d + "/d" + std::to_string(i);
        for (int j = 0; j < 4; ++j) {
            // Numbers 0 and 3 both land in s0, which gets two files of each kind while s1 and s2
            // get one.
            const std::string sub = top + "/s" + std::to_string(j % 3);
            allocatedFile(sub + "/deeper/f" + std::to_string(j), 1 + (i * 7 + j) % 5);
            // Lengths repeat every four folders and block counts every five, so d6 and d26 come
            // out equal in size. The order of equal folders therefore has to match too.
            writeFile(sub + "/t" + std::to_string(j), std::string(static_cast<std::size_t>((i % 4) * 100), 'x'));
        }
        if (i % 5 == 0) remote(top + "/s1/movie" + std::to_string(i) + ".mov", 30'000'000 + i);
    }
    writeFile(d + "/d3/locked/secret", std::string(9000, 's'));
    allocatedFile(d + "/d1/Album.photoslibrary/db", 3);
    remote(d + "/d1/Album.photoslibrary/originals/1.heic", 5'000'000);
    remote(d + "/d2/Old.pages/Index.zip", 7000);
    ASSERT_EQ(::link((d + "/d4/s0/t0").c_str(), (d + "/d5/s2/again").c_str()), 0);
    // Following this link would count d6 twice.
    ASSERT_EQ(::symlink((d + "/d6").c_str(), (d + "/d7/to-d6").c_str()), 0);
    ASSERT_EQ(::symlink("/etc/hostname", (d + "/d8/to-file").c_str()), 0);
    writeFile(d + "/d9/.hidden", std::string(5000, 'h'));
    writeFile(d + "/d9/Icon\r", "icon");
    makeDirs(d + "/empty");
    check("first walk");

    ASSERT_EQ(test::shell("rm -rf " + test::quote(d + "/d10") + " " + test::quote(d + "/d11/s0")).status, 0);
    allocatedFile(d + "/d12/s2/grown", 40);
    // Made through remote so that the list on disk names it too; otherwise the child would take it
    // for a local file.
    remote(d + "/d13/new.mov", 25'000'000);
    // 44 divides by 4, so this file was empty before and now holds nine bytes.
    writeFile(d + "/d44/s0/t0", "rewritten");
    check("after the drive changed");
}
