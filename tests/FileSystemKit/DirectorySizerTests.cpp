#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <sstream>

#include "ChildProcess.h"
#include "FileSystemKit/DirectorySizer.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

std::string text(const SizeMeasurement& m) {
    std::ostringstream o;
    o << m.bytes << ' ' << m.allocated << ' ' << m.logical << ' ' << m.files << ' ' << m.folders << ' '
      << m.newestModification << ' ' << m.cloudOnlyFiles << ' ' << m.unreadableFolders;
    return o.str();
}

std::int64_t mtimeOf(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mtim.tv_sec : -1;
}

void setMtime(const std::string& path, std::int64_t seconds) {
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

void writeSparse(const std::string& path, off_t length) {
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "end", 3, length - 3), 3);
    ::close(fd);
}

// What find says, counted on its own: allocated and logical bytes and entries of every non-folder,
// each inode once, and the folders, without leaving the file system.
SizeMeasurement independentCount(const std::string& root, const std::string& runAs = "") {
    auto files = test::shell(runAs + "find " + test::quote(root) + " -xdev ! -type d -printf '%i %b %s\\n' 2>/dev/null");
    auto folders = test::shell(runAs + "find " + test::quote(root) + " -xdev -type d -readable -executable 2>/dev/null | wc -l");
    SizeMeasurement m;
    std::set<unsigned long long> seen;
    std::istringstream in(files.out);
    unsigned long long inode;
    long long blocks, size;
    while (in >> inode >> blocks >> size) {
        if (!seen.insert(inode).second) continue;
        ++m.files;
        m.allocated += blocks * 512;
        m.logical += size;
    }
    m.bytes = m.allocated;
    m.folders = std::stoll(folders.out);
    return m;
}

// A tree with hard links across folders, a sparse file, a link to a big folder, an empty folder
// and a deeper branch.
void buildTree(const test::TempDir& dir) {
    test::writeFile(dir / "a/one.txt", std::string(5000, '1'));
    test::writeFile(dir / "a/b/c/deep.bin", std::string(70000, 'd'));
    ASSERT_EQ(::link((dir / "a/one.txt").c_str(), (dir / "a/b/hard1").c_str()), 0);
    ASSERT_EQ(::link((dir / "a/one.txt").c_str(), (dir / "hard2").c_str()), 0);
    writeSparse(dir / "sparse.img", 64 << 20);
    test::makeDirs(dir / "empty");
    test::makeDirs(dir / "big");
    test::writeFile(dir / "big/payload", std::string(300000, 'p'));
    ASSERT_EQ(::symlink((dir / "big").c_str(), (dir / "a/to-big").c_str()), 0);
}

TEST(DirectorySizer, AgreesWithAnIndependentCount) {
    test::TempDir dir;
    buildTree(dir);
    SizeMeasurement m = DirectorySizer::measure(dir.path(), false);
    SizeMeasurement expected = independentCount(dir.path());
    EXPECT_EQ(m.bytes, expected.bytes);
    EXPECT_EQ(m.allocated, expected.allocated);
    EXPECT_EQ(m.logical, expected.logical);
    EXPECT_EQ(m.files, expected.files);
    EXPECT_EQ(m.files, 5);  // one.txt (with its two other names), deep.bin, sparse, payload, link
    EXPECT_EQ(m.folders, expected.folders);
    EXPECT_EQ(m.unreadableFolders, 0);
    EXPECT_LT(m.allocated, 1 << 20);  // the sparse file counts by its blocks
    EXPECT_GT(m.logical, 64 << 20);
    EXPECT_EQ(DirectorySizer::measure(dir.path(), true), m);  // no clone-private sizes here
}

TEST(DirectorySizer, DeepAndWideTreesAreCountedWhole) {
    test::TempDir dir;
    // Deeper than the folders kept open at once, with side branches on the way down.
    std::string path = dir.path();
    for (int depth = 0; depth < 160; ++depth) {
        path += "/d";
        if (depth % 7 == 0) test::writeFile(path + "/side" + std::to_string(depth) + "/f", std::string(depth + 1, 'x'));
        test::writeFile(path + "/file", "x");
    }
    for (int i = 0; i < 300; ++i) test::makeDirs(dir / ("wide/" + std::to_string(i)));
    // Descriptors of this process that still point into the tree; anything else the process
    // opens meanwhile (a log socket, a pipe) is not the sizer's.
    auto openInTree = [&dir] {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            auto target = std::filesystem::read_symlink(e.path(), ec).string();
            if (!ec && target.starts_with(dir.path())) ++n;
        }
        return n;
    };
    EXPECT_EQ(openInTree(), 0);
    SizeMeasurement m = DirectorySizer::measure(dir.path(), false);
    EXPECT_EQ(openInTree(), 0);
    SizeMeasurement expected = independentCount(dir.path());
    EXPECT_EQ(m.files, expected.files);
    EXPECT_EQ(m.logical, expected.logical);
    EXPECT_EQ(m.bytes, expected.bytes);
    EXPECT_EQ(m.folders, expected.folders);
    EXPECT_EQ(m.unreadableFolders, 0);

    // Relative to descriptors all the way down, past the bound of folders kept open by path.
    int top = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(top, 0);
    EXPECT_EQ(DirectorySizer::measureAt(top, "d", false), DirectorySizer::measure(dir / "d", false));
    ::close(top);
    EXPECT_EQ(openInTree(), 0);
}

TEST(DirectorySizer, TheDescriptorRelativeEntryMeasuresWhatWasOpenedNotWhatThePathNamesNow) {
    test::TempDir dir;
    test::writeFile(dir / "held/item/small", std::string(3000, 's'));
    test::writeFile(dir / "elsewhere/item/large", std::string(400000, 'l'));
    test::writeFile(dir / "held/file", std::string(5000, 'f'));
    int held = ::open((dir / "held").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const SizeMeasurement item = DirectorySizer::measure(dir / "held/item", false);
    const SizeMeasurement file = DirectorySizer::measure(dir / "held/file", false);
    // The folder on the way is swapped for a link to another tree.
    ASSERT_EQ(::rename((dir / "held").c_str(), (dir / "moved").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (dir / "held").c_str()), 0);
    EXPECT_NE(DirectorySizer::measure(dir / "held/item", false), item);
    EXPECT_EQ(DirectorySizer::measureAt(held, "item", false), item);
    EXPECT_EQ(DirectorySizer::measureAt(held, "file", false), file);
    EXPECT_EQ(DirectorySizer::measureAt(held, "missing", false), SizeMeasurement{});
    EXPECT_EQ(DirectorySizer::measureAt(held, "../elsewhere", false), SizeMeasurement{});
    ::close(held);
}

TEST(DirectorySizer, UnreadableFoldersAreCountedAndLeftOut) {
    test::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    buildTree(dir);
    test::writeFile(dir / "locked/secret", std::string(9000, 's'));
    ASSERT_EQ(::chmod((dir / "locked").c_str(), 0700), 0);
    test::makeDirs(dir / "closed");
    ASSERT_EQ(::chmod((dir / "closed").c_str(), 0), 0);
    setMtime(dir / "closed", 4000000000);

    std::string failure;
    auto out = test::runInChild({.asNobody = true}, [&] {
        return text(DirectorySizer::measure(dir.path(), false)) + "|" + text(DirectorySizer::measure(dir / "closed", false));
    }, &failure);
    ASSERT_TRUE(out) << failure;

    SizeMeasurement expected = independentCount(dir.path(), "setpriv --reuid=65534 --regid=65534 --clear-groups ");
    auto whole = out->substr(0, out->find('|'));
    auto closed = out->substr(out->find('|') + 1);
    std::istringstream in(whole);
    SizeMeasurement m;
    in >> m.bytes >> m.allocated >> m.logical >> m.files >> m.folders >> m.newestModification >> m.cloudOnlyFiles >>
        m.unreadableFolders;
    EXPECT_EQ(m.bytes, expected.bytes);
    EXPECT_EQ(m.files, expected.files);
    EXPECT_EQ(m.folders, expected.folders);
    EXPECT_EQ(m.unreadableFolders, 2);
    EXPECT_EQ(m.newestModification, 4000000000);  // the closed folder's own entry still counts
    // A measured folder that cannot be opened: nothing but its own time.
    EXPECT_EQ(closed, "0 0 0 0 0 4000000000 0 1");
}

TEST(DirectorySizer, OtherVolumesAreNotCrossed) {
    if (!test::canUnshareMounts()) GTEST_SKIP() << "no mount namespace here";
    test::TempDir dir;
    test::writeFile(dir / "here", std::string(4096, 'h'));
    test::makeDirs(dir / "mnt");
    std::string failure;
    auto out = test::runInChild({.ownMounts = true}, [&] {
        test::mountTmpfs(dir / "mnt");
        test::writeFile(dir / "mnt/there", std::string(100000, 't'));
        test::makeDirs(dir / "mnt/inner");
        setMtime(dir / "mnt", 4100000000);
        SizeMeasurement outer = DirectorySizer::measure(dir.path(), false);
        SizeMeasurement volume = DirectorySizer::measure(dir / "mnt", false);
        return std::to_string(outer.files) + " " + std::to_string(outer.folders) + " " +
               std::to_string(outer.newestModification) + " " + std::to_string(volume.files) + " " +
               std::to_string(volume.folders) + " " + std::to_string(volume.logical);
    }, &failure);
    ASSERT_TRUE(out) << failure;
    // Outside: only "here" and the top folder, but the mount's time counts; the volume itself is read.
    EXPECT_EQ(*out, "1 1 4100000000 1 2 100000");
}

TEST(DirectorySizer, SingleEntriesMissingPathsAndCancellation) {
    test::TempDir dir;
    buildTree(dir);
    struct stat st;
    ASSERT_EQ(::lstat((dir / "a/b/c/deep.bin").c_str(), &st), 0);

    SizeMeasurement file = DirectorySizer::measure(dir / "a/b/c/deep.bin", true);
    EXPECT_EQ(file.files, 1);
    EXPECT_EQ(file.folders, 0);
    EXPECT_EQ(file.logical, 70000);
    EXPECT_EQ(file.bytes, static_cast<std::int64_t>(st.st_blocks) * 512);
    EXPECT_EQ(file.newestModification, st.st_mtim.tv_sec);

    SizeMeasurement link = DirectorySizer::measure(dir / "a/to-big", false);
    EXPECT_EQ(link.files, 1);
    EXPECT_EQ(link.folders, 0);
    EXPECT_LT(link.logical, 300);  // the link's own length, not the folder behind it

    EXPECT_EQ(DirectorySizer::measure(dir / "missing", false), SizeMeasurement());

    SizeMeasurement empty = DirectorySizer::measure(dir / "empty", false);
    SizeMeasurement justFolder;
    justFolder.folders = 1;
    justFolder.newestModification = mtimeOf(dir / "empty");
    EXPECT_EQ(empty, justFolder);

    CancellationFlag flag;
    flag.cancel();
    SizeMeasurement cancelled = DirectorySizer::measure(dir.path(), false, &flag);
    SizeMeasurement onlyTime;
    onlyTime.newestModification = mtimeOf(dir.path());
    EXPECT_EQ(cancelled, onlyTime);
}

}  // namespace
}  // namespace kiv
