/*
 * Encodes an RGB bitmap as a PNG file through libpng's simplified API, and answers false for a
 * malformed bitmap or a failed write.
 */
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
    // A row stride of 0 means rows packed without padding, which the size check above guarantees.
    bool ok = png_image_write_to_file(&png, path.c_str(), 0, image.rgb.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return ok;
}

}  // namespace kiv::platform
