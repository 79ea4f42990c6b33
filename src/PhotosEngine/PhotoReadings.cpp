/*
 * Turns library photos into figures that can be compared, and into small PNG files. For a reading,
 * a reduced image is requested, drawn in grey and reduced to sharpness and brightness, while a
 * feature print is taken from the same image. Photos without an image are passed over. File sizes
 * and thumbnails are fetched separately, one asset at a time, and the library and thumbnail folder
 * are the only state shared between calls.
 */
#include "PhotosEngine/PhotoReadings.h"

#include <utf8proc.h>

#include <algorithm>

#include "PlatformKit/PNGWriter.h"

namespace kiv::photos {

Measures measure(const std::uint8_t* grey, int width, int height) {
    Measures m;
    if (!grey || width < 1 || height < 1) return m;
    double sum = 0, squares = 0;
    std::int64_t n = 0;
    // Border pixels are left out because the filter reads all four neighbours, which would lie
    // outside the buffer there.
    for (int y = 1; y + 1 < height; ++y)
        for (int x = 1; x + 1 < width; ++x) {
            const std::uint8_t* p = grey + static_cast<size_t>(y) * width + x;
            // Four neighbours minus four times the centre: 0 on a flat area, large at an edge. A
            // centre of 10 among zeros gives -40.
            double l = static_cast<double>(p[-width]) + p[width] + p[-1] + p[1] - 4.0 * p[0];
            sum += l;
            squares += l * l;
            ++n;
        }
    if (n > 0) {
        double mean = sum / static_cast<double>(n);
        // Mean of the squares minus the square of the mean. Values 40 and -40 give 1600 - 0 =
        // 1600. A single inner pixel, as in a 3 × 3 image, always gives 0.
        m.sharpness = squares / static_cast<double>(n) - mean * mean;
    }
    double total = 0;
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) total += grey[i];
    // Pixels 0 and 255 give 255 / 2 / 255 = 0.5. Unlike sharpness, this includes the border.
    m.brightness = total / (static_cast<double>(width) * height) / 255.0;
    m.measured = true;
    return m;
}

Measures analyse(const platform::Bitmap& image) {
    if (image.width < 3 || image.height < 3) return {};
    // Each side is capped on its own, so the proportions may change: 320 × 200 is measured at 256
    // × 200.
    int w = std::min(image.width, measureSide), h = std::min(image.height, measureSide);
    auto grey = platform::drawGrey(image, w, h);
    if (!grey) return {};
    return measure(grey->data(), w, h);
}

// "AB-1/L0" becomes "AB_1_L0.kivthumb.png". Slashes are replaced too, so the name cannot point
// into another folder.
std::string thumbnailFileName(const std::string& localIdentifier) {
    std::string out;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(localIdentifier.data());
    utf8proc_ssize_t at = 0, size = static_cast<utf8proc_ssize_t>(localIdentifier.size());
    while (at < size) {
        utf8proc_int32_t c = 0;
        utf8proc_ssize_t n = utf8proc_iterate(bytes + at, size - at, &c);
        if (n <= 0) {  // a byte that is no character
            out += '_';
            // Moves on by one byte; without this the loop would never end on malformed text.
            ++at;
            continue;
        }
        switch (utf8proc_category(c)) {
            case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
            case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO: case UTF8PROC_CATEGORY_ND:
            case UTF8PROC_CATEGORY_NL: case UTF8PROC_CATEGORY_NO:
                // Copies all bytes of the character, so letters beyond ASCII survive whole. A
                // replaced character gives one "_" however many bytes it has.
                out.append(localIdentifier, static_cast<size_t>(at), static_cast<size_t>(n));
                break;
            default: out += '_';
        }
        at += n;
    }
    return out + thumbnailSuffix;
}

PhotoReader::PhotoReader(std::shared_ptr<platform::PhotoLibrary> library, std::string thumbsFolder)
    : library_(std::move(library)), thumbsFolder_(std::move(thumbsFolder)) {}

// The result can be shorter than the asset list, and it does not show whether it was cut short;
// the caller has to look at the cancel flag for that.
std::vector<Reading> PhotoReader::readings(const ProgressCallback& progress, const CancellationFlag& cancel) const {
    std::vector<platform::PhotoAsset> assets = library_->fetchImageAssets();
    const std::int64_t count = static_cast<std::int64_t>(assets.size());
    std::vector<Reading> out;
    out.reserve(assets.size());
    for (std::int64_t i = 0; i < count; ++i) {
        if (cancel.isCancelled()) break;
        // With 60 photos, reports go out at 0, 25 and 50, the last with fraction 50 / 60. No
        // closing report follows, and skipped photos still count.
        if (i % progressStep == 0 && progress)
            progress(ScanProgress{"Looking at your photos", std::to_string(i) + " of " + std::to_string(count),
                                  static_cast<double>(i) / static_cast<double>(std::max<std::int64_t>(count, 1)), i, 0});
        const platform::PhotoAsset& asset = assets[static_cast<size_t>(i)];
        auto image = library_->requestImage(asset, analysisSide);
        if (!image) continue;
        // An image that cannot be measured still yields a reading, with measured false.
        Measures m = analyse(*image);
        out.push_back(Reading{asset.localIdentifier, asset.creationDate, asset.pixelWidth * asset.pixelHeight,
                              asset.isFavorite, (asset.mediaSubtypes & platform::PhotoAsset::screenshotSubtype) != 0,
                              m.sharpness, m.brightness, platform::makeFeaturePrint(*image), m.measured});
    }
    return out;
}

std::int64_t PhotoReader::fileSize(const platform::PhotoAsset& asset) const {
    auto resources = library_->resources(asset);
    if (resources.empty()) return 0;
    // Takes the first photo or full-size photo resource in the library's order, else the first
    // resource of whatever type.
    auto chosen = std::find_if(resources.begin(), resources.end(), [](const platform::PhotoResource& r) {
        return r.type == platform::photoResourceType || r.type == platform::fullSizePhotoResourceType;
    });
    if (chosen == resources.end()) chosen = resources.begin();
    return chosen->fileSize.value_or(0);
}

std::optional<std::string> PhotoReader::thumbnail(const platform::PhotoAsset& asset) const {
    auto image = library_->requestImage(asset, thumbnailSide);
    if (!image) return std::nullopt;
    // The path depends only on the folder and identifier, so asking again for the same asset gives
    // the same path.
    std::string path = thumbsFolder_ + "/" + thumbnailFileName(asset.localIdentifier);
    if (!platform::writePNG(path, *image)) return std::nullopt;
    return path;
}

}  // namespace kiv::photos
