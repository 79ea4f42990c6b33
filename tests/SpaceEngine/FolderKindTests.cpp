/*
 * Checks how a path is sorted into a folder kind and how the kinds are presented. The first test
 * pins the ordered list of kinds with their ids, titles and symbols, and the way back from a raw
 * value. The second runs a table of path strings through one classifying call with a fixed home
 * folder and compares the kind that comes back, or its absence. The tests never create these paths
 * on disk.
 */
#include <gtest/gtest.h>

#include "SpaceEngine/FolderKind.h"

namespace kiv {
namespace {

TEST(FolderKind, CasesTitlesAndSymbols) {
    // Collected in the order of allCases, so a swapped pair fails the comparison just as a changed
    // title does.
    std::vector<std::tuple<std::string, std::string, std::string>> got;
    for (FolderKind k : folderkind::allCases) {
        got.emplace_back(folderkind::id(k), folderkind::title(k), folderkind::symbol(k));
        EXPECT_EQ(folderkind::fromRawValue(folderkind::rawValue(k)), k);
    }
    EXPECT_EQ(got, (std::vector<std::tuple<std::string, std::string, std::string>>{
                       {"apps", "Apps", "square.grid.2x2"},
                       {"documents", "Documents", "doc.text"},
                       {"media", "Photos, music and video", "photo.on.rectangle"},
                       {"downloads", "Downloads and installers", "arrow.down.circle"},
                       {"developer", "Developer files", "hammer"},
                       {"caches", "Caches and logs", "archivebox"},
                       {"cloud", "Cloud drives", "icloud"},
                   }));
    // A title does not work as a raw value: `Apps` is the first kind's title, and it yields no
    // kind.
    EXPECT_EQ(folderkind::fromRawValue("Apps"), std::nullopt);
}

// Several paths satisfy more than one rule, and the expected kind shows which rule is asked first.
// `holiday.JPG` in Documents is media, so the name wins there, while `film.mp4` in Downloads stays
// downloads, so that folder wins over the name.
TEST(FolderKind, FirstMatchingRuleDecides) {
    using K = FolderKind;
    // An absent kind means that no rule claims the path, as for `DownloadsOld`, which merely
    // begins like a known folder. The last literal is split because E is a hex digit and would
    // otherwise be read into the escape before it.
    const std::vector<std::pair<std::string, std::optional<K>>> rows = {
        // The order of the rules.
        {"/Users/me/Library/Caches/SomeApp/photo.jpg", K::caches},
        {"/Applications/Tool.app/Contents/Developer", K::apps},
        {"/Users/me/Applications/Tool.app", K::apps},
        {"/Users/me/Documents/holiday.JPG", K::media},
        {"/Users/me/Documents/report.pages", K::documents},
        {"/Users/me/Documents/site/node_modules", K::developer},
        {"/Users/me/Projects/App/DerivedData", K::developer},
        {"/Users/me/Downloads/film.mp4", K::downloads},
        {"/Users/me/Desktop/setup.dmg", K::downloads},
        {"/Users/me/Dropbox/notes.pdf", K::cloud},
        {"/Users/me/DownloadsOld", std::nullopt},
        {"/Users/me/Library/Application Support/Tool", std::nullopt},
        {"/Users/me/Projects/Cache", K::caches},
        {"/Users/me/.bashrc", std::nullopt},
        // One row per rule and folder.
        {"/Users/me/Library/Mobile Documents/com~apple~CloudDocs", K::cloud},
        {"/Users/me/Library/CloudStorage", K::cloud},
        {"/Users/me/Library/Logs/x.log", K::caches},
        {"/Users/me/.cache/pip", K::caches},
        {"/Users/me/.npm/_cacache/index", K::caches},
        {"/Library/Caches/com.apple.x", K::caches},
        {"/Library/Logs", K::caches},
        {"/private/var/log/system.log", K::caches},
        {"/Users/me/Work/CACHES", K::caches},
        {"/Applications", K::apps},
        {"/Users/me/Library/Developer/Xcode", K::developer},
        {"/Users/me/Developer", K::developer},
        {"/Users/me/.cargo/registry", K::developer},
        {"/Users/me/.rustup", K::developer},
        {"/Users/me/.gradle/caches2", K::developer},
        {"/Users/me/.m2/repository", K::developer},
        {"/opt/homebrew/Cellar", K::developer},
        {"/Library/Developer/CommandLineTools", K::developer},
        {"/Users/me/src/x/.git", K::developer},
        {"/Users/me/src/x/Pods", K::developer},
        {"/Users/me/src/x/.build", K::developer},
        {"/Users/me/src/x/venv", K::developer},
        {"/Users/me/src/x/.venv", K::developer},
        {"/Users/me/src/x/App.xcodeproj", K::developer},
        {"/Users/me/src/x/App.xcworkspace", K::developer},
        {"/Users/me/Archives/App.xcarchive", K::developer},
        {"/Users/me/Downloads", K::downloads},
        {"/Users/me/tmp/disk.iso", K::downloads},
        {"/Users/me/tmp/a.zip", K::downloads},
        {"/Users/me/tmp/Xcode.xip", K::downloads},
        {"/Users/me/tmp/a.pkg", K::downloads},
        {"/Users/me/Pictures", K::media},
        {"/Users/me/Movies/x", K::media},
        {"/Users/me/Music/x", K::media},
        {"/Volumes/Disk/Photos.photoslibrary", K::media},
        {"/Users/me/tmp/song.FLAC", K::media},
        {"/Users/me/Documents", K::documents},
        {"/Users/me/Desktop/x", K::documents},
        {"/Users/me/tmp/data.csv", K::documents},
        {"/Users/me/tmp/notes.md", K::documents},
        // Folder tests keep case and whole components; the name test lowers case.
        {"/users/me/Downloads/x", std::nullopt},
        {"/Users/me/documents/x", std::nullopt},
        {"/Applicationsx/y", std::nullopt},
        {"/Users/me/.app", std::nullopt},
        {"/Users/me/tmp/talk.\xE2\x84\xAA" "EY", K::documents},  // the Kelvin sign lowers to "k"
    };
    // The home folder is passed in, so `/users/me/Downloads/x` lies outside it and gets no kind. A
    // failed row prints its path and the loop goes on.
    for (const auto& [path, kind] : rows) EXPECT_EQ(folderkind::of(path, "/Users/me"), kind) << path;
}

}  // namespace
}  // namespace kiv
