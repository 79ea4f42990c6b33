/*
 * Checks the bulk directory reader against real folders built in a temporary directory, comparing
 * its results with lstat, known counts and expected error codes. Folder cases mostly go through
 * list(), which opens a path, runs one read and gathers the entries by name beside the status and
 * the callback count. The mount case works in a forked child, because it changes the mount table,
 * and hands its result back as text. The closing cases need no disk: they check size, flag and
 * path rules on plain values.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>

#include "ChildProcess.h"
#include "FileSystemKit/BulkReader.h"
#include "FileSystemKit/FileFacts.h"
#include "PlatformKit/FileFlags.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

namespace fileflags = platform::fileflags;

struct Listing {
    // Stays -1 when the folder cannot be opened, which is neither success (0) nor an errno value.
    std::int32_t status = -1;
    std::map<std::string, RawEntry> entries;
    // Counted apart from the map, where an entry delivered twice under one name would leave no
    // trace.
    int deliveries = 0;
};

Listing list(const std::string& path, bool privateSize = false) {
    Listing l;
    int fd = openDirectory(path);
    if (fd < 0) return l;
    BulkReader reader(privateSize);
    l.status = reader.read(fd, [&](RawEntry& e) {
        ++l.deliveries;
        // Stores a copy, so the entries remain usable after the reader is gone; copying a borrowed
        // EntryName gives the copy its own bytes.
        l.entries[e.name] = e;
    });
    ::close(fd);
    return l;
}

TEST(BulkReader, ReadsEveryKindOfEntryWithItsFacts) {
    test::TempDir dir;
    test::writeFile(dir / "data.bin", std::string(10000, 'x'));
    ASSERT_EQ(::link((dir / "data.bin").c_str(), (dir / "second").c_str()), 0);
    test::makeDirs(dir / "sub");
    ASSERT_EQ(::symlink("sub", (dir / "link").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);

    Listing l = list(dir.path());
    ASSERT_EQ(l.status, 0);
    ASSERT_EQ(l.deliveries, 5);  // no "." or ".."

    struct stat st;
    ASSERT_EQ(::lstat((dir / "data.bin").c_str(), &st), 0);
    const RawEntry& f = l.entries.at("data.bin");
    EXPECT_EQ(f.type, EntryType::file);
    EXPECT_EQ(f.device, static_cast<std::int64_t>(st.st_dev));
    EXPECT_EQ(f.fileID, st.st_ino);
    EXPECT_EQ(f.linkCount, 2u);
    EXPECT_EQ(f.logicalSize, 10000);
    // st_blocks counts units of 512 bytes whatever the file system's block size, so 24 blocks mean
    // 12288 bytes.
    EXPECT_EQ(f.allocatedSize, static_cast<std::int64_t>(st.st_blocks) * 512);
    EXPECT_EQ(f.modified, st.st_mtim.tv_sec);
    EXPECT_EQ(f.accessed, st.st_atim.tv_sec);
    // Both overloads must agree, or a file seen in a listing would not match the same file seen
    // through lstat.
    EXPECT_EQ(FileFacts::identity(f.device, f.fileID, f.changedNanoseconds), FileFacts::identity(st));
    EXPECT_EQ(f.ownerID, st.st_uid);
    EXPECT_FALSE(f.privateSize);
    EXPECT_EQ(f.honestSize(), f.allocatedSize);
    EXPECT_EQ(l.entries.at("second").fileID, f.fileID);

    const RawEntry& d = l.entries.at("sub");
    EXPECT_EQ(d.type, EntryType::directory);
    EXPECT_EQ(d.linkCount, 1u);  // folders carry no file facts
    EXPECT_EQ(d.allocatedSize, 0);
    EXPECT_FALSE(d.isMountPoint);
    EXPECT_EQ(l.entries.at("link").type, EntryType::symlink);  // not followed to the folder
    // A symlink's size is the length of its target text, here the three bytes of "sub".
    EXPECT_EQ(l.entries.at("link").logicalSize, 3);
    EXPECT_EQ(l.entries.at("pipe").type, EntryType::other);
}

TEST(BulkReader, EmptyFolderAndFailedCalls) {
    test::TempDir dir;
    test::makeDirs(dir / "empty");
    Listing l = list(dir / "empty");
    EXPECT_EQ(l.status, 0);
    EXPECT_EQ(l.deliveries, 0);

    BulkReader reader;
    int calls = 0;
    // Failures come back as the errno value itself, and the callback must not run for either bad
    // descriptor.
    EXPECT_EQ(reader.read(-1, [&](RawEntry&) { ++calls; }), EBADF);
    int fileFD = ::open(test::writeFile(dir / "file").c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(reader.read(fileFD, [&](RawEntry&) { ++calls; }), ENOTDIR);
    ::close(fileFD);
    EXPECT_EQ(calls, 0);
}

TEST(BulkReader, OpenDirectoryRefusesLinksFilesAndMissingPaths) {
    test::TempDir dir;
    test::makeDirs(dir / "real");
    test::writeFile(dir / "file");
    ASSERT_EQ(::symlink("real", (dir / "link").c_str()), 0);
    struct Case {
        // The link leads to a real folder and is still refused, with the same error as a plain
        // file.
        std::string path;
        int error;
    } cases[] = {{dir / "link", ENOTDIR}, {dir / "file", ENOTDIR}, {dir / "missing", ENOENT}};
    for (const auto& c : cases) {
        // Cleared so that a value left by the previous case cannot pass for this one.
        errno = 0;
        EXPECT_EQ(openDirectory(c.path), -1) << c.path;
        EXPECT_EQ(errno, c.error) << c.path;
    }
    int fd = openDirectory(dir / "real");
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    ::close(fd);
}

TEST(BulkReader, FolderLargerThanOneBufferIsReadWhole) {
    test::TempDir dir;
    // With the number appended, each name is unique and 61 to 64 bytes long.
    const std::string longName(60, 'n');
    constexpr int count = 6000;  // about 500 KiB of records: several listing calls
    for (int i = 0; i < count; ++i) {
        int fd = ::open((dir / (longName + std::to_string(i))).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    Listing l = list(dir.path());
    EXPECT_EQ(l.status, 0);
    // The two counts catch different faults at a buffer boundary: an entry repeated there gives
    // 6001 deliveries but 6000 map keys, while a lost one lowers both.
    EXPECT_EQ(l.deliveries, count);
    EXPECT_EQ(l.entries.size(), static_cast<size_t>(count));

    // The names alone, through a far smaller buffer.
    int fd = openDirectory(dir.path());
    ASSERT_GE(fd, 0);
    std::vector<std::string> names;
    EXPECT_EQ(readNames(fd, names), 0);
    ::close(fd);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), static_cast<size_t>(count));
    EXPECT_EQ(names.size(), static_cast<size_t>(count));
}

TEST(BulkReader, NamesThatAreNotUTF8KeepTheirBytes) {
    test::TempDir dir;
    // Two names that a replacement character would make identical.
    const std::string a = "caf\xe9.txt", b = "caf\xff.txt";
    // The contents differ in length so that the sizes below can tell the two files apart.
    test::writeFile(dir / a, "a");
    test::writeFile(dir / b, "bb");
    Listing l = list(dir.path());
    ASSERT_EQ(l.entries.size(), 2u);
    for (const auto& [name, entry] : l.entries) {
        // The raw name must still lead to the file, while displayName() shows the invalid byte as
        // U+FFFD, encoded as ef bf bd, and so is the same for both.
        EXPECT_TRUE(test::exists(joinPath(dir.path(), entry.name)));
        EXPECT_EQ(entry.displayName(), "caf\xef\xbf\xbd.txt");
    }
    EXPECT_EQ(l.entries.at(a).logicalSize, 1);
    EXPECT_EQ(l.entries.at(b).logicalSize, 2);
}

TEST(BulkReader, MountRootsAreMarked) {
    if (!test::canUnshareMounts()) GTEST_SKIP() << "no mount namespace here";
    test::TempDir dir;
    test::makeDirs(dir / "tmpfs");
    test::makeDirs(dir / "bound");
    test::makeDirs(dir / "plain");
    std::string failure;
    auto out = test::runInChild({.ownMounts = true}, [&] {
        test::mountTmpfs(dir / "tmpfs");
        // A bind mount within one file system keeps the device number, so comparing devices would
        // find the tmpfs but miss this one. "plain" is only the source and stays unmarked.
        if (::mount((dir / "plain").c_str(), (dir / "bound").c_str(), nullptr, MS_BIND, nullptr) != 0)
            throw std::runtime_error("bind mount failed");
        Listing l = list(dir.path());
        std::string marks;
        // The map iterates in name order, which makes the expected string independent of the
        // listing order.
        for (const auto& [name, e] : l.entries) marks += name + "=" + (e.isMountPoint ? "1" : "0") + " ";
        return marks;
    }, &failure);
    ASSERT_TRUE(out) << failure;
    EXPECT_EQ(*out, "bound=1 plain=0 tmpfs=1 ");
}

// A dataless file counts as 0 even when it has a private size. Otherwise the private size is used,
// unless extended flags are present and lack the sharing bit: with 8192 allocated and 100 private,
// absent flags give 100 and flags of 0 give 8192.
TEST(RawEntry, HonestSizeRule) {
    struct Case {
        const char* what;
        std::uint32_t flags;
        std::optional<std::int64_t> privateSize;
        std::optional<std::uint64_t> extendedFlags;
        std::int64_t expected;
    } cases[] = {
        {"plain file", 0, std::nullopt, std::nullopt, 8192},
        {"cloud-only file", fileflags::dataless, std::nullopt, std::nullopt, 0},
        {"cloud-only clone", fileflags::dataless, 100, fileflags::extMayShareBlocks, 0},
        {"clone that may share", 0, 100, fileflags::extMayShareBlocks, 100},
        {"private size without extended flags", 0, 100, std::nullopt, 100},
        {"extended flags say no sharing", 0, 100, std::uint64_t{0}, 8192},
    };
    for (const auto& c : cases) {
        RawEntry e;
        e.allocatedSize = 8192;
        e.flags = c.flags;
        e.privateSize = c.privateSize;
        e.extendedFlags = c.extendedFlags;
        EXPECT_EQ(e.honestSize(), c.expected) << c.what;
    }
}

// Either a leading dot or the flag hides an entry, and an empty name, which has no first character
// to look at, is not hidden. Raw type values outside the known range give no value instead of
// falling back to "other".
TEST(RawEntry, FlagsHiddenAndTypes) {
    struct Case {
        std::string name;
        std::uint32_t flags;
        bool hidden;
    } cases[] = {{".profile", 0, true}, {"Visible", 0, false}, {"Flagged", fileflags::hidden, true}, {"", 0, false}};
    for (const auto& c : cases) {
        RawEntry e;
        e.name = c.name;
        e.flags = c.flags;
        EXPECT_EQ(e.isHidden(), c.hidden) << c.name;
    }
    RawEntry e;
    e.flags = fileflags::restricted | fileflags::firmlink;
    EXPECT_TRUE(e.isRestricted());
    EXPECT_TRUE(e.isFirmlink());
    EXPECT_FALSE(e.isDataless());
    EXPECT_EQ(e.type, EntryType::other);
    EXPECT_EQ(e.linkCount, 1u);

    EXPECT_EQ(entrytype::fromRawValue(0), EntryType::file);
    EXPECT_EQ(entrytype::fromRawValue(3), EntryType::other);
    EXPECT_EQ(entrytype::fromRawValue(4), std::nullopt);
}

// A folder of just "/" gets no second slash. Other folders get one added even if they already end
// in one, so "/tmp/" yields "/tmp//x", and an empty folder yields "/x".
TEST(BulkReader, JoinPath) {
    struct Case {
        const char* folder;
        const char* name;
        const char* expected;
    } cases[] = {{"/", "Users", "/Users"}, {"/Users", "me", "/Users/me"}, {"/tmp/", "x", "/tmp//x"}, {"", "x", "/x"}};
    for (const auto& c : cases) EXPECT_EQ(joinPath(c.folder, c.name), c.expected);
}

}  // namespace
}  // namespace kiv
