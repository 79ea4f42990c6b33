// Builds an InstalledApp from a bundle on disk: its Info.plist, receipt, signature, main executable,
// owner, dates and, on request, its size. It never fails: only the Info.plist is required, and every
// other missing or malformed piece (a value of the wrong type too) leaves its field empty.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "AppCatalogKit/InstalledApp.h"
#include "PlatformKit/CodeSigning.h"
#include "PlatformKit/FileMetadata.h"
#include "PlatformKit/StaticCode.h"

namespace kiv {

// Reads bundles with the platform's signing and metadata facilities; the Linux ones by default.
class AppReader {
public:
    AppReader();
    AppReader(std::shared_ptr<const platform::CodeSigning> signing,
              std::shared_ptr<const platform::StaticCodeChecking> staticCode,
              std::shared_ptr<const platform::FileMetadataSource> metadata);

    // Nothing when the bundle has no readable Info.plist. Blocking; safe on several threads.
    std::optional<InstalledApp> read(const std::string& path, bool measureSize) const;

private:
    std::shared_ptr<const platform::CodeSigning> signing_;
    std::shared_ptr<const platform::StaticCodeChecking> staticCode_;
    std::shared_ptr<const platform::FileMetadataSource> metadata_;
};

}  // namespace kiv
