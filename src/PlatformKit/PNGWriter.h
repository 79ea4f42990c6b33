// Writing a picture as a PNG file (one image, no properties), by libpng.
#pragma once

#include <cstddef>
#include <string>

#include "PlatformKit/Bitmap.h"

namespace kiv::platform {

// Replaces what is at `path`. False when the file could not be written; a partly written file
// is left as it is.
bool writePNG(const std::string& path, const Bitmap& image);

// The same for four bytes a pixel (red, green, blue, then straight alpha), rows `stride` bytes
// apart, written for speed over size: no row filters and light compression, about twice as fast
// as the defaults for a window's worth of gradients, the file about as large.
bool writeRGBAPNG(const std::string& path, int width, int height, const unsigned char* pixels, std::ptrdiff_t stride);

}  // namespace kiv::platform
