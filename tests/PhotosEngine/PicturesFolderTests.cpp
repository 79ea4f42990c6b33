/*
 * Runs the engine on a real folder of image files, using a library that treats the Pictures folder
 * below a temporary home as a photo collection. Fetching assets gives the library the identifiers
 * and files it knows; scanning reads the pictures through it, and cleaning asks the confirm
 * callback and then moves files to a Trash in the same home. The tests check grouping on
 * photographs, the facts read from files, access, and that a clean moves the confirmed photos
 * together or not at all. Several need a system Python with Pillow to make their images.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>

#include "PhotosEngine/PhotosEngine.h"
#include "PhotosEngine/PicturesFolderLibrary.h"
#include "PlatformKit/ImageDecoding.h"
#include "PlatformKit/Trash.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {


// A small JPEG written by Pillow: optional EXIF time, offset and orientation.
void writeJPEG(const std::string& path, int w, int h, const std::string& taken = "", const std::string& offset = "",
               int orientation = 0) {
    // The path must contain a slash; what stands before the last one is created as the folder.
    test::makeDirs(path.substr(0, path.rfind('/')));
    // Time and offset go into the EXIF sub-directory under tag 0x8769, orientation into the main
    // one. An empty time or offset, or orientation 0, leaves its tag out, which is how a photo
    // without that fact is made.
    std::string script =
        "import sys; from PIL import Image\n"
        "p, w, h, t, o, r = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5], int(sys.argv[6])\n"
        "e = Image.Exif()\n"
        "sub = {}\n"
        "if t: sub[0x9003] = t\n"
        "if o: sub[0x9011] = o\n"
        "if sub: e[0x8769] = sub\n"
        "if r: e[0x0112] = r\n"
        "Image.linear_gradient('L').resize((w, h)).convert('RGB').save(p, quality=90, exif=e.tobytes())\n";
    auto out = test::shell("/usr/bin/python3 -c " + test::quote(script) + " " + test::quote(path) + " " +
                           std::to_string(w) + " " + std::to_string(h) + " " + test::quote(taken) + " " +
                           test::quote(offset) + " " + std::to_string(orientation));
    // ASSERT macros return from the function they are in, which is why this helper returns void.
    // The script's output is shown as the reason.
    ASSERT_EQ(out.status, 0) << out.out;
}

struct PicturesFolderTest : ::testing::Test {
    // Made by the one test that reads them: each test may run in a process of its own.
    void makePhotographs(const std::string& folder) {
        // Error output is joined to normal output so that a failing script's message reaches the
        // assertion below.
        auto out = test::shell("/usr/bin/python3 " + test::quote(test::sourcePath("tests/PhotosEngine/make_photos.py")) +
                               " " + test::quote(folder) + " 2>&1");
        ASSERT_EQ(out.status, 0) << out.out;
    }

    test::TempDir home{"kiv-home"};
    std::string pictures = home / "Pictures";
    // One entry per confirmation asked, holding the photos it named. The answer below is read at
    // the time of asking, so a test can change it without making a new library.
    std::vector<std::vector<platform::PhotoAsset>> asked;
    bool answer = true;
    std::shared_ptr<platform::Trash> trash = std::make_shared<platform::UserTrash>(home.path(), 0);
    std::shared_ptr<OwnTrashMoves> trashMoves = std::make_shared<OwnTrashMoves>();
    std::shared_ptr<PicturesFolderLibrary> library;
    CancellationFlag flag;

    void SetUp() override { makeLibrary(); }
    // The library takes the trash as it is now. A test that replaces the trash must call this
    // again and then fetch the assets, because the new library starts without knowing any photo.
    void makeLibrary() {
        library = std::make_shared<PicturesFolderLibrary>(
            home.path(), trash,
            [this](const auto& assets) {
                asked.push_back(assets);
                return answer;
            },
            trashMoves, [] { return dateFromSeconds(1e9); });
    }
    // Each call makes a new engine. What has to last from a fetch to a clean, such as which file
    // an identifier means, is kept by the shared library.
    PhotosEngine engine() const { return PhotosEngine(home / "Thumbs", library); }
    std::string name(const ScanItem& item) const {
        // The first 7 characters are the "photos:" prefix, and the rest is the library's
        // identifier. The result is relative to the Pictures folder; the extra 1 drops the slash.
        // An identifier the library cannot resolve gives "?".
        auto p = library->path(item.path.substr(7));
        return p ? p->substr(pictures.size() + 1) : "?";
    }
    ScanItem photoItem(const std::string& relative, const std::string& rule = "photos.similar") {
        // The length is read from the file when the item is made, so this must be called while the
        // file exists. The number stays valid for comparison after the file has gone to the Trash.
        return ScanItem("photos:" + PicturesFolderLibrary::identifier(relative), std::nullopt, std::nullopt,
                        static_cast<std::int64_t>(test::readFile(pictures + "/" + relative).size()), SafetyLevel::review,
                        RemovalMethod::delete_, Privilege::user, rule, "photos:", "r");
    }
};

// The scene a fixture photograph shows.
std::string sceneOf(std::string name) {
    // The extension goes first, then everything from the first underscore: "camera_big_dark.jpg"
    // gives "camera", and "chelsea.heic", without an underscore, gives "chelsea".
    name = name.substr(0, name.find('.'));
    if (name.rfind("motorcycle", 0) == 0) return "motorcycle";
    return name.substr(0, name.find('_'));
}

TEST_F(PicturesFolderTest, ShotsOfOneSceneShareASetAndFlawedPhotosAreFound) {
    makePhotographs(pictures);
    ScanResult result = engine().scan(ScanContext{Locations(home.path(), "/", 0)}, {}, flag);

    std::map<std::string, std::set<std::string>> sets;  // scene → names in its set
    const ScanCategory* similar = nullptr;
    for (const auto& c : result.categories)
        if (c.id == "photos.similar") similar = &c;
    ASSERT_NE(similar, nullptr);
    for (const ScanGroup& g : similar->groups) {
        std::set<std::string> names, scenes;
        for (const ScanItem& i : g.items) {
            names.insert(name(i));
            scenes.insert(sceneOf(name(i)));
        }
        EXPECT_EQ(scenes.size(), 1u) << "different photographs share " << g.id;
        // A second set for one scene would replace the first here. A scene split in two therefore
        // fails the comparison of names below, since neither part holds them all.
        sets[*scenes.begin()] = names;
    }
    using Names = std::set<std::string>;
    // Shifted, brighter, darker and HEIC copies must all end up with the original, so neither
    // exposure nor file format may split a set.
    EXPECT_EQ(sets["chelsea"], (Names{"chelsea.jpg", "chelsea_shifted.jpg", "chelsea_brighter.jpg", "chelsea_darker.jpg",
                                      "chelsea.heic"}));
    EXPECT_EQ(sets["coffee"], (Names{"coffee.jpg", "coffee_q70.jpg", "coffee_shifted.jpg"}));
    EXPECT_EQ(sets["camera"], (Names{"camera.jpg", "camera_big.jpg", "camera_big_dark.jpg", "camera_big_bright.jpg",
                                     "camera_big_blurred.jpg"}));
    EXPECT_EQ(sets["motorcycle"], (Names{"motorcycle_left.jpg", "motorcycle_right.jpg"}));
    // These scenes must be in no set. count is used because the square brackets would insert an
    // empty entry for a missing key.
    EXPECT_EQ(sets.count("astronaut") + sets.count("rocket"), 0u);

    std::map<std::string, std::vector<std::string>> flawed;
    for (const auto& c : result.categories)
        if (c.id != "photos.similar")
            for (const ScanItem& i : c.items()) flawed[c.id].push_back(name(i));
    // The comparison is of the whole map, so an extra flawed photo fails too. chelsea_darker and
    // chelsea_brighter are in a set but must not count as flawed; the three camera shots are
    // listed both there and here.
    EXPECT_EQ(flawed, (std::map<std::string, std::vector<std::string>>{{"photos.blurry", {"camera_big_blurred.jpg"}},
                                                                         {"photos.dark", {"camera_big_dark.jpg"}},
                                                                         {"photos.bright", {"camera_big_bright.jpg"}}}));
    // Items carry the file's length and a thumbnail.
    for (const ScanItem& i : result.items()) {
        EXPECT_EQ(i.bytes, static_cast<std::int64_t>(test::readFile(pictures + "/" + name(i)).size()));
        ASSERT_TRUE(i.iconPath) << name(i);
        auto thumb = platform::readImageFacts(*i.iconPath);
        ASSERT_TRUE(thumb) << name(i);
        // Only the longer side is checked, because the photographs have different proportions.
        EXPECT_EQ(std::max(thumb->width, thumb->height), 96) << name(i);
    }
}

TEST_F(PicturesFolderTest, AssetsAreThePhotosBelowTheFolderWithTheirFacts) {
    writeJPEG(pictures + "/2024/offset.jpg", 40, 30, "2024:05:01 10:00:00", "+02:00");
    writeJPEG(pictures + "/local.jpg", 40, 30, "2024:05:01 10:00:00");
    // The upper-case extension must be accepted. Orientation 6 means the picture is shown turned
    // by a quarter, so 40 × 30 stored pixels are expected as 30 × 40.
    writeJPEG(pictures + "/turned.JPG", 40, 30, "2024:05:01 11:00:00", "+00:00", 6);
    // A screenshot is recognised in two ways, by its folder here and by the file's own name in the
    // next line.
    writeJPEG(pictures + "/Screenshots/s.jpg", 40, 30, "2024:05:01 12:00:00", "+00:00");
    writeJPEG(pictures + "/Screenshot from 2024-05-01.jpg", 40, 30, "2024:05:01 12:00:01", "+00:00");
    // From here to broken.jpg nothing may be listed: a photo in a hidden folder, a link to a photo
    // outside, a text file, and a file whose name says JPEG but whose content does not.
    writeJPEG(pictures + "/.hidden/h.jpg", 40, 30);
    writeJPEG(home / "elsewhere.jpg", 40, 30);
    ASSERT_EQ(::symlink((home / "elsewhere.jpg").c_str(), (pictures + "/link.jpg").c_str()), 0);
    test::writeFile(pictures + "/notes.txt", "not a photo");
    test::writeFile(pictures + "/broken.jpg", "not a jpeg either");
    // A PNG saved without EXIF has no time of its own, so its modification time, set by touch, is
    // expected as its date.
    ASSERT_EQ(test::shell("/usr/bin/python3 -c 'from PIL import Image; Image.new(\"RGB\", (7, 5)).save(\"" + pictures +
                          "/plain.png\")' && touch -d @1700000000 " + test::quote(pictures + "/plain.png"))
                  .status,
              0);

    std::tm local {};
    // tm counts years from 1900 and months from 0, so this is 1 May 2024, 10:00. With tm_isdst at
    // -1, mktime works out itself whether summer time applies. A photo with a time but no offset
    // is read as local time in the same way.
    local.tm_year = 124, local.tm_mon = 4, local.tm_mday = 1, local.tm_hour = 10, local.tm_isdst = -1;
    const double localTen = static_cast<double>(std::mktime(&local));
    struct Expected {
        std::string relative;
        double date;
        std::int64_t w, h;
        bool screenshot;
    };
    // Times with an offset are turned into UTC: 10:00 at +02:00 is 08:00, hence the 7200 seconds
    // taken off.
    std::vector<Expected> expected = {
        {"plain.png", 1700000000, 7, 5, false},
        {"2024/offset.jpg", 1714557600 - 7200, 40, 30, false},
        {"local.jpg", localTen, 40, 30, false},
        {"turned.JPG", 1714561200, 30, 40, false},
        {"Screenshots/s.jpg", 1714564800, 40, 30, true},
        {"Screenshot from 2024-05-01.jpg", 1714564801, 40, 30, true},
    };
    // Assets come back oldest first. The place of local.jpg depends on the machine's time zone, so
    // the order is computed rather than written down.
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.date < b.date; });

    auto assets = library->fetchImageAssets();
    ASSERT_EQ(assets.size(), expected.size());
    for (size_t i = 0; i < assets.size(); ++i) {
        const Expected& e = expected[i];
        SCOPED_TRACE(e.relative);
        EXPECT_EQ(assets[i].localIdentifier, PicturesFolderLibrary::identifier(e.relative));
        EXPECT_EQ(library->path(assets[i].localIdentifier), pictures + "/" + e.relative);
        EXPECT_EQ(assets[i].creationDate, dateFromSeconds(e.date));
        EXPECT_EQ(assets[i].pixelWidth, e.w);
        EXPECT_EQ(assets[i].pixelHeight, e.h);
        EXPECT_EQ((assets[i].mediaSubtypes & platform::PhotoAsset::screenshotSubtype) != 0, e.screenshot);
        EXPECT_FALSE(assets[i].isFavorite);
    }
    // The picture is delivered upright.
    auto turned = library->requestImage(assets[3], 320);
    ASSERT_TRUE(turned);
    // The limit of 320 does not enlarge: the small picture keeps its size, with width and height
    // exchanged by its orientation.
    EXPECT_EQ(turned->width, 30);
    EXPECT_EQ(turned->height, 40);
    // Identifiers are name-based UUIDs of the path below the folder, as Python's uuid5 makes them.
    auto python = test::shell(
        "/usr/bin/python3 -c 'import uuid; print(str(uuid.uuid5(uuid.NAMESPACE_URL, \"2024/offset.jpg\")).upper())'");
    // A UUID is 36 characters long; cutting there also drops the newline that print adds. The
    // suffix completes the form the library uses for its identifiers.
    EXPECT_EQ(PicturesFolderLibrary::identifier("2024/offset.jpg"), python.out.substr(0, 36) + "/L0/001");
    // The subfolder is part of the hashed name, so files of the same name in two folders do not
    // share an identifier.
    EXPECT_NE(PicturesFolderLibrary::identifier("2024/offset.jpg"), PicturesFolderLibrary::identifier("offset.jpg"));
}

TEST_F(PicturesFolderTest, AMissingFolderIsAnEmptyLibraryAndAnUnreadableOneIsRefused) {
    EXPECT_EQ(library->authorizationStatus(), platform::PhotoAuthorizationStatus::authorized);
    EXPECT_TRUE(library->fetchImageAssets().empty());
    EXPECT_TRUE(engine().scan(ScanContext{Locations(home.path(), "/", 0)}, {}, flag).categories.empty());

    test::makeDirs(pictures, 0700);
    // Other users may enter the home folder but not Pictures, which is 0700. The refusal therefore
    // comes from the Pictures folder itself and not from a parent that cannot be reached.
    ASSERT_EQ(::chmod(home.path().c_str(), 0755), 0);
    // The body reports by number: 1 for a wrong status, 2 for a scan that went through, and 0 when
    // the scan threw the expected failure.
    int status = test::asOrdinaryUser([&] {
        PicturesFolderLibrary asNobody(home.path(), trash, {});
        if (asNobody.authorizationStatus() != platform::PhotoAuthorizationStatus::denied) return 1;
        try {
            PhotosEngine(home / "Thumbs", std::make_shared<PicturesFolderLibrary>(home.path(), trash, nullptr))
                .scan(ScanContext{Locations(home.path(), "/", test::nobody)}, {}, CancellationFlag());
            return 2;
        } catch (const PhotosEngine::Failure&) {
            return 0;
        }
    });
    EXPECT_EQ(status, 0);
}

// Fails the move with EIO after `succeed` good ones.
struct FailingTrash final : platform::Trash {
    std::shared_ptr<platform::Trash> real;
    int succeed;
    FailingTrash(std::shared_ptr<platform::Trash> t, int n) : real(std::move(t)), succeed(n) {}
    platform::TrashMove moveEntry(int parent, const std::string& name) override {
        // With 1 the first move compares 1 and goes through, and the second compares 0 and fails.
        // The counter keeps falling, so later moves fail as well.
        if (succeed-- <= 0) return {EIO, {}};
        return real->moveEntry(parent, name);
    }
    platform::TrashMove movePath(const std::string& path) override { return real->movePath(path); }
};

TEST_F(PicturesFolderTest, CleanMovesConfirmedPhotosToTheTrashAllOrNone) {
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg", "gone.jpg"}) writeJPEG(pictures + "/" + n, 40, 30);
    // Fetching teaches the library which file belongs to each identifier, and the clean needs
    // that.
    library->fetchImageAssets();
    ScanItem file("/x/y.jpg", std::nullopt, std::nullopt, 5, SafetyLevel::review, RemovalMethod::delete_,
                  Privilege::user, "files.large", "/x", "r");
    std::vector<ScanItem> items = {photoItem("a.jpg"), photoItem("a.jpg", "photos.dark"), photoItem("b.jpg"),
                                   photoItem("gone.jpg"), file};
    // Removed after the fetch and after its item was made, so the library still knows a photo
    // whose file is no longer there.
    ASSERT_EQ(::unlink((pictures + "/gone.jpg").c_str()), 0);

    // Declined: nothing moves.
    answer = false;
    CleanReport report = engine().clean(items, {}, flag);
    for (size_t i : {0, 1, 2}) EXPECT_EQ(report.results[i].outcome, ItemOutcome::skipped(PicturesFolderLibrary::declinedText));
    EXPECT_EQ(report.results[3].outcome, ItemOutcome::skipped("It is already gone."));
    EXPECT_EQ(report.results[4].outcome, ItemOutcome::skipped("Not a photo."));
    ASSERT_EQ(asked.size(), 1u);
    // Five items lead to one question about two photos: a.jpg is named once, gone.jpg is left out,
    // and the file is no photo.
    EXPECT_EQ(asked[0].size(), 2u);
    EXPECT_TRUE(test::exists(pictures + "/a.jpg") && test::exists(pictures + "/b.jpg"));

    // A move failing half way puts back what already went.
    trash = std::make_shared<FailingTrash>(std::make_shared<platform::UserTrash>(home.path(), 0), 1);
    makeLibrary();
    library->fetchImageAssets();
    answer = true;
    report = engine().clean(items, {}, flag);
    EXPECT_TRUE(report.results[0].outcome.isSkipped());
    EXPECT_NE(report.results[0].outcome.reason().find("Trash"), std::string::npos) << report.results[0].outcome.reason();
    EXPECT_TRUE(test::exists(pictures + "/a.jpg") && test::exists(pictures + "/b.jpg"));
    // The Trash must be empty again: the photo that had moved is back at its old path and no copy
    // stays behind.
    EXPECT_TRUE(test::entries(home / ".Trash").empty());

    // A file swapped for another since the scan is another file: the photo is gone, the file stays.
    trash = std::make_shared<platform::UserTrash>(home.path(), 0);
    makeLibrary();
    library->fetchImageAssets();
    std::string c = pictures + "/c.jpg";
    // The old file is renamed, not deleted, so it still exists and the new c.jpg is a separate
    // file. The path is the same as at the fetch, which shows that a path alone must not be enough
    // to identify a photo.
    ASSERT_EQ(::rename(c.c_str(), (c + ".old").c_str()), 0);
    test::writeFile(c, "another file");
    report = engine().clean({photoItem("c.jpg")}, {}, flag);
    EXPECT_EQ(report.results[0].outcome, ItemOutcome::skipped("It is already gone."));
    EXPECT_EQ(test::readFile(c), "another file");

    // Confirmed: into the Trash, each photo's bytes once.
    report = engine().clean(items, {}, flag);
    EXPECT_EQ(report.results[0].outcome, ItemOutcome::removed(items[0].bytes));
    EXPECT_EQ(report.results[1].outcome, ItemOutcome::removed(0));
    EXPECT_EQ(report.results[2].outcome, ItemOutcome::removed(items[2].bytes));
    // The last fetch ran after gone.jpg was removed, so this library has never listed it. The
    // outcome is the same as for a photo that was known and then vanished.
    EXPECT_EQ(report.results[3].outcome, ItemOutcome::skipped("It is already gone."));
    EXPECT_EQ(report.freedBytes(), items[0].bytes + items[2].bytes);
    EXPECT_FALSE(test::exists(pictures + "/a.jpg") || test::exists(pictures + "/b.jpg"));
    auto trashed = test::entries(home / ".Trash");
    // Sorted before comparing, so the order in which the folder is read does not matter.
    std::sort(trashed.begin(), trashed.end());
    EXPECT_EQ(trashed, (std::vector<std::string>{"a.jpg", "b.jpg"}));
    // A completed move is noted in the shared record under its name in the Trash and the time from
    // the fixed clock. The record outlives the libraries rebuilt during this test.
    EXPECT_TRUE(trashMoves->contains("a.jpg", dateFromSeconds(1e9)));
}

}  // namespace
}  // namespace kiv
