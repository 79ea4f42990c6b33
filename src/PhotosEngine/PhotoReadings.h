// How the photos engine reads the library: one reading per photo with a local picture, in
// creation order, measured on a small analysis image; the size of a photo's file; and the small
// PNG thumbnails the review screens show.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CleanerCore/CleanReport.h"
#include "CleanerCore/Date.h"
#include "PlatformKit/Bitmap.h"
#include "PlatformKit/FeaturePrint.h"
#include "PlatformKit/PhotoLibrary.h"

namespace kiv::photos {

struct Reading {
    std::string id;  // the asset's local identifier
    std::optional<Date> date;
    std::int64_t pixels = 0;  // full size, not the analysis image's
    bool isFavorite = false;
    bool isScreenshot = false;
    double sharpness = 0;   // variance of the Laplacian of the grey analysis image
    double brightness = 0;  // mean grey level, 0 black to 1 white
    std::optional<platform::FeaturePrint> print;
    // False when the analysis image could not be measured (too narrow, or no grey drawing): its
    // zeros then say nothing about the photo.
    bool measured = true;

    bool operator==(const Reading&) const = default;
};

struct Measures {
    double sharpness = 0;
    double brightness = 0;
    bool measured = false;
    bool operator==(const Measures&) const = default;
};

inline constexpr double analysisSide = 320;
inline constexpr double thumbnailSide = 96;
// The analysis image is measured at no more than this many grey pixels a side.
inline constexpr int measureSide = 256;
// Progress is sent for every this many photos.
inline constexpr int progressStep = 25;

inline constexpr const char* thumbnailSuffix = ".kivthumb.png";

// Sharpness and brightness of a grey buffer of width × height bytes.
Measures measure(const std::uint8_t* grey, int width, int height);
// The picture drawn as grey at min(side, 256) each way, then measured; images below 3 × 3 are not.
Measures analyse(const platform::Bitmap& image);

// The identifier with every character that is neither a letter nor a number replaced by "_",
// then ".kivthumb.png".
std::string thumbnailFileName(const std::string& localIdentifier);

class PhotoReader {
public:
    PhotoReader(std::shared_ptr<platform::PhotoLibrary> library, std::string thumbsFolder);

    // Stops before the next photo once the flag is set, returning what it has.
    std::vector<Reading> readings(const ProgressCallback& progress, const CancellationFlag& cancel) const;
    // The bytes of the photo's file, 0 when the library does not tell.
    std::int64_t fileSize(const platform::PhotoAsset& asset) const;
    // Writes the thumbnail and answers its path; none when it could not be made.
    std::optional<std::string> thumbnail(const platform::PhotoAsset& asset) const;

private:
    std::shared_ptr<platform::PhotoLibrary> library_;
    std::string thumbsFolder_;
};

}  // namespace kiv::photos
