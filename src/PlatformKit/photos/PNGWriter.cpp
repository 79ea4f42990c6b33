#include "PlatformKit/PNGWriter.h"

extern "C" {
#include <png.h>
}

namespace kiv::platform {

bool writePNG(const std::string& path, const Bitmap& image) {
    if (image.isEmpty() || image.rgb.size() != static_cast<size_t>(image.width) * image.height * 3) return false;
    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    bool ok = png_image_write_to_file(&png, path.c_str(), 0, image.rgb.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return ok;
}

bool writeRGBAPNG(const std::string& path, int width, int height, const unsigned char* pixels, std::ptrdiff_t stride) {
    if (width <= 0 || height <= 0 || !pixels || stride < static_cast<std::ptrdiff_t>(width) * 4) return false;
    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = PNG_FORMAT_RGBA;
    png.flags = PNG_IMAGE_FLAG_FAST;
    // libpng counts the stride in channel values, a byte each here.
    bool ok = png_image_write_to_file(&png, path.c_str(), 0, pixels, static_cast<png_int_32>(stride), nullptr) != 0;
    png_image_free(&png);
    return ok;
}

}  // namespace kiv::platform
