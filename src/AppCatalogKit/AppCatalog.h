// The applications installed on this Mac: a quick listing of bundle paths (the two Applications
// folders and one subfolder level of each, and on request the audio plug-in folders), and the
// facts of every listed bundle, read six at a time on the shared blocking-work pool. It only reads.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppCatalogKit/InstalledApp.h"
#include "CleanerCore/CleanReport.h"
#include "CleanerCore/Locations.h"
#include "PlatformKit/AppLookup.h"

namespace kiv {

class AppCatalog {
public:
    using Reader = std::function<std::optional<InstalledApp>(const std::string& path, bool measureSize)>;
    static constexpr int maximumReads = 6;

    // Reads bundles with an AppReader over the Linux facilities.
    explicit AppCatalog(Locations locations);
    AppCatalog(Locations locations, Reader read);

    const Locations& locations() const { return locations_; }

    // Canonical bundle paths, each once: plug-ins (when asked), then the system root's apps, then
    // the home's, each folder in sorted name order. Missing or unreadable folders add nothing.
    std::vector<std::string> appPaths(bool includePlugIns) const;
    // The folders whose change can change the list without plug-ins: both Applications folders
    // and the subfolders searched in them.
    std::vector<std::string> searchedFolders() const;

    // The facts of every listed bundle, in the order of appPaths; bundles without a readable
    // Info.plist are left out. Blocks the calling thread. Progress comes once per bundle read, on
    // this thread. Once the flag is raised no new read starts; those in flight are awaited and what
    // was read is returned. Throws std::system_error when the pool cannot start a reader, after
    // the readers it did start are done.
    std::vector<InstalledApp> installedApps(bool measureSizes, bool includePlugIns,
                                            const ProgressCallback& progress = nullptr,
                                            const CancellationFlag* cancel = nullptr) const;

private:
    Locations locations_;
    Reader read_;
};

// This platform's application lookup: the identifiers of the bundles the catalogue lists (no
// plug-ins), indexed on first use and again whenever a searched folder has changed.
std::shared_ptr<const platform::AppLookup> makeAppLookup(const Locations& locations, Clock clock = systemClock());

}  // namespace kiv
