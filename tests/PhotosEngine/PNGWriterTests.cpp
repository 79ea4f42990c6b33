/*
 * Writes a small RGBA picture with the PNG writer and reads it back through libpng's simplified
 * API, so the check does not depend on the code under test to decode its own output. A second test
 * passes sizes, strides, a path and a null buffer that must make the writer return false.
 */
#include <gtest/gtest.h>

#include <vector>

extern "C" {
#include <png.h>
}

#include "PlatformKit/PNGWriter.h"
#include "TestSupport/TestSupport.h"

namespace kiv::platform {
namespace {

// The file's pixels as four bytes each, red first; empty when libpng cannot read it.
std::vector<unsigned char> readRGBA(const std::string& path, int& width, int& height) {
    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return {};
    png.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> out(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, out.data(), 0, nullptr)) out.clear();
    width = static_cast<int>(png.width);
    height = static_cast<int>(png.height);
    png_image_free(&png);
    return out;
}

TEST(RGBAPNG, GivesBackEveryPixelAndItsAlpha) {
    test::TempDir dir;
    // Three by two, rows padded to 16 bytes: opaque, clear, half-covered and a gradient step.
    const int width = 3, height = 2, stride = 16;
    // Each line has 3 × 4 = 12 bytes of pixels and 4 of padding, left at 0xEE. A writer that
    // ignored the stride would start the second line at byte 12, in that padding, and the
    // comparison would show it.
    std::vector<unsigned char> rows(stride * height, 0xEE);
    const unsigned char pixels[height][width][4] = {
        {{255, 0, 0, 255}, {0, 0, 0, 0}, {10, 200, 30, 128}},
        {{1, 2, 3, 4}, {120, 121, 122, 255}, {255, 255, 255, 1}},
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c) rows[y * stride + x * 4 + c] = pixels[y][x][c];
    const std::string path = dir.path() + "/shot.png";
    ASSERT_TRUE(writeRGBAPNG(path, width, height, rows.data(), stride));
    int w = 0, h = 0;
    const auto back = readRGBA(path, w, h);
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    ASSERT_EQ(back.size(), static_cast<size_t>(width * height * 4));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c) EXPECT_EQ(back[(y * width + x) * 4 + c], pixels[y][x][c]) << x << "," << y << " " << c;
}

TEST(RGBAPNG, RefusesWhatItCannotWrite) {
    test::TempDir dir;
    // Four lines of 16 bytes, enough for the size and stride of any case below. The last case has
    // a valid size, 2 × 4 = 8 bytes a line, so only its folder can make it fail; the third needs
    // 16 and has 12.
    const std::vector<unsigned char> pixels(64, 0);
    struct Case {
        const char* what;
        std::string path;
        int width, height, stride;
    } cases[] = {
        {"no width", dir.path() + "/a.png", 0, 2, 16},
        {"no height", dir.path() + "/b.png", 2, 0, 16},
        {"rows shorter than a line", dir.path() + "/c.png", 4, 2, 12},
        {"a folder that is not there", dir.path() + "/none/d.png", 2, 2, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(writeRGBAPNG(c.path, c.width, c.height, pixels.data(), c.stride));
    }
    EXPECT_FALSE(writeRGBAPNG(dir.path() + "/e.png", 2, 2, nullptr, 8)) << "no pixels";
}

}  // namespace
}  // namespace kiv::platform
