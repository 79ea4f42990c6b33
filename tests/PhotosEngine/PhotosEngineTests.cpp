/*
 * Drives the photos engine against an in-memory photo library whose items, access status and
 * deletion answer the tests set directly. Painted bitmaps go in as photos, a scan reads and
 * compares them and writes thumbnails below a temporary home, and the tests check the resulting
 * categories, sets and progress. Cleaning takes scan items back to the library as one deletion
 * request and turns its answer into an outcome per item. The fixture's engine and library live for
 * a whole test, so changes to the library between calls affect the next scan or clean.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "CleanerCore/Cancelled.h"
#include "CleanerCore/History.h"
#include "PhotosEngine/PhotosEngine.h"
#include "PlatformKit/ImageDecoding.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

using platform::Bitmap;
using platform::FakePhotoLibrary;
using platform::PhotoAuthorizationStatus;

// Width is widened to size_t before multiplying, so the byte count is not computed in int. Three
// equal bytes a pixel give a flat grey without edges.
Bitmap solid(int w, int h, std::uint8_t v) { return Bitmap{w, h, std::vector<std::uint8_t>(size_t(w) * h * 3, v)}; }

// A picture with edges, so it is neither flat nor blurry; `seed` makes another scene.
Bitmap scene(int w, int h, int seed) {
    Bitmap b{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A checkerboard whose cells grow with the seed: 8 × 5 pixels for 0, 9 × 7 for 1, 11 ×
            // 11 for 3. Seeds therefore differ in layout as well as in their constant green value,
            // and two pictures of one seed and size are identical.
            bool on = ((x / (8 + seed)) + (y / (5 + 2 * seed))) % 2 == 0;
            auto v = static_cast<std::uint8_t>(on ? 200 : 40);
            b.rgb.insert(b.rgb.end(), {v, static_cast<std::uint8_t>(seed * 60 % 256), static_cast<std::uint8_t>(255 - v)});
        }
    return b;
}

// Integer division keeps the pattern but takes it close to black: 200 becomes 16 and 40 becomes 3.
// The bitmap is taken by value, so the caller's picture stays bright.
Bitmap dim(Bitmap b) {
    for (auto& v : b.rgb) v = static_cast<std::uint8_t>(v / 12);
    return b;
}

// The asset's pixel size is set apart from the bitmap's, so a 400 × 300 picture can stand for a
// 4000 × 3000 photo without painting 12 million pixels. The single resource's length is what a
// scan later reports as the item's bytes.
FakePhotoLibrary::Item item(std::string id, double seconds, Bitmap image, std::int64_t w = 4000, std::int64_t h = 3000,
                            std::int64_t bytes = 1000) {
    FakePhotoLibrary::Item i;
    i.asset.localIdentifier = std::move(id);
    i.asset.creationDate = dateFromSeconds(seconds);
    i.asset.pixelWidth = w;
    i.asset.pixelHeight = h;
    i.image = std::move(image);
    i.resources = {{platform::photoResourceType, bytes}};
    return i;
}

struct PhotosEngineTest : ::testing::Test {
    test::TempDir home{"kiv-photos"};
    // Members are initialised in the order they are declared: this path needs home, and the engine
    // below needs both the path and the library.
    std::string thumbs = home / "Library/Application Support/Kiv Tidewell/Thumbs";
    std::shared_ptr<FakePhotoLibrary> library = std::make_shared<FakePhotoLibrary>();
    // The date formatter is replaced by one that prints seconds, so titles do not depend on locale
    // or time zone: second 5 gives "at 5.000000".
    PhotosEngine engine{thumbs, library, [](Date d) { return "at " + std::to_string(secondsSince1970(d)); }};
    CancellationFlag flag;

    ScanContext context(std::vector<IgnoreRule> ignore = {}) {
        ScanContext c{Locations(home.path(), "/", 0)};
        c.ignoreRules = std::move(ignore);
        return c;
    }
    ScanResult scan(const ProgressCallback& progress = {}) { return engine.scan(context(), progress, flag); }
};

// The pointer refers into the result passed in, so that result must outlive it. Null means the
// scan produced no such category, which some tests expect.
const ScanCategory* category(const ScanResult& r, const std::string& id) {
    for (const auto& c : r.categories)
        if (c.id == id) return &c;
    return nullptr;
}

TEST_F(PhotosEngineTest, AccessThatIsMissingOrRefusedEndsTheScanBeforeAnythingIsWritten) {
    test::writeFile(thumbs + "/old.kivthumb.png", "x");
    struct Case {
        // For the two refused states a request would be granted. A scan that asked again would
        // therefore show twice: in the request count and by not throwing.
        PhotoAuthorizationStatus status, afterRequest;
        int requests;
        bool allowed;
    } cases[] = {
        {PhotoAuthorizationStatus::denied, PhotoAuthorizationStatus::authorized, 0, false},
        {PhotoAuthorizationStatus::restricted, PhotoAuthorizationStatus::authorized, 0, false},
        {PhotoAuthorizationStatus::notDetermined, PhotoAuthorizationStatus::denied, 1, false},
        {PhotoAuthorizationStatus::notDetermined, PhotoAuthorizationStatus::limited, 1, true},
    };
    // The order of the cases matters: the refused ones expect the old thumbnail to survive, and
    // the allowed one, which comes last, deletes it.
    for (const Case& c : cases) {
        library->status = c.status;
        library->statusAfterRequest = c.afterRequest;
        library->requests = 0;
        if (c.allowed) {
            // The library is empty, so limited access gives an empty result rather than an error,
            // yet the scan still clears the old thumbnail and leaves the folder in place.
            EXPECT_TRUE(scan().categories.empty());
            EXPECT_FALSE(test::exists(thumbs + "/old.kivthumb.png"));
            EXPECT_TRUE(test::exists(thumbs));
        } else {
            try {
                scan();
                ADD_FAILURE() << "scanned without access";
            } catch (const PhotosEngine::Failure& f) {
                EXPECT_EQ(f.kind(), PhotosEngine::Failure::Kind::noAccess);
                EXPECT_STREQ(f.what(), "Kiv Tidewell may not read your photo library. Allow it in System Settings › "
                                       "Privacy & Security › Photos, then scan again.");
            }
            EXPECT_TRUE(test::exists(thumbs + "/old.kivthumb.png"));
        }
        EXPECT_EQ(library->requests, c.requests);
    }
    library->status = PhotoAuthorizationStatus::notDetermined;
    EXPECT_EQ(engine.access(), PhotosEngine::Access::notAsked);
}

TEST_F(PhotosEngineTest, EmptyingTheThumbsFolderNeverFollowsALink) {
    test::writeFile(home / "keep/inside.txt", "mine");
    test::writeFile(thumbs + "/stale.kivthumb.png", "x");
    // A link inside the thumbs folder must be removed as a link. Following it would delete
    // inside.txt, which is read back only after the second scan and so covers both situations.
    ASSERT_EQ(::symlink((home / "keep").c_str(), (thumbs + "/link").c_str()), 0);
    scan();
    EXPECT_TRUE(test::entries(thumbs).empty());
    // The whole folder swapped for a link: the link goes, not what it points at.
    test::shell("rm -rf " + test::quote(thumbs));
    ASSERT_EQ(::symlink((home / "keep").c_str(), thumbs.c_str()), 0);
    scan();
    EXPECT_EQ(test::readFile(home / "keep/inside.txt"), "mine");
    struct stat st {};
    // lstat looks at the entry itself. A plain stat would also report a directory if the link were
    // still there, because the link points at one.
    ASSERT_EQ(::lstat(thumbs.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// The support folder behind a link, as /var is on macOS: old thumbnails still go at a new scan.
TEST_F(PhotosEngineTest, ThumbnailsInASupportFolderBehindALinkAreClearedByANewScan) {
    test::makeDirs(home / "RealSupport/Thumbs");
    test::makeDirs(home / "Library/Application Support");
    // Here the link is a parent of the thumbs folder, not the folder itself. Refusing links
    // anywhere in the path would leave old thumbnails behind, while the test above forbids
    // following the last component.
    ASSERT_EQ(::symlink((home / "RealSupport").c_str(), (home / "Library/Application Support/Kiv Tidewell").c_str()), 0);
    test::writeFile(home / "RealSupport/Thumbs/old.kivthumb.png", "x");
    library->items.push_back(item("A", 1000, scene(64, 48, 0)));
    scan();
    EXPECT_FALSE(test::exists(home / "RealSupport/Thumbs/old.kivthumb.png"));
    EXPECT_TRUE(test::exists(home / "RealSupport/Thumbs"));
}

TEST_F(PhotosEngineTest, ReportsProgressEveryTwentyFivePhotosThenCompares) {
    for (int i = 0; i < 60; ++i) library->items.push_back(item("P" + std::to_string(i), i * 1000.0, scene(64, 48, i % 5)));
    std::vector<ScanProgress> seen;
    scan([&](const ScanProgress& p) { seen.push_back(p); });
    // Reports come before photos 0, 25 and 50, and one more when comparing begins. There is none
    // for 60 of 60, because 60 is not a multiple of 25.
    ASSERT_EQ(seen.size(), 4u);
    const char* details[] = {"0 of 60", "25 of 60", "50 of 60"};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(seen[k].phase, "Looking at your photos");
        EXPECT_EQ(seen[k].detail, details[k]);
        // The multiplication is done first and the division is by a double, so k = 1 gives 25 /
        // 60.0, about 0.417, rather than an integer zero.
        EXPECT_DOUBLE_EQ(*seen[k].fraction, k * 25 / 60.0);
        EXPECT_EQ(seen[k].itemsFound, k * 25);
    }
    // The comparing phase has no known length: detail and fraction are absent and the counters go
    // back to 0.
    EXPECT_EQ(seen[3], (ScanProgress{"Comparing photos", std::nullopt, std::nullopt, 0, 0}));
}

TEST_F(PhotosEngineTest, StoppingWhilePhotosAreReadStopsBeforeTheNextAndGivesNoResult) {
    for (int i = 0; i < 20; ++i) library->items.push_back(item("P" + std::to_string(i), i, scene(64, 48, 1)));
    std::vector<std::string> asked;
    library->onRequestImage = [&](const platform::PhotoAsset& a, double) {
        asked.push_back(a.localIdentifier);
        // The flag is raised while P4 is being requested. That request has already been recorded,
        // so five names, P0 to P4, are expected and P5 must not be asked for. With 20 photos no
        // second progress report is due, so the flag has to be checked between photos and not only
        // at reports.
        if (a.localIdentifier == "P4") flag.cancel();
    };
    EXPECT_THROW(scan(), Cancelled);
    EXPECT_EQ(asked.size(), 5u);
}

TEST_F(PhotosEngineTest, BuildsSetsBestFirstAndFlawCategoriesWithThumbnails) {
    // S1 and S2 show the same picture five seconds apart and form the set. DARK is close in time
    // but flat, and OTHER shows another scene, so neither joins them.
    library->items = {
        item("S1", 0, scene(400, 300, 1), 4000, 3000, 500),
        item("S2", 5, scene(400, 300, 1), 4000, 3000, 600),
        item("DARK", 8, solid(400, 300, 5), 4000, 3000, 700),
        item("OTHER", 20, scene(400, 300, 3)),
        item("SMALL", 30, solid(400, 300, 250), 500, 500),
    };
    library->items[1].asset.isFavorite = true;
    library->items[4].asset.creationDate.reset();
    ScanResult r = scan();
    // Only the set and the dark photo appear. SMALL is nearly white, but at 500 × 500 pixels it is
    // not listed as too bright. Its missing date is not what keeps it out, since an undated photo
    // is listed as dark in the next test.
    ASSERT_EQ(r.categories.size(), 2u);
    const ScanCategory& similar = r.categories[0];
    EXPECT_EQ(similar.id, "photos.similar");
    EXPECT_EQ(similar.title, "Similar photos");
    ASSERT_EQ(similar.groups.size(), 1u);
    // Set ids count from zero. The item id below joins the category id and the path with a bar,
    // which keeps it distinct when one photo is listed in two categories.
    EXPECT_EQ(similar.groups[0].id, "photos.set.0");
    EXPECT_EQ(similar.groups[0].title, "2 similar photos");
    const ScanItem& best = similar.groups[0].items[0];
    EXPECT_EQ(best.path, "photos:S2");  // the favourite
    EXPECT_EQ(best.id, "photos.similar|photos:S2");
    EXPECT_EQ(best.title, "at 5.000000");
    EXPECT_EQ(best.subtitle, "4000 × 3000 · The best of the set");
    EXPECT_EQ(best.bytes, 600);
    EXPECT_EQ(best.safety, SafetyLevel::review);
    EXPECT_EQ(best.anchor, "photos:");
    EXPECT_EQ(best.modified, dateFromSeconds(5));
    EXPECT_EQ(similar.groups[0].items[1].subtitle, "4000 × 3000 · Similar");
    // Even the lesser photos of a set are not preselected; choosing what to delete is left to the
    // user.
    EXPECT_TRUE(r.defaultSelection().empty());

    const ScanCategory& dark = r.categories[1];
    EXPECT_EQ(dark.id, "photos.dark");
    EXPECT_EQ(dark.symbol, "moon");
    ASSERT_EQ(dark.groups.size(), 1u);
    EXPECT_EQ(dark.groups[0].id, "photos.dark");
    EXPECT_EQ(dark.groups[0].title, "");
    ASSERT_EQ(dark.groups[0].items.size(), 1u);
    EXPECT_EQ(dark.groups[0].items[0].subtitle, "4000 × 3000 · Too dark");

    // Each thumbnail is a real PNG of about 96 pixels.
    ASSERT_TRUE(best.iconPath);
    EXPECT_EQ(*best.iconPath, thumbs + "/S2.kivthumb.png");
    auto facts = platform::readImageFacts(*best.iconPath);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->format, platform::ImageFormat::png);
    EXPECT_EQ(facts->width, 96);
    // The longer side is brought to 96 and the other follows in proportion: 300 × 96 / 400 = 72.
    EXPECT_EQ(facts->height, 72);
}

TEST_F(PhotosEngineTest, APhotoInASetAndFlawedIsListedTwiceAndAPhotoWithoutDateIsTitledSo) {
    library->items = {item("A", 0, dim(scene(400, 300, 2))), item("B", 1, dim(scene(400, 300, 2)))};
    library->items.push_back(item("N", 0, dim(scene(400, 300, 2))));
    library->items.back().asset.creationDate.reset();
    ScanResult r = scan();
    ASSERT_NE(category(r, "photos.similar"), nullptr);
    // The three photos hold the same dimmed picture, so all are dark, but only A and B have a date
    // and can be placed in a set. N was added last and is listed last.
    auto darkItems = category(r, "photos.dark")->items();
    ASSERT_EQ(darkItems.size(), 3u);
    EXPECT_EQ(darkItems[2].title, "No date");
    EXPECT_EQ(darkItems[2].modified, std::nullopt);
    auto inSet = category(r, "photos.similar")->items();
    EXPECT_EQ(inSet.size(), 2u);  // the undated photo is in no set
    EXPECT_EQ(inSet[0].path, darkItems[0].path);
    // The same photo has the same path in both categories but a different id, so a selection can
    // tell the two rows apart.
    EXPECT_NE(inSet[0].id, darkItems[0].id);
}

TEST_F(PhotosEngineTest, APhotoNeverMeasuredIsNotCalledTooDarkButStillJoinsItsSet) {
    // Over 107 times wider than high: the analysis image is 320 × 2.
    library->items = {item("W1", 0, scene(3200, 20, 1), 32000, 200), item("W2", 1, scene(3200, 20, 1), 32000, 200)};
    ScanResult r = scan();
    EXPECT_EQ(category(r, "photos.dark"), nullptr);
    ASSERT_NE(category(r, "photos.similar"), nullptr);
    EXPECT_EQ(category(r, "photos.similar")->items().size(), 2u);
}

TEST(FeaturePrints, AreBlindToExposureAndGiveNoneForAFlatPicture) {
    auto a = platform::makeFeaturePrint(scene(400, 300, 1)), b = platform::makeFeaturePrint(scene(400, 300, 2));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->requestRevision, 2);
    // The picture at a twelfth of its brightness must stay within 0.05 of the original, while
    // another scene must be more than 0.35 away. The wide gap between the two limits is what lets
    // a set hold differently exposed shots.
    EXPECT_LT(*platform::computeDistance(*a, *platform::makeFeaturePrint(dim(scene(400, 300, 1)))), 0.05f);
    EXPECT_GT(*platform::computeDistance(*a, *b), 0.35f);
    EXPECT_FALSE(platform::makeFeaturePrint(solid(40, 30, 0)));
    EXPECT_FALSE(platform::makeFeaturePrint(solid(40, 30, 255)));
    EXPECT_FALSE(platform::makeFeaturePrint(Bitmap{}));
    // Both prints state revision 2, but this one has a single value. Prints of different lengths
    // have no distance, so the result is empty rather than a number.
    EXPECT_FALSE(platform::computeDistance(*a, platform::FeaturePrint{2, {1.0f}}));
}

TEST_F(PhotosEngineTest, IgnoredAndLostMembersThinOutSetsWhoseNumbersStay) {
    using photos::Reading;
    auto reading = [](std::string id, double s, double sharpness) {
        return Reading{std::move(id), dateFromSeconds(s), 1000, false, false, sharpness, 0.5, std::nullopt, true};
    };
    std::vector<Reading> readings = {reading("A1", 0, 10), reading("A2", 1, 5), reading("B1", 2, 50),
                                     reading("B2", 3, 40), reading("B3", 4, 30)};
    // Building the result looks the photos up in the library again by id, so each reading needs an
    // item there.
    for (auto& r : readings) library->items.push_back(item(r.id, 0, scene(40, 30, 1)));
    // Sets hold indices into the readings, best first. They are given by hand and passed straight
    // to buildResult, so the outcome does not depend on how pictures are compared.
    std::vector<std::vector<size_t>> sets = {{0, 1}, {2, 3, 4}};
    // B1 is the best of its set, but its photo is gone by the time the result is built.
    library->deleted = {"B1"};
    IgnoreRule ignoreA2{std::nullopt, IgnoreRule::Kind::path, "photos:A2", "A2", now()};
    ScanResult r = engine.buildResult(readings, sets, context({ignoreA2}));
    // The first set loses A2 to the ignore rule, and a single photo is no set, so it disappears.
    // The second loses B1 and keeps B2 and B3. Its title counts the two that remain, but its id
    // stays photos.set.1, the position it had before thinning.
    ASSERT_EQ(r.categories.size(), 1u);
    ASSERT_EQ(r.categories[0].groups.size(), 1u);
    const ScanGroup& g = r.categories[0].groups[0];
    EXPECT_EQ(g.id, "photos.set.1");
    EXPECT_EQ(g.title, "2 similar photos");
    // The label belonged to B1. It must not pass to B2, which was never judged the best of the
    // whole set.
    for (const ScanItem& i : g.items) EXPECT_EQ(i.subtitle->find("The best of the set"), std::string::npos);
}

TEST_F(PhotosEngineTest, CleanDeletesEachPhotoOnceAndSkipsWhatIsNoPhotoOrAlreadyGone) {
    library->items = {item("A", 0, solid(4, 4, 1)), item("B", 0, solid(4, 4, 1)), item("C", 0, solid(4, 4, 1))};
    library->deleted = {"C"};
    auto photo = [](std::string id, std::string rule, std::int64_t bytes) {
        return ScanItem("photos:" + id, "t", std::nullopt, bytes, SafetyLevel::review, RemovalMethod::delete_,
                        Privilege::user, rule, "photos:", "r");
    };
    ScanItem file("/Users/ann/x.jpg", std::nullopt, std::nullopt, 9, SafetyLevel::review, RemovalMethod::delete_,
                  Privilege::user, "files.large", "/Users/ann", "r");
    // A is listed twice, as a photo found in a set and also too dark would be. The file is no
    // photo, and C is already deleted in the library.
    std::vector<ScanItem> items = {photo("A", "photos.similar", 100), photo("A", "photos.dark", 100), file,
                                   photo("B", "photos.blurry", 50), photo("C", "photos.bright", 70)};
    std::vector<ScanProgress> seen;
    CleanReport report = engine.clean(items, [&](const ScanProgress& p) { seen.push_back(p); }, flag);
    ASSERT_EQ(report.results.size(), 5u);
    // Results keep the order of the items. The first row for A carries its 100 bytes and the
    // second 0, so the total is 100 + 50 = 150 and not 250.
    EXPECT_EQ(report.results[0].outcome, ItemOutcome::removed(100));
    EXPECT_EQ(report.results[1].outcome, ItemOutcome::removed(0));
    EXPECT_EQ(report.results[2].outcome, ItemOutcome::skipped("Not a photo."));
    EXPECT_EQ(report.results[3].outcome, ItemOutcome::removed(50));
    EXPECT_EQ(report.results[4].outcome, ItemOutcome::skipped("It is already gone."));
    EXPECT_EQ(report.freedBytes(), 150);
    EXPECT_FALSE(report.cancelled);
    // One request holds both photos, with A named once and C left out, so the user is asked to
    // confirm a single time.
    EXPECT_EQ(library->deletions, (std::vector<std::vector<std::string>>{{"A", "B"}}));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].phase, "Waiting for Photos to confirm");

    // Refused: every photo skipped with the library's text, or a sentence of our own without one.
    library->deleted.clear();
    // The library's answer is a success flag and an optional text. On refusal the text becomes the
    // reason for the photos, while the file keeps its own reason.
    library->deletion = {false, "The user declined."};
    report = engine.clean({photo("A", "photos.similar", 100), file}, {}, flag);
    EXPECT_EQ(report.results[0].outcome, ItemOutcome::skipped("The user declined."));
    EXPECT_EQ(report.results[1].outcome, ItemOutcome::skipped("Not a photo."));
    library->deletion = {false, std::nullopt};
    EXPECT_EQ(engine.clean({photo("A", "photos.similar", 100)}, {}, flag).results[0].outcome,
              ItemOutcome::skipped("Photos did not remove them."));

    // Nothing that is a photo: no request at all.
    library->deletions.clear();
    report = engine.clean({file, file}, {}, flag);
    // Items that are no photos still get a result each, even though the library is not asked to
    // delete anything.
    EXPECT_EQ(report.results.size(), 2u);
    EXPECT_EQ(report.results[1].outcome, ItemOutcome::skipped("Not a photo."));
    EXPECT_TRUE(library->deletions.empty());
}

}  // namespace
}  // namespace kiv
