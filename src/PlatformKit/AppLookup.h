// The applications registered under a bundle identifier, as the system's application database
// knows them. Linux has no such database: its form indexes the "CFBundleIdentifier" of the bundles
// in the folders the app catalogue lists, built on first use and rebuilt when one of those folders
// has changed since. Tests use the fake.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CleanerCore/Date.h"

namespace kiv::platform {

class AppLookup {
public:
    virtual ~AppLookup() = default;
    // The bundle paths registered under the identifier, in the database's order; empty when none.
    virtual std::vector<std::string> applicationPaths(const std::string& bundleID) const = 0;
};

class FakeAppLookup final : public AppLookup {
public:
    void setPaths(const std::string& bundleID, std::vector<std::string> paths);
    std::vector<std::string> applicationPaths(const std::string& bundleID) const override;
    // How many questions were asked, in all and about one identifier.
    int queries() const;
    int queries(const std::string& bundleID) const;

private:
    mutable std::mutex lock_;
    std::map<std::string, std::vector<std::string>> paths_;
    mutable std::map<std::string, int> asked_;
};

// The Linux form. `listBundles` gives the bundles to index, in order; `watchedFolders` the folders
// whose change means the list may have changed (the application folders and their subfolders).
class IndexedAppLookup final : public AppLookup {
public:
    using Lister = std::function<std::vector<std::string>()>;
    // The clock tells how recent a folder's change is.
    IndexedAppLookup(Lister listBundles, Lister watchedFolders, Clock clock = systemClock());
    std::vector<std::string> applicationPaths(const std::string& bundleID) const override;

private:
    struct Stamp {
        std::string path;
        dev_t device = 0;
        ino_t inode = 0;
        timespec modified{};
        bool operator==(const Stamp& other) const;
    };
    struct Known {
        ino_t inode = 0;
        timespec modified{};
        std::string bundleID;  // empty when the bundle has none
    };
    std::vector<Stamp> stamps() const;
    void rebuild(std::vector<Stamp> stamps) const;

    Lister listBundles_;
    Lister watchedFolders_;
    Clock clock_;
    mutable std::mutex lock_;
    mutable bool built_ = false;
    mutable bool racy_ = false;  // a searched folder changed too recently for its time to tell
    mutable std::vector<Stamp> stamps_;
    mutable std::multimap<std::string, std::string> index_;  // identifier to bundle path, in list order
    mutable std::map<std::string, Known> known_;             // bundle path to what its Info.plist said
};

}  // namespace kiv::platform
