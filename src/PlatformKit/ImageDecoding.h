// Reading photo files: JPEG (libjpeg-turbo), PNG (libpng) and HEIC (libheif). What the photo
// library needs of a file is its facts (pixel size as shown, the EXIF orientation and the time the
// shot was taken) and the picture itself at a small size, decoded no larger than needed.
#pragma once

#include <optional>
#include <string>

#include "CleanerCore/Date.h"
#include "PlatformKit/Bitmap.h"

namespace kiv::platform {

enum class ImageFormat { jpeg, png, heif };

// By the file's first bytes, not its name; none for anything else.
std::optional<ImageFormat> sniffImageFormat(const std::string& path);

struct ImageFacts {
    ImageFormat format = ImageFormat::jpeg;
    int width = 0;  // as shown: after the EXIF orientation
    int height = 0;
    int orientation = 1;  // EXIF 1 to 8; 1 when there is none
    // EXIF DateTimeOriginal, at its OffsetTimeOriginal when given, else in the local zone.
    std::optional<Date> taken;
    bool operator==(const ImageFacts&) const = default;
};

// None when the file is no image of the three formats or cannot be read.
std::optional<ImageFacts> readImageFacts(const std::string& path);

// The picture turned upright and scaled to fit side × side (the full size for side 0). A JPEG is
// decoded at the smallest DCT scale that still covers the fitted size; a HEIC uses its embedded
// thumbnail when that covers it. None when the file cannot be decoded.
std::optional<Bitmap> decodeImage(const std::string& path, double side);

// The EXIF date texts: "YYYY:MM:DD HH:MM:SS" and an optional "+HH:MM" / "-HH:MM".
std::optional<Date> exifDate(const std::string& dateTime, const std::optional<std::string>& offset);

// The picture as an EXIF orientation (2 to 8) says it is shown.
Bitmap oriented(const Bitmap& image, int orientation);

}  // namespace kiv::platform
