/*
 * Checks how pictures are measured, along with the naming, dating and turning of photos. A bitmap
 * is first drawn as a grey buffer of at most 256 pixels a side; from that buffer come brightness,
 * the mean grey as a share of 255, and sharpness, the variance of the Laplacian over the interior
 * pixels. Small synthetic bitmaps give values that can be worked out by hand, and one real picture
 * is compared with numpy. That comparison needs python3 with numpy and the sample picture
 * installed at the path it names.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "PhotosEngine/PhotoReadings.h"
#include "PlatformKit/Bitmap.h"
#include "PlatformKit/ImageDecoding.h"
#include "TestSupport/TestSupport.h"

namespace kiv::photos {
namespace {

using platform::Bitmap;

// Pixels are stored row by row with three bytes each, so rgb must hold w × h × 3 bytes to agree
// with the stated size.
Bitmap filled(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    Bitmap image{w, h, {}};
    for (int i = 0; i < w * h; ++i) image.rgb.insert(image.rgb.end(), {r, g, b});
    return image;
}

Bitmap checkerboard(int w, int h) {
    Bitmap image{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The top left pixel is black. An odd side therefore leaves more black than white: 3 ×
            // 3 has five black and four white, which gives the brightness 4/9 expected below.
            std::uint8_t v = (x + y) % 2 ? 255 : 0;
            image.rgb.insert(image.rgb.end(), {v, v, v});
        }
    return image;
}

// A picture with something in it at every scale, so that squeezing it changes its measures.
Bitmap pattern(int w, int h) {
    Bitmap image{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // For x = 10 and y = 5 the sum is 70 + 65 + 50 = 185, giving the pixel (185, 70, 92).
            // The three channels differ, so the grey weights matter too.
            auto v = static_cast<std::uint8_t>((x * 7 + y * 13 + (x * y) % 97) % 256);
            image.rgb.insert(image.rgb.end(), {v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(v / 2)});
        }
    return image;
}

// A white interior pixel of the checkerboard has four black neighbours, so its Laplacian is -4 ×
// 255 = -1020; a black one gives +1020. The mean is 0 and the variance 1020². A side shorter than
// three has no interior pixel, so the picture is marked as not measured and both values stay 0.
TEST(Measures, OfPlainPicturesAndPicturesTooSmallToMeasure) {
    struct Case {
        const char* name;
        Bitmap image;
        double sharpness;
        double brightness;
        // Tells a real zero from no measurement: the black picture also has zeros, but was
        // measured.
        bool measured;
    } cases[] = {
        {"uniform grey", filled(64, 48, 128, 128, 128), 0, 128.0 / 255, true},
        // Every interior Laplacian is ±4 × 255, half of each sign.
        {"one-pixel checkerboard", checkerboard(64, 64), 1020.0 * 1020.0, 127.5 / 255, true},
        {"white", filled(40, 40, 255, 255, 255), 0, 1.0, true},
        {"black", filled(40, 40, 0, 0, 0), 0, 0.0, true},
        {"2 × 1000", checkerboard(2, 1000), 0, 0, false},
        {"1000 × 2", checkerboard(1000, 2), 0, 0, false},
        // One interior pixel: its Laplacian is large, but the variance of one value is 0.
        {"3 × 3", checkerboard(3, 3), 0, (4 * 255.0) / 9 / 255, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Measures m = analyse(c.image);
        EXPECT_NEAR(m.sharpness, c.sharpness, 1e-6);
        EXPECT_NEAR(m.brightness, c.brightness, 1e-9);
        EXPECT_EQ(m.measured, c.measured);
    }
}

TEST(Measures, ALargePictureIsMeasuredAt256By256) {
    Bitmap big = pattern(1000, 800);
    auto grey = platform::drawGrey(big, 256, 256);
    ASSERT_TRUE(grey);
    // Exact equality holds because both sides run the same drawing and the same measure on it.
    EXPECT_EQ(analyse(big), measure(grey->data(), 256, 256));
    // Each side is clamped on its own: 320 × 240 is squeezed to 256 × 240.
    Bitmap wide = pattern(320, 240);
    auto squeezed = platform::drawGrey(wide, 256, 240);
    EXPECT_EQ(analyse(wide), measure(squeezed->data(), 256, 240));
    // Scaling in proportion would give 240 × 256 / 320 = 192 rows. The results must differ, which
    // shows that the shape is not kept.
    EXPECT_NE(analyse(wide), measure(platform::drawGrey(wide, 256, 192)->data(), 256, 192));
}

TEST(Measures, SharpnessEqualsNumpysOnTheSameGreyBuffer) {
    test::TempDir dir;
    auto image = platform::decodeImage("/usr/lib/python3/dist-packages/skimage/data/astronaut.png", 320);
    ASSERT_TRUE(image);
    // Both sides measure this one buffer, so a difference can come only from the arithmetic and
    // not from decoding or scaling.
    auto grey = platform::drawGrey(*image, 256, 256);
    ASSERT_TRUE(grey);
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before Python reads it.
    std::ofstream(dir / "grey.raw", std::ios::binary).write(reinterpret_cast<const char*>(grey->data()), 256 * 256);
    // The slices add the four neighbours of each interior pixel and take away four times its own
    // value. numpy's var divides by the number of values, not by one less, so measure must do the
    // same. Printing with repr keeps enough digits to read the doubles back exactly.
    auto out = test::shell(
        "/usr/bin/python3 -c 'import numpy as np, sys; g = np.fromfile(sys.argv[1], np.uint8).reshape(256, 256)"
        ".astype(np.float64); l = g[:-2,1:-1] + g[2:,1:-1] + g[1:-1,:-2] + g[1:-1,2:] - 4 * g[1:-1,1:-1]; "
        "print(repr(l.var()), repr(g.mean() / 255))' " + test::quote(dir / "grey.raw"));
    ASSERT_EQ(out.status, 0) << out.out;
    double numpySharpness = 0, numpyBrightness = 0;
    ASSERT_EQ(std::sscanf(out.out.c_str(), "%lf %lf", &numpySharpness, &numpyBrightness), 2);
    Measures m = measure(grey->data(), 256, 256);
    // Makes sure the picture has real detail; the relative tolerance below would mean little for a
    // value near 0.
    EXPECT_GT(m.sharpness, 100);
    EXPECT_NEAR(m.sharpness, numpySharpness, numpySharpness * 1e-12);
    EXPECT_NEAR(m.brightness, numpyBrightness, 1e-12);
}

// The weights 0.299, 0.587 and 0.114 times 255 are 76.245, 149.685 and 29.07, rounded to the
// nearest whole number: 76, 150 and 29.
TEST(GreyDrawing, AveragesAreasWithRec601Weights) {
    // Pure red, green and blue give their weights.
    EXPECT_EQ(*platform::drawGrey(filled(3, 3, 255, 0, 0), 1, 1), std::vector<std::uint8_t>{76});
    EXPECT_EQ(*platform::drawGrey(filled(3, 3, 0, 255, 0), 1, 1), std::vector<std::uint8_t>{150});
    EXPECT_EQ(*platform::drawGrey(filled(3, 3, 0, 0, 255), 1, 1), std::vector<std::uint8_t>{29});
    // Two pixels into one, and three into two (the middle one shared half and half).
    Bitmap row{3, 1, {0, 0, 0, 90, 90, 90, 180, 180, 180}};
    EXPECT_EQ(*platform::drawGrey(row, 1, 1), std::vector<std::uint8_t>{90});
    // Each output pixel covers one and a half input pixels: (0 + 45) / 1.5 = 30 and (45 + 180) /
    // 1.5 = 150.
    EXPECT_EQ(*platform::drawGrey(row, 2, 1), (std::vector<std::uint8_t>{30, 150}));
    // An empty target or an empty picture gives no buffer, so a caller must check the result
    // before using it.
    EXPECT_FALSE(platform::drawGrey(row, 0, 1));
    EXPECT_FALSE(platform::drawGrey(Bitmap{}, 1, 1));
}

// Whatever is not a letter or number becomes an underscore, including the slash, which would
// otherwise split the name into folders. A byte that is not valid UTF-8 is replaced as well, so
// the result stays readable text.
TEST(Thumbnails, FileNamesKeepLettersAndNumbersOfEveryScript) {
    struct Case {
        std::string identifier, name;
    } cases[] = {
        {"AB12-CD/L0/001", "AB12_CD_L0_001.kivthumb.png"},
        {"Ünï ç/日本/٣²", "Ünï_ç_日本_٣².kivthumb.png"},
        {"a.b:c\xff", "a_b_c_.kivthumb.png"},
    };
    for (const auto& c : cases) EXPECT_EQ(thumbnailFileName(c.identifier), c.name) << c.identifier;
}

// An offset says how far the local clock is ahead of UTC, so it is subtracted: 10:00 at +02:00 is
// 7200 seconds earlier than 10:00 UTC, and at -05:30 it is 19800 seconds later.
TEST(ExifDates, TakeTheOffsetWhenGivenElseTheLocalZone) {
    EXPECT_EQ(platform::exifDate("2024:05:01 10:00:00", "+02:00"), dateFromSeconds(1714557600 - 7200));
    EXPECT_EQ(platform::exifDate("2024:05:01 10:00:00", "-05:30"), dateFromSeconds(1714557600 + 19800));
    std::tm local {};
    // tm counts years from 1900 and months from 0, so this is 1 May 2024. The -1 leaves it to
    // mktime to find out whether summer time applies, which keeps the test right in any local
    // zone.
    local.tm_year = 124, local.tm_mon = 4, local.tm_mday = 1, local.tm_hour = 10, local.tm_isdst = -1;
    Date localTen = dateFromSeconds(static_cast<double>(std::mktime(&local)));
    EXPECT_EQ(platform::exifDate("2024:05:01 10:00:00", std::nullopt), localTen);
    // An offset that cannot be read is treated as absent and does not spoil the date.
    EXPECT_EQ(platform::exifDate("2024:05:01 10:00:00", "junk"), localTen);
    // Zeros or blanks in the fields give no date, as does a text of another form.
    for (const char* bad : {"0000:00:00 00:00:00", "    :  :     :  :  ", "2024-05-01", ""})
        EXPECT_EQ(platform::exifDate(bad, std::nullopt), std::nullopt) << bad;
}

TEST(Orientation, TurnsThePictureAsTheTagSays) {
    // 2 × 1: left red, right blue.
    Bitmap image{2, 1, {255, 0, 0, 0, 0, 255}};
    Bitmap red{1, 1, {255, 0, 0}};
    // Finds a pixel by the bitmap's own width, which matters after a quarter turn has changed it.
    // The bytes are copied out, so a temporary bitmap may be passed.
    auto at = [](const Bitmap& b, int x, int y) {
        return std::vector<std::uint8_t>(b.rgb.begin() + (y * b.width + x) * 3, b.rgb.begin() + (y * b.width + x) * 3 + 3);
    };
    EXPECT_EQ(platform::oriented(image, 1), image);
    EXPECT_EQ(at(platform::oriented(image, 2), 0, 0), at(image, 1, 0));
    // With a single row, a half turn and the mirroring above both bring the right pixel to the
    // left.
    EXPECT_EQ(at(platform::oriented(image, 3), 0, 0), at(image, 1, 0));
    // A quarter turn clockwise: the left end goes to the top.
    Bitmap cw = platform::oriented(image, 6);
    // A quarter turn swaps the sides, so 2 × 1 becomes 1 × 2.
    EXPECT_EQ(cw.width, 1);
    EXPECT_EQ(cw.height, 2);
    EXPECT_EQ(at(cw, 0, 0), red.rgb);
    Bitmap ccw = platform::oriented(image, 8);
    // Turned the other way, the left end goes to the bottom, so red is in the second row.
    EXPECT_EQ(at(ccw, 0, 1), red.rgb);
}

}  // namespace
}  // namespace kiv::photos
