#include "AppCatalogKit/AppCatalog.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "AppCatalogKit/AppReader.h"
#include "AppCatalogKit/FolderNames.h"
#include "CleanerCore/BlockingIO.h"
#include "CleanerCore/Paths.h"
#include "FileSystemKit/FileFacts.h"

namespace kiv {

namespace {

constexpr const char* plugInFolders[] = {
    "Library/Audio/Plug-Ins/Components",
    "Library/Audio/Plug-Ins/VST",
    "Library/Audio/Plug-Ins/VST3",
};

// Bundles found in the system root's System folder belong to macOS and are never listed.
class Taker {
public:
    explicit Taker(const Locations& locations) {
        std::string root = Paths::canonical(locations.systemRoot());
        systemFolder_ = root == "/" ? "/System/" : root + "/System/";
    }
    void take(const std::string& path) {
        std::string canonical = Paths::canonical(path);
        if (canonical.starts_with(systemFolder_) || !taken_.insert(canonical).second) return;
        result_.push_back(std::move(canonical));
    }
    std::vector<std::string> result() && { return std::move(result_); }

private:
    std::string systemFolder_;
    std::set<std::string> taken_;
    std::vector<std::string> result_;
};

// Walks the application folders: `onBundle` for each ".app" directly in one or in a subfolder of
// it, `onSubfolder` for each subfolder searched. Nothing deeper, and never inside a bundle.
template <typename OnBundle, typename OnSubfolder>
void walkApplicationFolders(const Locations& locations, OnBundle onBundle, OnSubfolder onSubfolder) {
    for (const std::string& folder : {locations.applications(), locations.userApplications()}) {
        for (const std::string& name : sortedFolderNames(folder)) {
            std::string child = folder + "/" + name;
            if (name.ends_with(".app")) {
                onBundle(child);
            } else if (!name.starts_with(".") && FileFacts::isDirectory(child)) {
                onSubfolder(child);
                for (const std::string& subName : sortedFolderNames(child))
                    if (subName.ends_with(".app")) onBundle(child + "/" + subName);
            }
        }
    }
}

}  // namespace

AppCatalog::AppCatalog(Locations locations)
    : AppCatalog(std::move(locations), [reader = std::make_shared<const AppReader>()](
                                           const std::string& path, bool measureSize) {
          return reader->read(path, measureSize);
      }) {}

AppCatalog::AppCatalog(Locations locations, Reader read) : locations_(std::move(locations)), read_(std::move(read)) {}

std::vector<std::string> AppCatalog::appPaths(bool includePlugIns) const {
    Taker taker(locations_);
    if (includePlugIns) {
        for (const char* relative : plugInFolders) {
            for (const std::string& root : {locations_.systemRoot(), locations_.home()}) {
                std::string folder = Paths::appending(root, relative);
                for (const std::string& name : sortedFolderNames(folder))
                    if (hasAudioPlugInExtension(name)) taker.take(folder + "/" + name);
            }
        }
    }
    walkApplicationFolders(
        locations_, [&](const std::string& bundle) { taker.take(bundle); }, [](const std::string&) {});
    return std::move(taker).result();
}

std::vector<std::string> AppCatalog::searchedFolders() const {
    std::vector<std::string> folders{locations_.applications(), locations_.userApplications()};
    walkApplicationFolders(
        locations_, [](const std::string&) {}, [&](const std::string& subfolder) { folders.push_back(subfolder); });
    return folders;
}

std::vector<InstalledApp> AppCatalog::installedApps(bool measureSizes, bool includePlugIns,
                                                    const ProgressCallback& progress,
                                                    const CancellationFlag* cancel) const {
    const std::vector<std::string> paths = appPaths(includePlugIns);
    const std::size_t n = paths.size();
    const double total = n == 0 ? 1.0 : static_cast<double>(n);

    // Shared with the reads, which may outlive nothing here: every started read is awaited.
    struct Finished {
        std::mutex lock;
        std::condition_variable arrived;
        std::deque<std::pair<std::size_t, std::optional<InstalledApp>>> results;
    };
    auto finished = std::make_shared<Finished>();
    const Reader read = read_;
    auto start = [&](std::size_t index) {
        BlockingIO::submit([finished, read, path = paths[index], index, measureSizes] {
            std::optional<InstalledApp> app;
            try {
                app = read(path, measureSizes);
            } catch (...) {
                // A reader never fails; should one throw, the bundle counts as unreadable.
            }
            std::lock_guard<std::mutex> g(finished->lock);
            finished->results.emplace_back(index, std::move(app));
            finished->arrived.notify_one();
        });
    };

    std::vector<std::optional<InstalledApp>> slots(n);
    std::size_t next = 0, inFlight = 0, done = 0;
    for (; next < std::min<std::size_t>(maximumReads, n); ++next, ++inFlight) start(next);
    bool stopped = false;
    while (inFlight > 0) {
        std::pair<std::size_t, std::optional<InstalledApp>> result;
        {
            std::unique_lock<std::mutex> g(finished->lock);
            finished->arrived.wait(g, [&] { return !finished->results.empty(); });
            result = std::move(finished->results.front());
            finished->results.pop_front();
        }
        --inFlight;
        auto& [index, app] = result;
        ++done;
        if (progress) {
            ScanProgress p;
            p.phase = "Reading apps";
            if (app) p.detail = app->name;
            p.fraction = static_cast<double>(done) / total;
            p.itemsFound = static_cast<std::int64_t>(done);
            progress(p);
        }
        slots[index] = std::move(app);
        if (cancel && cancel->isCancelled()) stopped = true;
        if (!stopped && next < n) {
            start(next++);
            ++inFlight;
        }
    }

    std::vector<InstalledApp> apps;
    for (auto& slot : slots)
        if (slot) apps.push_back(std::move(*slot));
    return apps;
}

std::shared_ptr<const platform::AppLookup> makeAppLookup(const Locations& locations) {
    AppCatalog catalog(locations, [](const std::string&, bool) { return std::optional<InstalledApp>(); });
    return std::make_shared<platform::IndexedAppLookup>([catalog] { return catalog.appPaths(false); },
                                                        [catalog] { return catalog.searchedFolders(); });
}

}  // namespace kiv
