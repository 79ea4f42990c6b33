// The Photos tab's engine: sets of near-identical shots taken moments apart (all but the best of
// each are candidates) and single photos that are blurry, too dark or too bright. It removes
// nothing itself: deletion goes through the photo library, which asks the user first.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "CleanerCore/CleanReport.h"
#include "CleanerCore/ItemsToClean.h"
#include "CleanerCore/ScanPreferences.h"
#include "CleanerCore/ScanResult.h"
#include "PhotosEngine/PhotoReadings.h"
#include "PhotosEngine/SimilarSets.h"
#include "PlatformKit/PhotoLibrary.h"

namespace kiv {

class PhotosEngine {
public:
    static constexpr const char* similarRule = "photos.similar";
    static constexpr const char* blurryRule = "photos.blurry";
    static constexpr const char* darkRule = "photos.dark";
    static constexpr const char* brightRule = "photos.bright";
    static constexpr const char* pathPrefix = "photos:";

    enum class Access { allowed, notAsked, denied };

    class Failure : public std::runtime_error {
    public:
        enum class Kind { noAccess };
        explicit Failure(Kind kind);
        Kind kind() const { return kind_; }

    private:
        Kind kind_;
    };

    using Reading = photos::Reading;
    using Flaw = photos::Flaw;
    // How an item's title shows the photo's creation date.
    using DateTitle = std::function<std::string(Date)>;

    // The shell hands in the "Thumbs" folder of the app's support folder. Touches nothing on disk.
    PhotosEngine(std::string thumbsFolder, std::shared_ptr<platform::PhotoLibrary> library, DateTitle dateTitle = {});

    const std::string& thumbsFolder() const { return thumbsFolder_; }

    // The library's status for read-write access, without asking.
    Access access() const;

    // Throws Failure (no access) or Cancelled. The progress callback may run on any thread.
    ScanResult scan(const ScanContext& context, const ProgressCallback& progress, const CancellationFlag& cancel) const;

    // Never throws; the flag is not read, since the library's deletion cannot be stopped half way.
    CleanReport clean(ItemsToClean items, const ProgressCallback& progress,
                      const CancellationFlag& cancel) const;

    // The result of readings and their sets; the scan's second half, open for callers that hold
    // readings already.
    ScanResult buildResult(const std::vector<Reading>& readings, const std::vector<std::vector<size_t>>& sets,
                           const ScanContext& context) const;

private:
    bool requestAccess() const;
    void resetThumbsFolder() const;

    std::string thumbsFolder_;
    std::shared_ptr<platform::PhotoLibrary> library_;
    DateTitle dateTitle_;
    photos::PhotoReader reader_;
};

}  // namespace kiv
