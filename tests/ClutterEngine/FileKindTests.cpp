// File kinds by extension, checked against the list written out here by hand, and the tables'
// own promises: no extension in two kinds, every package offered whole has a kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>

#include "ClutterEngine/ClutterParts.h"
#include "ClutterEngine/FileKind.h"
#include "ClutterEngine/HomeWalk.h"

namespace kiv {
namespace {

const std::map<FileKind, std::string> expectedExtensions = {
    {FileKind::videos, "mov mp4 m4v avi mkv wmv flv webm mpg mpeg 3gp mts m2ts vob"},
    {FileKind::audio, "mp3 m4a aac wav aiff aif flac ogg wma m4b caf alac band logicx"},
    {FileKind::images, "jpg jpeg png heic heif tiff tif gif cr2 cr3 nef arw dng raf orf psd psb bmp webp"},
    {FileKind::archives, "zip rar 7z tar gz tgz bz2 xz zst lz lzma cab sit sitx"},
    {FileKind::diskImages, "dmg iso img sparseimage sparsebundle vmdk vdi qcow2 vhd vhdx toast pvm vmwarevm utm ipsw"},
    {FileKind::documents, "pdf doc docx xls xlsx ppt pptx key pages numbers txt rtf rtfd csv epub fcpbundle imovielibrary"},
    {FileKind::apps, "app pkg mpkg xip xcarchive"},
};

// Upper-cases a copy, so the caller's string stays as it was. The cast to unsigned char is needed
// because std::toupper is undefined for negative values, which a plain char can hold.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Reads each hand-written list word by word and asks for the kind in lower, upper and mixed case.
// The words must stay separated by single spaces with none at the ends, because the size check
// below derives the number of words from the spaces.
TEST(FileKind, EveryExtensionInAnyLetterCase) {
    size_t count = 0;
    for (const auto& [kind, list] : expectedExtensions) {
        std::istringstream words(list);
        for (std::string ext; words >> ext; ++count) {
            EXPECT_EQ(fileKind::of("/Users/a/file." + ext), kind) << ext;
            EXPECT_EQ(fileKind::of("/Users/a/FILE." + upper(ext)), kind) << ext;
            // Keeps the first character and upper-cases the rest, so "mov" becomes
            // "Mixed.Name.mOV". The name also holds an earlier dot and has no folder in front.
            EXPECT_EQ(fileKind::of("Mixed.Name." + ext.substr(0, 1) + upper(ext.substr(1))), kind) << ext;
        }
        // Looking up the listed words can't show an extension that the table has and the list
        // lacks; comparing sizes does. The videos list has 13 spaces, so its table must hold 14
        // entries.
        EXPECT_EQ(fileKind::extensions(kind).size(), static_cast<size_t>(std::count(list.begin(), list.end(), ' ') + 1))
            << fileKind::rawValue(kind);
    }
    // 14 + 14 + 19 + 14 + 15 + 17 + 5 over the seven kinds. The total has to be raised by hand
    // together with the lists, so a word dropped from both a list and its table still shows.
    EXPECT_EQ(count, 98u);

    struct Case {
        const char* path;
        FileKind kind;
    } cases[] = {
        {"/h/backup.tar.gz", FileKind::archives},  // only the last extension counts
        {"/h/README", FileKind::other},
        {"/h/firmware.bin", FileKind::other},
        {"/h/.mp4", FileKind::other},  // a leading dot starts a name, not an extension
        {"/h/trailing.", FileKind::other},
        {"/h/clip.mov.part", FileKind::other},
        {"/h/Song.logicx/", FileKind::audio},
        {"/h/dir.mp4/notes", FileKind::other},  // a folder's extension says nothing of what is in it
        {"/h/Movie.MOV", FileKind::videos},
        {"/h/Linux.utm", FileKind::diskImages},
    };
    for (const auto& c : cases) EXPECT_EQ(fileKind::of(c.path), c.kind) << c.path;
}

TEST(FileKind, TablesDoNotOverlapAndCoverWholePackages) {
    std::map<std::string, FileKind> owner;
    for (FileKind kind : fileKind::allCases)
        for (const std::string& ext : fileKind::extensions(kind)) {
            // emplace leaves an existing entry alone, so on a duplicate it->second still names the
            // kind that claimed the extension first, and the message can show both.
            auto [it, fresh] = owner.emplace(ext, kind);
            EXPECT_TRUE(fresh) << ext << " is in " << fileKind::rawValue(it->second) << " and "
                               << fileKind::rawValue(kind);
        }
    EXPECT_TRUE(fileKind::extensions(FileKind::other).empty());
    EXPECT_EQ(packages::packageExtensions().size(), 40u);
    EXPECT_EQ(packages::wholePackageExtensions().size(), 16u);
    // Both directions matter: a package offered whole must also be known as a package, and it must
    // map to a kind other than the catch-all one.
    for (const std::string& ext : packages::wholePackageExtensions()) {
        EXPECT_TRUE(packages::packageExtensions().count(ext)) << ext;
        EXPECT_NE(fileKind::of("x." + ext), FileKind::other) << ext;
    }

    // Raw values must survive the round trip for each kind, and reading them back is strict:
    // "Videos" with a capital and the empty string give no kind.
    for (FileKind kind : fileKind::allCases) EXPECT_EQ(fileKind::fromRawValue(fileKind::rawValue(kind)), kind);
    EXPECT_EQ(fileKind::rawValue(FileKind::diskImages), "diskImages");
    EXPECT_EQ(fileKind::title(FileKind::diskImages), "Disk images and virtual machines");
    EXPECT_FALSE(fileKind::fromRawValue("Videos"));
    EXPECT_FALSE(fileKind::fromRawValue(""));
}

// The order of names in a list doesn't matter, and all three together equal the combined value.
// One empty, unknown or wrongly cased name rejects the whole list instead of being skipped. Thread
// counts follow the processors inside the limits: 0 gives 2, 3 gives 3 and 16 gives 8.
TEST(ClutterParts, ParsesListsAndWalkThreadsStayBetweenTwoAndEight) {
    EXPECT_EQ(ClutterParts::parse("large"), ClutterParts{ClutterParts::large});
    EXPECT_EQ(ClutterParts::parse("downloads,large"), (ClutterParts{ClutterParts::large | ClutterParts::downloads}));
    EXPECT_EQ(ClutterParts::parse("large,duplicates,downloads"), ClutterParts{ClutterParts::all});
    for (const char* bad : {"", "large,", ",large", "Large", "large,files"}) EXPECT_FALSE(ClutterParts::parse(bad)) << bad;

    for (auto [processors, threads] : {std::pair{0, 2}, {1, 2}, {2, 2}, {3, 3}, {8, 8}, {16, 8}})
        EXPECT_EQ(homeWalkThreads(processors), threads) << processors;
}

}  // namespace
}  // namespace kiv
