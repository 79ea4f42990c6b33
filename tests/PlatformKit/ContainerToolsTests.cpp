// What the malware checks' runner does with containers from downloads: zips unpacked in this
// process with every write below the folder and within the bound, and images unpacked only when
// their listing fits the bound.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "PlatformKit/PropertyList.h"
#include "PlatformKit/ToolRunner.h"
#include "PlatformKit/ZipUnpacker.h"
#include "TestSupport/TestSupport.h"

namespace kiv::platform {
namespace {

using test::TempDir;

// One entry of a test zip. Only regular files use data and only symbolic links use link; writeZip
// ignores them for other types.
struct ZipEntry {
    std::string name;
    mode_t type = AE_IFREG;
    std::string data;
    std::string link;  // a symbolic link's target
};

// Writes the entries as they stand, names included: libarchive's writer does not tidy them.
void writeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
    struct archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_set_options(a, "zip:compression=store");
    // A fatal assertion returns from this helper only. The calling test is marked as failed but
    // runs on.
    ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
    for (const ZipEntry& e : entries) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, e.type == AE_IFDIR ? 0755 : 0644);
        if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, e.link.c_str());
        // The header carries the size, so it is set before the header is written and must equal
        // the length of the data that follows. Folders and links have no data.
        archive_entry_set_size(entry, e.type == AE_IFREG ? static_cast<la_int64_t>(e.data.size()) : 0);
        ASSERT_EQ(archive_write_header(a, entry), ARCHIVE_OK) << e.name;
        if (e.type == AE_IFREG && !e.data.empty()) {
            ASSERT_EQ(archive_write_data(a, e.data.data(), e.data.size()), static_cast<la_ssize_t>(e.data.size()));
        }
        archive_entry_free(entry);
    }
    // Closing writes the zip's central directory; before that the file on disk is no complete
    // archive.
    archive_write_close(a);
    archive_write_free(a);
}

// Every entry below a folder as relative path -> "d", "l:<target>" or the file's contents.
std::map<std::string, std::string> tree(const std::string& root) {
    std::map<std::string, std::string> out;
    // The iterator does not descend into linked folders by default, so a link that points outside
    // the root adds one entry and not its target's contents. A value-initialised iterator marks
    // the end.
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != decltype(it)(); ++it) {
        const std::string rel = it->path().lexically_relative(root);
        // Links are asked for first because is_directory() follows them: a link to a folder would
        // otherwise be recorded as "d".
        if (it->is_symlink()) {
            out[rel] = "l:" + std::filesystem::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            out[rel] = "d";
        } else {
            out[rel] = test::readFile(it->path());
        }
    }
    return out;
}

// Adds up file lengths, not the space taken on disk, so holes count in full. Links are skipped
// because is_regular_file() follows them and would count the target's bytes.
std::int64_t apparentBytes(const std::string& root) {
    std::int64_t total = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file() && !e.is_symlink()) total += static_cast<std::int64_t>(e.file_size());
    return total;
}

TEST(ZipUnpacker, UnpacksWhatZipPackedIntoAMissingFolder) {
    TempDir dir("kiv-unzip");
    test::writeFile(dir / "src/Setup.app/Contents/Info.plist", "<plist/>");
    test::writeFile(dir / "src/Setup.app/Contents/MacOS/Setup", "#!/bin/sh\necho hi\n", 0755);
    test::makeDirs(dir / "src/empty");
    std::filesystem::create_symlink("Setup.app/Contents/MacOS/Setup", dir / "src/run");
    // With -y zip stores the link itself and not the file it points to, and -r adds the empty
    // folder as an entry; the comparison of the two trees needs both.
    ASSERT_EQ(test::shell("cd " + test::quote(dir / "src") + " && zip -q -r -y ../a.zip .").status, 0);

    const Shell::Output out = unpackZip(dir / "a.zip", dir / "out", {});
    EXPECT_EQ(out.status, 0) << out.text;
    EXPECT_EQ(tree(dir / "out"), tree(dir / "src"));
    // The copy is ours alone: it is only read by the check.
    EXPECT_EQ(test::modeOf(dir / "out"), 0700u);
    EXPECT_EQ(test::modeOf(dir / "out/Setup.app/Contents"), 0700u);
    // The script was packed as 0755, so this also shows that the execute bits are not carried
    // over.
    EXPECT_EQ(test::modeOf(dir / "out/Setup.app/Contents/MacOS/Setup"), 0600u);
}

TEST(ZipUnpacker, NothingLeavesTheFolderAndNoLinkIsWrittenThrough) {
    TempDir dir("kiv-unzip");
    test::makeDirs(dir / "outside");
    test::makeDirs(dir / "out");
    // The order matters: "link" has to be on disk before "link/through" can try to pass through
    // it, and the two "kept" entries show which of two equal names wins. The other names climb out
    // directly, climb out by way of a subfolder, or are absolute.
    writeZip(dir / "evil.zip", {
                                   {"../escaped", AE_IFREG, "x", ""},
                                   {"a/../../escaped2", AE_IFREG, "x", ""},
                                   {dir / "outside/absolute", AE_IFREG, "x", ""},
                                   {"link", AE_IFLNK, "", dir / "outside"},
                                   {"link/through", AE_IFREG, "x", ""},
                                   {"kept", AE_IFREG, "first", ""},
                                   {"kept", AE_IFREG, "second", ""},
                                   {"./plain/./file", AE_IFREG, "plain", ""},
                               });
    const Shell::Output out = unpackZip(dir / "evil.zip", dir / "out", {});
    // An entry that is left out does not fail the run; the ones after it are still unpacked.
    EXPECT_EQ(out.status, 0) << out.text;
    // Covers both the absolute name and the write through the link, as each aims at this folder.
    EXPECT_TRUE(test::entries(dir / "outside").empty());
    EXPECT_FALSE(test::exists(dir / "escaped"));
    EXPECT_FALSE(test::exists(dir / "escaped2"));
    // The link itself is kept even though it points outside; only writing through it is ruled out.
    // The first "kept" stays, the "." parts of a name vanish, and no "a" is left over from
    // "a/../../escaped2".
    EXPECT_EQ(tree(dir / "out"), (std::map<std::string, std::string>{{"link", "l:" + (dir / "outside")},
                                                                      {"kept", "first"},
                                                                      {"plain", "d"},
                                                                      {"plain/file", "plain"}}));
}

// The bound counts files, folders (those a name only implies too) and links, and the data bytes of
// every file; the write that would pass it is not made.
TEST(ZipUnpacker, StopsAtTheBound) {
    struct Case {
        std::string what;
        std::vector<ZipEntry> entries;
        UnpackBound bound;
        int status;
        // Compared for equality below, so this is the exact sum of file lengths expected on disk.
        std::int64_t mostBytes;
    };
    // Two halves fill a bound of 1000 bytes exactly. 500 + 501 passes it by one, and then only the
    // first file's 500 bytes may be there.
    const std::string half(500, 'a'), more(501, 'b');
    const std::vector<Case> cases{
        {"three entries", {{"a", AE_IFREG, "1", ""}, {"b", AE_IFDIR, "", ""}, {"c", AE_IFLNK, "", "a"}}, {1000, 3}, 0, 1},
        {"a fourth", {{"a", AE_IFREG, "1", ""}, {"b", AE_IFDIR, "", ""}, {"c", AE_IFLNK, "", "a"}, {"d", AE_IFREG, "", ""}},
         {1000, 3}, 1, 1},
        {"implied folders", {{"x/y/z/w", AE_IFREG, "1", ""}}, {1000, 2}, 1, 0},
        {"bytes up to the bound", {{"a", AE_IFREG, half, ""}, {"b", AE_IFREG, half, ""}}, {1000, 10}, 0, 1000},
        {"one byte more", {{"a", AE_IFREG, half, ""}, {"b", AE_IFREG, more, ""}}, {1000, 10}, 1, 500},
    };
    for (const Case& c : cases) {
        TempDir dir("kiv-unzip");
        writeZip(dir / "a.zip", c.entries);
        const Shell::Output out = unpackZip(dir / "a.zip", dir / "out", c.bound);
        EXPECT_EQ(out.status, c.status) << c.what << ": " << out.text;
        // Walking a folder that does not exist throws, so the output folder must have been made
        // even in the rows that stop early. For "x/y/z/w" the three folders alone pass a bound of
        // two, so the file's one byte is never written.
        EXPECT_EQ(apparentBytes(dir / "out"), c.mostBytes) << c.what;
        EXPECT_LE(static_cast<std::int64_t>(tree(dir / "out").size()), c.bound.entries) << c.what;
    }
}

TEST(ZipUnpacker, ZerosBecomeHoles) {
    TempDir dir("kiv-unzip");
    std::string data(4 << 20, '\0');
    data += "tail";
    // Moves the zeros to offset 4, so that they neither start nor end on a block boundary and the
    // unpacker has to find the holes inside mixed blocks.
    data.insert(0, "head");
    test::writeFile(dir / "src/zeros", data);
    // A hole at the end has no later write to extend the file, so the full length has to be set in
    // some other way; the comparison below would show a file left too short.
    test::writeFile(dir / "src/trailing", std::string(1 << 20, '\0'));
    ASSERT_EQ(test::shell("cd " + test::quote(dir / "src") + " && zip -q -r ../a.zip .").status, 0);
    ASSERT_EQ(unpackZip(dir / "a.zip", dir / "out", {}).status, 0);
    EXPECT_EQ(test::readFile(dir / "out/zeros"), data);
    EXPECT_EQ(test::readFile(dir / "out/trailing"), std::string(1 << 20, '\0'));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "out/zeros").c_str(), &st), 0);
    // st_blocks counts units of 512 bytes, so this is the space really taken: under 1 MiB for a
    // file of 4 MiB and 8 bytes.
    EXPECT_LT(st.st_blocks * 512, 1 << 20);
}

TEST(ZipUnpacker, RefusesWhatIsNoZipFile) {
    TempDir dir("kiv-unzip");
    ASSERT_EQ(::mkfifo((dir / "pipe.zip").c_str(), 0644), 0);
    test::writeFile(dir / "text.zip", "no archive at all, just text");
    ::alarm(120);  // a read of the FIFO would wait for ever: end the program rather than hang
    for (const std::string name : {"pipe.zip", "text.zip", "missing.zip"}) {
        const Shell::Output out = unpackZip(dir / name, dir / ("out-" + name), {});
        EXPECT_EQ(out.status, 1) << name;
        EXPECT_TRUE(out.text.starts_with("ditto: ")) << out.text;
    }
    ::alarm(0);
}

// The stand-in answers 7zz's listing with `listing` and records every tool run.
struct ImageTools {
    std::string listing;
    int listingStatus = 0;
    // Each call is the tool followed by its arguments, so index 0 is the tool and index 1 its
    // first argument.
    std::vector<std::vector<std::string>> ran;
    // The returned runner holds a pointer to this object, which therefore has to outlive it and
    // stay where it is.
    Shell::Runner runner(std::optional<UnpackBound> bound) {
        return makeToolRunner(
            [this](const std::string& tool, const std::vector<std::string>& a) {
                std::vector<std::string> call{tool};
                call.insert(call.end(), a.begin(), a.end());
                ran.push_back(call);
                // Only the "l" command gets the listing and its status. Everything else succeeds
                // without writing a file, so tests of unpacking look at the recorded call and not
                // at its result.
                if (tool == "/usr/bin/7zz" && a[0] == "l") return Shell::Output(listingStatus, listing);
                return Shell::Output(0, "7-Zip says everything is fine");
            },
            bound);
    }
    bool unpacked() const {
        return std::any_of(ran.begin(), ran.end(), [](const auto& c) { return c[0] == "/usr/bin/7zz" && c[1] == "x"; });
    }
};

// Builds a listing whose block above the dashed line describes the image itself and whose blocks
// below describe its entries. An empty size makes a folder: {"", "60"} gives entry0 with "Folder =
// +" and no size, and entry1 with "Folder = -" and "Size = 60".
std::string listingOf(const std::vector<std::string>& sizes, std::string header = "Physical Size = 376832\n") {
    std::string out = "7-Zip (z) 26.02\n\nListing archive: x.dmg\n\n--\nPath = x.dmg\nType = Iso\n" + header + "\n----------\n";
    for (std::size_t k = 0; k < sizes.size(); ++k)
        out += "Path = entry" + std::to_string(k) + "\nFolder = " + (sizes[k].empty() ? "+" : "-") + "\nSize = " +
               sizes[k] + "\nPacked Size = \n\n";
    return out;
}

TEST(ToolRunner, UnpacksAnImageOnlyWhenItsListingFitsTheBound) {
    struct Case {
        std::string what;
        std::string listing;
        int listingStatus;
        bool unpacks;
    };
    // Bytes first, then entries. A folder with files of 60 and 40 bytes fits exactly, 60 + 41 is
    // one byte over, and four entries are one too many although they hold only 2 bytes.
    const UnpackBound bound{100, 3};
    const std::vector<Case> cases{
        {"within", listingOf({"", "60", "40"}), 0, true},
        {"a byte over", listingOf({"60", "41"}), 0, false},
        {"an entry over", listingOf({"", "", "1", "1"}), 0, false},
        {"the image's own sizes do not count", listingOf({"10"}, "Physical Size = 999999\nSize = 999999\n"), 0, true},
        {"no entries", "7-Zip (z) 26.02\n", 0, true},
        {"a size that is no number", listingOf({"12abc"}), 0, false},
        {"a negative size", listingOf({"-5"}), 0, false},
        {"a size past any count", listingOf({"99999999999999999999999"}), 0, false},
        {"the listing fails", listingOf({"1"}), 2, false},
    };
    for (const Case& c : cases) {
        TempDir dir("kiv-image");
        ImageTools tools{c.listing, c.listingStatus, {}};
        const Shell::Output out = tools.runner(bound)(
            "/usr/bin/hdiutil", {"attach", "-readonly", "-nobrowse", "-noautoopen", "-noverify", "-mountrandom",
                                 dir / "mounts", "-plist", dir / "x.dmg"});
        EXPECT_EQ(tools.unpacked(), c.unpacks) << c.what;
        // A refusal has to reach the caller as a status other than 0, since a missing "x" call
        // alone would look like an attached image.
        EXPECT_EQ(out.status == 0, c.unpacks) << c.what;
        if (!c.unpacks) {
            EXPECT_FALSE(test::exists(dir / "mounts")) << c.what;
        }
    }
    // Without a bound nothing is listed first.
    ImageTools tools{listingOf({"1000000"}), 0, {}};
    TempDir dir("kiv-image");
    EXPECT_EQ(tools.runner(std::nullopt)("/usr/bin/hdiutil", {"attach", "-mountpoint", dir / "m", "-readonly", dir / "x.dmg"})
                  .status,
              0);
    ASSERT_EQ(tools.ran.size(), 1u);
    // -mountpoint names the folder itself, so it goes to 7zz's -o unchanged. The "--" keeps an
    // image path that starts with a dash from being read as a switch.
    EXPECT_EQ(tools.ran[0], (std::vector<std::string>{"/usr/bin/7zz", "x", "-y", "-bd", "-o" + (dir / "m"), "--", dir / "x.dmg"}));
}

TEST(ToolRunner, AttachesBelowARandomMountPointAndSaysWhereAsHdiutilDoes) {
    TempDir dir("kiv-image");
    ImageTools tools{listingOf({"1"}), 0, {}};
    const Shell::Output out = tools.runner(UnpackBound{})(
        "/usr/bin/hdiutil", {"attach", "-readonly", "-mountrandom", dir / "mounts", "-plist", dir / "x.dmg"});
    ASSERT_EQ(out.status, 0) << out.text;
    EXPECT_EQ(test::modeOf(dir / "mounts"), 0700u);
    // The name below "mounts" is not known beforehand, so it is read from the disk; the plist and
    // the -o argument must then both agree with it.
    const std::vector<std::string> made = test::entries(dir / "mounts");
    ASSERT_EQ(made.size(), 1u);
    const std::string mountPoint = dir / ("mounts/" + made[0]);
    const std::optional<PropertyList> plist = parsePropertyList(out.text);
    ASSERT_TRUE(plist);
    const PropertyList* found = plist->find("system-entities");
    const PropertyList::Array* entities = found ? found->array() : nullptr;
    ASSERT_TRUE(entities);
    ASSERT_EQ(entities->size(), 1u);
    ASSERT_TRUE((*entities)[0].text("mount-point"));
    EXPECT_EQ(*(*entities)[0].text("mount-point"), mountPoint);
    // The last call is taken because, with a bound, the listing comes before it.
    EXPECT_EQ(tools.ran.back(),
              (std::vector<std::string>{"/usr/bin/7zz", "x", "-y", "-bd", "-o" + mountPoint, "--", dir / "x.dmg"}));

    // Detached with the mount point before "-force", as the malware checks ask.
    EXPECT_EQ(makeToolRunner()("/usr/bin/hdiutil", {"detach", mountPoint, "-force"}).status, 0);
    // Detaching has to remove the folder too, as nothing is really mounted that could simply
    // disappear from it.
    EXPECT_FALSE(test::exists(mountPoint));
}

TEST(ToolRunner, TheBoundedDittoUnpacksInThisProcess) {
    TempDir dir("kiv-unzip");
    writeZip(dir / "a.zip", {{"Setup.app/Contents/Info.plist", AE_IFREG, "<plist/>", ""}});
    ImageTools tools;
    EXPECT_EQ(tools.runner(UnpackBound{})("/usr/bin/ditto", {"-x", "-k", dir / "a.zip", dir / "out"}).status, 0);
    EXPECT_TRUE(tools.ran.empty());
    EXPECT_EQ(test::readFile(dir / "out/Setup.app/Contents/Info.plist"), "<plist/>");
}

}  // namespace
}  // namespace kiv::platform
