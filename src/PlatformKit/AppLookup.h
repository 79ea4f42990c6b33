// The applications registered under a bundle identifier, as the system's application database
// knows them. Linux has no such database: its form indexes the "CFBundleIdentifier" of the bundles
// in the folders the app catalogue lists, built on first use and rebuilt when one of those folders
// has changed since. Within a pass (a scan asking about thousands of names) the folders are looked
// at once, at the pass's first question. Tests use the fake.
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
    // Between these two the database may answer from what it knew at the pass's first question.
    // Passes may overlap; each one that begins makes the next question look afresh.
    virtual void beginPass() const {}
    virtual void endPass() const {}
};

// Holds a pass of a lookup for its lifetime.
class LookupPass {
public:
    explicit LookupPass(const AppLookup& lookup) : lookup_(lookup) { lookup_.beginPass(); }
    ~LookupPass() { lookup_.endPass(); }
    LookupPass(const LookupPass&) = delete;
    LookupPass& operator=(const LookupPass&) = delete;

private:
    const AppLookup& lookup_;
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
    void beginPass() const override;
    void endPass() const override;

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
    static Stamp stamp(std::string path);
    std::vector<Stamp> stamps() const;
    // Whether a folder of the last rebuild changed, looked at with one status call each: a new or
    // renamed subfolder changes its parent, so the remembered list covers every searched folder.
    bool changedSinceRebuild() const;
    void rebuild(std::vector<Stamp> stamps) const;

    Lister listBundles_;
    Lister watchedFolders_;
    Clock clock_;
    mutable std::mutex lock_;
    mutable bool built_ = false;
    mutable bool racy_ = false;  // a searched folder changed too recently for its time to tell
    mutable int passes_ = 0;                 // passes under way
    mutable bool checkedInPass_ = false;     // the folders were looked at since the last pass began
    mutable std::vector<Stamp> stamps_;
    mutable std::multimap<std::string, std::string> index_;  // identifier to bundle path, in list order
    mutable std::map<std::string, Known> known_;             // bundle path to what its Info.plist said
};

}  // namespace kiv::platform
