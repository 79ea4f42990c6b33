/*
 * Checks the partial and full file digests against SHA-256 values computed by Python and
 * sha256sum, and against each other. The cases cover sizes around the 64 KiB ranges, files that
 * grew, shrank or were replaced after being recorded, files that cannot be read, and a stop flag.
 * A failure and a stop both show as an absent digest, so the tests look for nullopt and not for an
 * exception.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "ClutterEngine/FileDigests.h"
#include "Fixtures.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

// The standard fixes the mt19937 sequence, so equal arguments give equal bytes; two calls can
// stand for a file and its copy.
std::string randomBytes(size_t count, unsigned seed) {
    std::mt19937 rng(seed);
    std::string out(count, '\0');
    for (char& c : out) c = static_cast<char>(rng());
    return out;
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// The partial digest as an independent program computes it: the size as 8 little-endian bytes,
// then at most the first and the last 64 KiB.
std::string pythonPartial(const std::string& path, std::int64_t size) {
    // The second slice never overlaps the first. For 100'000 bytes it is the remaining 34'464; at
    // 131'073 it starts at 65'537 and skips exactly one byte; up to 65'536 it is empty.
    const std::string script =
        "import hashlib,struct,sys\n"
        "p,n=sys.argv[1],int(sys.argv[2])\n"
        "d=open(p,'rb').read()\n"
        "h=hashlib.sha256(struct.pack('<q',n))\n"
        "h.update(d[:min(n,65536)])\n"
        "h.update(d[n-65536:n] if n>=131073 else d[65536:n])\n"
        "print(h.hexdigest())\n";
    // With -c, argument 0 is not the path, so path and size arrive as arguments 1 and 2.
    auto out = test::shell("/usr/bin/python3 -c " + test::quote(script) + " " + test::quote(path) + " " +
                           std::to_string(size));
    EXPECT_EQ(out.status, 0);
    return trimmed(out.out);
}

std::string sha256sum(const std::string& path) {
    auto out = test::shell("sha256sum " + test::quote(path) + " | cut -d' ' -f1");
    EXPECT_EQ(out.status, 0);
    return trimmed(out.out);
}

TEST(FileDigests, MatchIndependentComputationsAcrossTheRangeBoundaries) {
    test::TempDir dir;
    CancellationFlag cancel;
    // Size 0 is a real case: the partial digest then covers only the eight size bytes, and the
    // full one is the hash of no data.
    for (std::int64_t size : {0, 1, 65'536, 65'537, 100'000, 131'072, 131'073, 10'000'000}) {
        SCOPED_TRACE(size);
        const std::string path = test::writeFile(dir / ("f" + std::to_string(size)),
                                                 randomBytes(static_cast<size_t>(size), static_cast<unsigned>(size)));
        auto partial = digests::partialDigest(path, size);
        auto full = digests::fullDigest(path, cancel);
        ASSERT_TRUE(partial && full);
        EXPECT_EQ(*partial, pythonPartial(path, size));
        EXPECT_EQ(*full, sha256sum(path));
        // SHA-256 gives 32 bytes, written as 64 hex digits.
        EXPECT_EQ(partial->size(), 64u);
    }
}

TEST(FileDigests, PartialDigestSkipsTheMiddleAndTakesTheRecordedSize) {
    test::TempDir dir;
    std::string bytes = randomBytes(10'000'000, 7);
    const std::string a = test::writeFile(dir / "a", bytes);
    // Byte 5'000'000 lies between the two ranges, which end at 65'536 and start again at
    // 9'934'464, so only the full digest sees the change.
    bytes[5'000'000] ^= 1;
    const std::string b = test::writeFile(dir / "b", bytes);
    CancellationFlag cancel;
    EXPECT_EQ(digests::partialDigest(a, 10'000'000), digests::partialDigest(b, 10'000'000));
    EXPECT_NE(digests::fullDigest(a, cancel), digests::fullDigest(b, cancel));

    // A file that grew since the walk is digested over the recorded ranges; equal bytes under
    // another recorded size never match.
    const std::string head = test::writeFile(dir / "head", bytes.substr(0, 1000));
    // With 1000 as the recorded size, the large file a is read only over its first 1000 bytes, the
    // same ones head holds. The next check keeps the file and changes only the size, which is
    // hashed too.
    EXPECT_EQ(digests::partialDigest(a, 1000), digests::partialDigest(head, 1000));
    EXPECT_NE(digests::partialDigest(head, 1000), digests::partialDigest(head, 999));
}

TEST(FileDigests, GiveNoneForShortLinkedMissingOrUnreadableFiles) {
    test::TempDir dir;
    const std::string cut = test::writeFile(dir / "cut", randomBytes(150'000, 1));
    const std::string small = test::writeFile(dir / "small", "abc");
    ASSERT_EQ(::symlink(cut.c_str(), (dir / "link").c_str()), 0);
    CancellationFlag cancel;
    // For a recorded 200'000 the last range starts at 134'464, but the file ends at 150'000, so it
    // cannot be filled.
    EXPECT_EQ(digests::partialDigest(cut, 200'000), std::nullopt);  // the last range is gone
    EXPECT_EQ(digests::partialDigest(small, 4), std::nullopt);
    // The target is a regular file of just this size, so the result is absent only because the
    // link is not followed.
    EXPECT_EQ(digests::partialDigest(dir / "link", 150'000), std::nullopt);
    EXPECT_EQ(digests::fullDigest(dir / "link", cancel), std::nullopt);
    EXPECT_EQ(digests::partialDigest(dir / "missing", 3), std::nullopt);
    EXPECT_EQ(digests::fullDigest(dir / "missing", cancel), std::nullopt);

    // Lets the ordinary user pass through the directory, so that the file's own mode 0600 is what
    // stops the read.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(small.c_str(), 0600), 0);
    int status = test::asOrdinaryUser([&] {
        CancellationFlag own;
        return !digests::partialDigest(small, 3) && !digests::fullDigest(small, own) ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}

// What the walk saw as a regular file may be another file, or a FIFO that nobody writes to, by
// the time it is digested: an ordinary open of such a FIFO waits for a writer for good.
TEST(FileDigests, ReadOnlyTheRegularFileTheWalkSaw) {
    test::TempDir dir;
    CancellationFlag cancel;
    const std::string path = test::writeFile(dir / "f", randomBytes(200'000, 9));
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    const digests::WalkedFile walked{static_cast<std::int64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    EXPECT_TRUE(digests::partialDigest(path, 200'000, walked));
    EXPECT_TRUE(digests::fullDigest(path, cancel, walked));

    // Same size and same bytes as the first file, so only the inode can give the swap away.
    // Writing g while f still exists guarantees a different inode number, which deleting and
    // recreating f would not.
    test::writeFile(dir / "g", randomBytes(200'000, 9));
    ASSERT_EQ(::rename((dir / "g").c_str(), path.c_str()), 0);
    EXPECT_EQ(digests::partialDigest(path, 200'000, walked), std::nullopt);
    EXPECT_EQ(digests::fullDigest(path, cancel, walked), std::nullopt);
    EXPECT_TRUE(digests::partialDigest(path, 200'000)) << "without the walk's record any regular file reads";

    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const bool blocked = test::releasedAFifoReader(path, [&] {
        EXPECT_EQ(digests::partialDigest(path, 200'000), std::nullopt);
        EXPECT_EQ(digests::fullDigest(path, cancel), std::nullopt);
        EXPECT_EQ(digests::partialDigest(path, 200'000, walked), std::nullopt);
    });
    EXPECT_FALSE(blocked) << "a digest waited on the FIFO";
}

TEST(FileDigests, FullDigestStopsWithinOneChunkOfTheFlag) {
    test::TempDir dir;
    // Five chunks long, so a digest that ignored the flag would call the callback more than once.
    const std::string path = test::writeFile(dir / "big", randomBytes(5 * digests::fullChunkBytes, 3));

    CancellationFlag before;
    before.cancel();
    int chunks = 0;
    EXPECT_EQ(digests::fullDigest(path, before, std::nullopt, [&](std::int64_t) { ++chunks; }), std::nullopt);
    EXPECT_EQ(chunks, 0);

    CancellationFlag during;
    // The callback raises the flag after the first chunk, and the count must stay at 1: the flag
    // is looked at again before the next chunk is handled.
    EXPECT_EQ(digests::fullDigest(path, during, std::nullopt,
                                  [&](std::int64_t) {
                                      ++chunks;
                                      during.cancel();
                                  }),
              std::nullopt);
    EXPECT_EQ(chunks, 1);
}

}  // namespace
}  // namespace kiv
