// Writing a picture as a PNG file (one image, no properties), by libpng.
#pragma once

#include <string>

#include "PlatformKit/Bitmap.h"

namespace kiv::platform {

// Replaces what is at `path`. False when the file could not be written; a partly written file
// is left as it is.
bool writePNG(const std::string& path, const Bitmap& image);

}  // namespace kiv::platform
