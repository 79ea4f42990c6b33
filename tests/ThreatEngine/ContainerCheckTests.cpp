// The looks inside zip archives and disk images: real archives made by zip and xorriso, a stand-in
// hdiutil with two volumes, and the bounds that keep a hostile download from holding or filling
// anything: FIFOs under container names, a zip of zeros, an image listing more than the bound.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "FileSystemKit/BulkReader.h"
#include "EngineTestSupport.h"
#include "PlatformKit/ToolRunner.h"

namespace kiv {
namespace {

using test::RecordingRunner;
using test::TemporaryFolder;
using test::ThreatFixture;
using test::writeFile;

void zipFolder(const std::string& folder, const std::string& zip) {
    test::makeDirs(std::filesystem::path(zip).parent_path());
    ASSERT_EQ(test::shell("cd " + test::quote(folder) + " && zip -q -r -y " + test::quote(zip) + " .").status, 0);
}

void isoOfFolder(const std::string& folder, const std::string& image) {
    test::makeDirs(std::filesystem::path(image).parent_path());
    ASSERT_EQ(test::shell("xorriso -as mkisofs -quiet -R -J -o " + test::quote(image) + " " + test::quote(folder) +
                          " 2>/dev/null").status,
              0);
}

// Data sizes of every file below a folder; files that vanish while it looks count as nothing.
std::int64_t apparentBytes(const std::string& root) {
    std::error_code error;
    std::int64_t total = 0;
    std::filesystem::recursive_directory_iterator it(root, error), end;
    for (; !error && it != end; it.increment(error)) {
        std::error_code e;
        if (it->is_regular_file(e) && !it->is_symlink(e)) {
            const auto size = it->file_size(e);
            if (!e) total += static_cast<std::int64_t>(size);
        }
    }
    return total;
}

void put32(std::string& out, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>(v >> (8 * k)));
}
void put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v));
    out.push_back(static_cast<char>(v >> 8));
}

// A zip holding one file of `size` zeros, made without deflating them all: after a full flush
// deflate starts afresh, so one compressed mebibyte repeated is a valid stream of many.
void writeZipOfZeros(const std::string& path, const std::string& name, std::uint32_t size) {
    constexpr std::size_t piece = 1 << 20;
    const std::vector<unsigned char> zeros(piece, 0);
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    auto compress = [&](std::size_t n, int flush) {
        std::string out(deflateBound(&z, n) + 64, '\0');
        z.next_in = const_cast<unsigned char*>(zeros.data());
        z.avail_in = static_cast<uInt>(n);
        z.next_out = reinterpret_cast<unsigned char*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, flush);
        out.resize(out.size() - z.avail_out);
        return out;
    };
    const std::uint32_t whole = size / piece, rest = size % piece;
    const std::string block = compress(piece, Z_FULL_FLUSH), last = compress(rest, Z_FINISH);
    deflateEnd(&z);
    const uLong pieceCRC = crc32(0, zeros.data(), piece);
    uLong crc = 0;
    for (std::uint32_t k = 0; k < whole; ++k) crc = crc32_combine(crc, pieceCRC, piece);
    crc = crc32_combine(crc, crc32(0, zeros.data(), rest), rest);
    const std::uint32_t packed = static_cast<std::uint32_t>(block.size() * whole + last.size());

    auto header = [&](std::uint32_t signature, bool central) {
        std::string h;
        put32(h, signature);
        if (central) put16(h, 0x031E);
        put16(h, 20), put16(h, 0), put16(h, 8), put16(h, 0), put16(h, 0x21);
        put32(h, static_cast<std::uint32_t>(crc)), put32(h, packed), put32(h, size);
        put16(h, static_cast<std::uint16_t>(name.size())), put16(h, 0);
        if (central) put16(h, 0), put16(h, 0), put16(h, 0), put32(h, 0100644u << 16), put32(h, 0);
        return h + name;
    };
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(out);
    const std::string local = header(0x04034b50, false), central = header(0x02014b50, true);
    std::fwrite(local.data(), 1, local.size(), out);
    for (std::uint32_t k = 0; k < whole; ++k) std::fwrite(block.data(), 1, block.size(), out);
    std::fwrite(last.data(), 1, last.size(), out);
    std::string end = central;
    put32(end, 0x06054b50), put16(end, 0), put16(end, 0), put16(end, 1), put16(end, 1);
    put32(end, static_cast<std::uint32_t>(central.size())), put32(end, static_cast<std::uint32_t>(local.size() + packed));
    put16(end, 0);
    std::fwrite(end.data(), 1, end.size(), out);
    std::fclose(out);
}

TEST(ContainerCheck, AZipIsReportedForWhatItHoldsAndForItself) {
    ThreatFixture f;
    TemporaryFolder tmp(f.dir / "tmp");
    const std::string downloads = f.home + "/Downloads";
    f.app(f.dir / "src/Setup.app", "Evil.Setup");
    zipFolder(f.dir / "src", downloads + "/Setup.zip");
    zipFolder(f.dir / "src", downloads + "/Report.ZIP");  // the suffix test is on the lower-cased name
    writeFile(f.dir / "plain/readme.txt", "nothing bad in here");
    zipFolder(f.dir / "plain", downloads + "/Listed.zip");
    f.list(downloads + "/Listed.zip", "Evil.Archive");

    RecordingRunner tools;
    ThreatEngine engine = f.engine(tools.runner());
    const ScanResult withArchives = engine.scan(f.context(), {.archives = true}, nullptr, CancellationFlag());
    std::map<std::string, std::optional<std::string>> subtitles;
    for (const ScanItem& item : withArchives.items()) subtitles[item.path] = item.subtitle;
    EXPECT_EQ(subtitles, (std::map<std::string, std::optional<std::string>>{
                             {downloads + "/Listed.zip", "~/Downloads/Listed.zip"},
                             {downloads + "/Report.ZIP", "~/Downloads/Report.ZIP \u00B7 found in Setup.app"},
                             {downloads + "/Setup.zip", "~/Downloads/Setup.zip \u00B7 found in Setup.app"},
                         }));
    // The listed archive is named by its own digest and never unpacked.
    for (const auto& call : tools.calls()) {
        EXPECT_NE(call[3], downloads + "/Listed.zip");
    }
    EXPECT_EQ(tools.count("/usr/bin/ditto"), 2u);
    EXPECT_TRUE(test::entries(f.dir / "tmp").empty());

    // Without the switch only the listed archive itself is found.
    const ScanResult without = engine.scan(f.context(), {}, nullptr, CancellationFlag());
    ASSERT_EQ(without.items().size(), 1u);
    EXPECT_EQ(without.items()[0].path, downloads + "/Listed.zip");
}

// Archives over 200,000,000 bytes are not unpacked, whatever they hold.
TEST(ContainerCheck, ALargeArchiveIsNotUnpacked) {
    ThreatFixture f;
    TemporaryFolder tmp(f.dir / "tmp");
    f.app(f.dir / "src/Setup.app", "Evil.Setup");
    zipFolder(f.dir / "src", f.dir / "big.zip");
    std::filesystem::copy_file(f.dir / "big.zip", f.dir / "edge.zip");
    ASSERT_EQ(::truncate((f.dir / "big.zip").c_str(), 200'000'001), 0);  // sparse: no space taken
    ASSERT_EQ(::truncate((f.dir / "edge.zip").c_str(), 200'000'000), 0);
    RecordingRunner tools;
    const ThreatChecker checker = f.checker();
    EXPECT_FALSE(ThreatSearch::checkArchive(f.dir / "big.zip", checker, tools.runner()));
    EXPECT_EQ(tools.count("/usr/bin/ditto"), 0u);
    ThreatSearch::checkArchive(f.dir / "edge.zip", checker, tools.runner());
    EXPECT_EQ(tools.count("/usr/bin/ditto"), 1u);
    EXPECT_TRUE(test::entries(f.dir / "tmp").empty());
}

// 5,001 files: the check looks at the first 5,000 in listing order. The runner plants the bad
// program in the file the listing gives at a chosen place, after the unpacking.
TEST(ContainerCheck, OnlyTheFirstFiveThousandEntriesAreLookedAt) {
    ThreatFixture f;
    TemporaryFolder tmp(f.dir / "tmp");
    for (int k = 0; k <= 5000; ++k) writeFile(f.dir / ("src/f" + std::to_string(k)), "harmless " + std::to_string(k));
    zipFolder(f.dir / "src", f.dir / "many.zip");
    const std::string badBytes = test::machO(3000, 9);
    f.list(writeFile(f.dir / "bad", badBytes), "Evil.Deep");
    const ThreatChecker checker = f.checker();
    for (std::size_t place : {4999u, 5000u}) {
        std::string planted;
        const Shell::Runner runner = [&](const std::string& tool, const std::vector<std::string>& a) {
            Shell::Output out = ThreatEngine::standardShell()(tool, a);
            std::vector<std::string> names;
            const int fd = openDirectory(a[3]);
            readNames(fd, names);
            ::close(fd);
            if (names.size() == 5001) writeFile(a[3] + "/" + (planted = names[place]), badBytes);
            return out;
        };
        const std::optional<ThreatMatch> match = ThreatSearch::checkArchive(f.dir / "many.zip", checker, runner);
        ASSERT_FALSE(planted.empty());
        if (place == 4999) {
            EXPECT_EQ(match, (ThreatMatch{f.dir / "many.zip", "Evil.Deep", ThreatChecker::kivSource, true, planted}));
        } else {
            EXPECT_FALSE(match) << "the 5,001st entry was looked at";
        }
    }
    EXPECT_TRUE(test::entries(f.dir / "tmp").empty());
}

TEST(ContainerCheck, AnImageIsUnpackedCheckedAndDetached) {
    ThreatFixture f;
    TemporaryFolder tmp(f.dir / "tmp");
    f.app(f.dir / "src/Setup.app", "Evil.Setup");
    isoOfFolder(f.dir / "src", f.home + "/Downloads/Installer.dmg");
    writeFile(f.dir / "clean/readme.txt", "fine");
    isoOfFolder(f.dir / "clean", f.home + "/Downloads/Clean.dmg");

    RecordingRunner tools;
    const ScanResult found = f.engine(tools.runner()).scan(f.context(), {.diskImages = true}, nullptr, CancellationFlag());
    ASSERT_EQ(found.items().size(), 1u);
    EXPECT_EQ(found.items()[0].path, f.home + "/Downloads/Installer.dmg");
    EXPECT_EQ(found.items()[0].subtitle, "~/Downloads/Installer.dmg \u00B7 found in Setup.app");
    EXPECT_EQ(tools.count("/usr/bin/hdiutil"), 4u);  // each image attached and detached
    for (const auto& call : tools.calls()) {
        if (call[1] == "detach") {
            EXPECT_EQ(call[3], "-force");
        }
    }
    EXPECT_TRUE(test::entries(f.dir / "tmp").empty());
}

// A stand-in hdiutil: the image has two volumes (and an entity without a mount point), or
// hdiutil fails or says something unreadable. Every mount point known is detached, and the
// temporary folder is gone after every ending.
TEST(ContainerCheck, EveryVolumeOfAnImageIsDetached) {
    struct Case {
        std::string what;
        int status;
        std::string output;  // "" for the plist of the two volumes
        bool badInSecond;
        bool found;
        std::size_t detached;
    };
    const std::string notDictionaries = platform::PropertyList(platform::PropertyList::Dictionary{
        {"system-entities", platform::PropertyList(platform::PropertyList::Array{platform::PropertyList("x")})}}).toXML();
    const std::vector<Case> cases{
        {"found in the second volume", 0, "", true, true, 2},
        {"nothing found", 0, "", false, false, 2},
        {"hdiutil fails", 1, "", true, false, 0},
        {"no property list", 0, "hdiutil: attach failed\n", true, false, 0},
        {"entities of the wrong kind", 0, notDictionaries, true, false, 0},
    };
    for (const Case& c : cases) {
        ThreatFixture f;
        TemporaryFolder tmp(f.dir / "tmp");
        writeFile(f.dir / "image.dmg", "an image");
        f.app(f.dir / "evil/X.app", "Evil.X");
        std::vector<std::string> detached;
        const Shell::Runner runner = [&](const std::string& tool, const std::vector<std::string>& a) {
            if (tool != "/usr/bin/hdiutil") return Shell::Output(1, "");
            if (a[0] == "detach") {
                detached.push_back(a[1]);
                std::filesystem::remove_all(a[1]);
                return Shell::Output(0, "");
            }
            const std::string folder = a[6];
            platform::PropertyList::Array entities{platform::PropertyList(platform::PropertyList::Dictionary{
                {"content-hint", platform::PropertyList("GUID_partition_scheme")}})};
            for (const char* volume : {"/dmg.one", "/dmg.two"}) {
                writeFile(folder + volume + "/readme.txt", "fine");
                entities.push_back(platform::PropertyList(platform::PropertyList::Dictionary{
                    {"mount-point", platform::PropertyList(folder + volume)}}));
            }
            if (c.badInSecond) std::filesystem::copy(f.dir / "evil", folder + "/dmg.two", std::filesystem::copy_options::recursive);
            const std::string plist =
                platform::PropertyList(platform::PropertyList::Dictionary{{"system-entities", platform::PropertyList(entities)}})
                    .toXML();
            return Shell::Output(c.status, c.output.empty() ? plist : c.output);
        };
        const std::optional<ThreatMatch> match = ThreatSearch::checkDiskImage(f.dir / "image.dmg", f.checker(), runner);
        EXPECT_EQ(match.has_value(), c.found) << c.what;
        if (match) {
            EXPECT_EQ(match->foundInside, "X.app") << c.what;
        }
        ASSERT_EQ(detached.size(), c.detached) << c.what;
        if (c.detached == 2) {
            EXPECT_TRUE(detached[0].ends_with("/dmg.one") && detached[1].ends_with("/dmg.two"));
        }
        EXPECT_TRUE(test::entries(f.dir / "tmp").empty()) << c.what;
    }
}

// A FIFO under a container's name would hold ditto or hdiutil until the runner's time-out, once per
// name and check: it is not even handed to them.
TEST(ContainerCheck, AFifoNamedLikeAContainerPassesAtOnce) {
    test::HangGuard guard;
    ThreatFixture f;
    TemporaryFolder tmp(f.dir / "tmp");
    test::makeDirs(f.home + "/Downloads");
    for (const char* name : {"/Downloads/x.zip", "/Downloads/x.dmg"})
        ASSERT_EQ(::mkfifo((f.home + name).c_str(), 0644), 0);
    RecordingRunner tools;
    ThreatEngine engine = f.engine(tools.runner());
    EXPECT_TRUE(engine.scan(f.context(), {.archives = true, .diskImages = true}, nullptr, CancellationFlag()).categories.empty());
    EXPECT_TRUE(engine.check({f.home + "/Downloads/x.zip"}, true).empty());
    EXPECT_TRUE(tools.calls().empty());
    EXPECT_FALSE(ThreatSearch::checkDiskImage(f.home + "/Downloads/x.dmg", f.checker(), tools.runner()));
    EXPECT_TRUE(tools.calls().empty());
}

// 3,000,000,000 zeros packed into 3 MB: the unpacking stops at the bound, and the temporary folder
// never holds more, as sampled while it runs and measured when the runner returns.
TEST(ContainerCheck, AZipOfZerosNeverWritesPastTheBound) {
    ThreatFixture f;
    TemporaryFolder tmp(f.dir / "tmp");
    writeZipOfZeros(f.dir / "zeros.zip", "zeros.bin", 3'000'000'000u);
    const platform::UnpackBound bound;
    std::atomic<bool> done{false};
    std::atomic<std::int64_t> most{0};
    std::thread sampler([&] {
        while (!done) {
            most = std::max<std::int64_t>(most, apparentBytes(f.dir / "tmp"));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    int status = -1;
    std::int64_t left = -1;
    const Shell::Runner runner = [&](const std::string& tool, const std::vector<std::string>& a) {
        Shell::Output out = ThreatEngine::standardShell()(tool, a);
        status = out.status;
        left = apparentBytes(a[3]);
        return out;
    };
    const std::optional<ThreatMatch> match = ThreatSearch::checkArchive(f.dir / "zeros.zip", f.checker(), runner);
    done = true;
    sampler.join();
    EXPECT_FALSE(match);
    EXPECT_EQ(status, 1);
    EXPECT_LE(left, bound.bytes);
    EXPECT_GT(left, bound.bytes - 2'000'000);  // it did unpack up to the bound
    EXPECT_LE(most, bound.bytes);
    EXPECT_TRUE(test::entries(f.dir / "tmp").empty());
}

// The real 7zz lists the image; one that would unpack more than the bound is not unpacked.
TEST(ContainerCheck, AnImageListedOverTheBoundIsNotUnpacked) {
    ThreatFixture f;
    TemporaryFolder tmp(f.dir / "tmp");
    f.app(f.dir / "src/Setup.app", "Evil.Setup");
    writeFile(f.dir / "src/padding.bin", std::string(3000, 'p'));
    isoOfFolder(f.dir / "src", f.dir / "x.dmg");
    const ThreatChecker checker = f.checker();
    for (std::int64_t bytes : {std::int64_t{2000}, platform::UnpackBound{}.bytes}) {
        RecordingRunner system(Shell::system);
        const Shell::Runner runner = platform::makeToolRunner(system.runner(), platform::UnpackBound{bytes, 10'000});
        const std::optional<ThreatMatch> match = ThreatSearch::checkDiskImage(f.dir / "x.dmg", checker, runner);
        bool unpacked = false;
        for (const auto& call : system.calls()) unpacked |= call[0] == "/usr/bin/7zz" && call[1] == "x";
        EXPECT_EQ(unpacked, bytes > 2000);
        EXPECT_EQ(match.has_value(), bytes > 2000);
        EXPECT_TRUE(test::entries(f.dir / "tmp").empty());
    }
}

}  // namespace
}  // namespace kiv
