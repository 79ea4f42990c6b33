#include "AppCatalogKit/AppCatalog.h"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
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

// Takes canonical bundle paths, each once, leaving out those in the system root's System folder,
// which belong to macOS.
class Taker {
public:
    explicit Taker(const Locations& locations) {
        std::string root = Paths::canonical(locations.systemRoot());
        systemFolder_ = root == "/" ? "/System/" : root + "/System/";
    }
    // An entry that is no link lies where its folder does, so its canonical path needs only the
    // folder's, made once per folder: realpath would read every component of every bundle again.
    void take(const std::string& folder, const std::string& name) {
        struct stat st {};
        if (::lstat((folder + "/" + name).c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
            if (folder != canonicalOf_) {
                canonicalOf_ = folder;
                canonicalFolder_ = Paths::canonical(folder);
            }
            add(canonicalFolder_ == "/" ? "/" + name : canonicalFolder_ + "/" + name);
        } else {
            add(Paths::canonical(folder + "/" + name));
        }
    }
    std::vector<std::string> result() && { return std::move(result_); }

private:
    void add(std::string canonical) {
        if (canonical.starts_with(systemFolder_) || !taken_.insert(canonical).second) return;
        result_.push_back(std::move(canonical));
    }

    std::string systemFolder_;
    std::string canonicalOf_, canonicalFolder_;
    std::set<std::string> taken_;
    std::vector<std::string> result_;
};

// Walks the application folders: `onBundle` (folder and name) for each ".app" directly in one or in a subfolder of
// it, `onSubfolder` for each subfolder searched. Nothing deeper, and never inside a bundle.
template <typename OnBundle, typename OnSubfolder>
void walkApplicationFolders(const Locations& locations, OnBundle onBundle, OnSubfolder onSubfolder) {
    for (const std::string& folder : {locations.applications(), locations.userApplications()}) {
        for (const std::string& name : sortedFolderNames(folder)) {
            std::string child = folder + "/" + name;
            if (name.ends_with(".app")) {
                onBundle(folder, name);
            } else if (!name.starts_with(".") && FileFacts::isDirectory(child)) {
                onSubfolder(child);
                for (const std::string& subName : sortedFolderNames(child))
                    if (subName.ends_with(".app")) onBundle(child, subName);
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
                    if (hasAudioPlugInExtension(name)) taker.take(folder, name);
            }
        }
    }
    walkApplicationFolders(
        locations_, [&](const std::string& folder, const std::string& name) { taker.take(folder, name); },
        [](const std::string&) {});
    return std::move(taker).result();
}

std::vector<std::string> AppCatalog::searchedFolders() const {
    std::vector<std::string> folders{locations_.applications(), locations_.userApplications()};
    walkApplicationFolders(
        locations_, [](const std::string&, const std::string&) {},
        [&](const std::string& subfolder) { folders.push_back(subfolder); });
    return folders;
}

std::vector<InstalledApp> AppCatalog::installedApps(bool measureSizes, bool includePlugIns,
                                                    const ProgressCallback& progress,
                                                    const CancellationFlag* cancel) const {
    // Up to six readers on the blocking-work pool, each taking the next path as soon as it is done
    // with one, so reading never waits for this thread to be scheduled; this thread only collects.
    // The readers own what they use, and this function returns only once every reader it started
    // has finished, also when the pool could not start one.
    struct Shared {
        std::vector<std::string> paths;
        Reader read;
        std::mutex lock;
        std::condition_variable arrived;
        std::deque<std::pair<std::size_t, std::optional<InstalledApp>>> results;
        std::size_t next = 0;
        std::size_t readersDone = 0;
    };
    auto shared = std::make_shared<Shared>();
    shared->paths = appPaths(includePlugIns);
    shared->read = read_;
    const std::size_t n = shared->paths.size();
    const double total = n == 0 ? 1.0 : static_cast<double>(n);
    std::size_t readers = 0;
    std::exception_ptr failure;
    for (; readers < std::min<std::size_t>(maximumReads, n); ++readers) {
        try {
            // The caller's flag outlives the call, which waits for every reader.
            BlockingIO::submit([shared, cancel, measureSizes] {
                for (;;) {
                    std::size_t index;
                    {
                        std::lock_guard<std::mutex> g(shared->lock);
                        if ((cancel && cancel->isCancelled()) || shared->next >= shared->paths.size()) break;
                        index = shared->next++;
                    }
                    std::optional<InstalledApp> app;
                    try {
                        app = shared->read(shared->paths[index], measureSizes);
                    } catch (...) {
                        // A reader never fails; should one throw, the bundle counts as unreadable.
                    }
                    std::lock_guard<std::mutex> g(shared->lock);
                    shared->results.emplace_back(index, std::move(app));
                    shared->arrived.notify_one();
                }
                std::lock_guard<std::mutex> g(shared->lock);
                ++shared->readersDone;
                shared->arrived.notify_one();
            });
        } catch (...) {
            // The readers already started read on; the failure is reported once they are done.
            failure = std::current_exception();
            break;
        }
    }

    std::vector<std::optional<InstalledApp>> slots(n);
    std::size_t done = 0;
    for (;;) {
        std::pair<std::size_t, std::optional<InstalledApp>> result;
        {
            std::unique_lock<std::mutex> g(shared->lock);
            shared->arrived.wait(g, [&] { return !shared->results.empty() || shared->readersDone == readers; });
            if (shared->results.empty()) break;
            result = std::move(shared->results.front());
            shared->results.pop_front();
        }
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
    }

    if (failure) std::rethrow_exception(failure);

    std::vector<InstalledApp> apps;
    for (auto& slot : slots)
        if (slot) apps.push_back(std::move(*slot));
    return apps;
}

std::shared_ptr<const platform::AppLookup> makeAppLookup(const Locations& locations, Clock clock) {
    AppCatalog catalog(locations, [](const std::string&, bool) { return std::optional<InstalledApp>(); });
    return std::make_shared<platform::IndexedAppLookup>([catalog] { return catalog.appPaths(false); },
                                                        [catalog] { return catalog.searchedFolders(); },
                                                        std::move(clock));
}

}  // namespace kiv
