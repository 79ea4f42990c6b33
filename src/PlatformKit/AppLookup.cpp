/*
 * Finds the bundle paths that carry an identifier, either in a table set by hand or in an index
 * built from the Info.plist of each listed bundle. In the indexed form a question first settles
 * whether the index still holds, by comparing the remembered folder stamps with fresh ones,
 * rebuilds it if not, and then reads the paths from it. Passes hold no data of their own: while
 * one is open, a flag lets later questions skip that comparison. Each class guards its state with
 * one mutex, and the indexed form's private helpers take no lock because applicationPaths already
 * holds it.
 */
#include "PlatformKit/AppLookup.h"

#include <sys/stat.h>

#include <algorithm>

#include "PlatformKit/PropertyList.h"

namespace kiv::platform {

void FakeAppLookup::setPaths(const std::string& bundleID, std::vector<std::string> paths) {
    std::lock_guard<std::mutex> g(lock_);
    paths_[bundleID] = std::move(paths);
}

std::vector<std::string> FakeAppLookup::applicationPaths(const std::string& bundleID) const {
    std::lock_guard<std::mutex> g(lock_);
    // Counted before the search, so questions about unknown identifiers count too.
    ++asked_[bundleID];
    auto it = paths_.find(bundleID);
    return it == paths_.end() ? std::vector<std::string>{} : it->second;
}

int FakeAppLookup::queries() const {
    std::lock_guard<std::mutex> g(lock_);
    int n = 0;
    for (const auto& [id, count] : asked_) n += count;
    return n;
}

int FakeAppLookup::queries(const std::string& bundleID) const {
    std::lock_guard<std::mutex> g(lock_);
    auto it = asked_.find(bundleID);
    return it == asked_.end() ? 0 : it->second;
}

}  // namespace kiv::platform

namespace kiv::platform {

namespace {

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// File times advance in coarse ticks (a second on some file systems), so a change made in the tick
// of the last look can leave them unchanged. Times this recent prove nothing.
bool isRecent(const timespec& modified, Date now) {
    // With now at 100.9, a change in second 99 is recent (99 >= 98.9) and one in second 98 is not;
    // a time in the future also counts as recent.
    return static_cast<double>(modified.tv_sec) >= secondsSince1970(now) - 2;
}

}  // namespace

bool IndexedAppLookup::Stamp::operator==(const Stamp& other) const {
    return path == other.path && device == other.device && inode == other.inode && sameTime(modified, other.modified);
}

IndexedAppLookup::IndexedAppLookup(Lister listBundles, Lister watchedFolders, Clock clock)
    : listBundles_(std::move(listBundles)), watchedFolders_(std::move(watchedFolders)), clock_(std::move(clock)) {}

IndexedAppLookup::Stamp IndexedAppLookup::stamp(std::string path) {
    Stamp s;
    s.path = std::move(path);
    struct stat st {};
    // When the call fails the zero fields stay, so a folder that is still missing compares equal
    // and one that appears or vanishes compares unequal.
    if (::stat(s.path.c_str(), &st) == 0) {
        s.device = st.st_dev;
        s.inode = st.st_ino;
        s.modified = st.st_mtim;
    }
    return s;
}

std::vector<IndexedAppLookup::Stamp> IndexedAppLookup::stamps() const {
    std::vector<Stamp> out;
    for (std::string& folder : watchedFolders_()) out.push_back(stamp(std::move(folder)));
    return out;
}

bool IndexedAppLookup::changedSinceRebuild() const {
    return std::any_of(stamps_.begin(), stamps_.end(), [](const Stamp& s) { return !(stamp(s.path) == s); });
}

void IndexedAppLookup::rebuild(std::vector<Stamp> current) const {
    const Date now = clock_();
    std::multimap<std::string, std::string> index;
    std::map<std::string, Known> known;
    for (const std::string& bundle : listBundles_()) {
        const std::string infoPath = bundle + "/Contents/Info.plist";
        struct stat st {};
        if (::stat(infoPath.c_str(), &st) != 0) continue;
        Known entry{st.st_ino, st.st_mtim, {}};
        // An unchanged Info.plist is not read again.
        if (auto old = known_.find(bundle); old != known_.end() && old->second.inode == entry.inode &&
                                             sameTime(old->second.modified, entry.modified) && !isRecent(entry.modified, now)) {
            entry.bundleID = old->second.bundleID;
        } else if (auto info = readPropertyList(infoPath)) {
            if (const std::string* id = info->text("CFBundleIdentifier")) entry.bundleID = *id;
        }
        // A bundle without an identifier stays out of the index but is still remembered below,
        // which spares reading its unchanged file next time.
        if (!entry.bundleID.empty()) index.emplace(entry.bundleID, bundle);
        known.emplace(bundle, std::move(entry));
    }
    // Replaced only after the loop, which still reads the old known_; bundles no longer listed
    // drop out here.
    index_ = std::move(index);
    known_ = std::move(known);
    // Makes the next check rebuild even if the stamps match.
    racy_ = std::any_of(current.begin(), current.end(), [&](const Stamp& s) { return isRecent(s.modified, now); });
    stamps_ = std::move(current);
    built_ = true;
}

void IndexedAppLookup::beginPass() const {
    std::lock_guard<std::mutex> g(lock_);
    ++passes_;
    checkedInPass_ = false;
}

void IndexedAppLookup::endPass() const {
    std::lock_guard<std::mutex> g(lock_);
    if (passes_ > 0) --passes_;
}

std::vector<std::string> IndexedAppLookup::applicationPaths(const std::string& bundleID) const {
    std::lock_guard<std::mutex> g(lock_);
    // Outside a pass this holds for every question; inside one, only until the first question has
    // set checkedInPass_.
    if (!(built_ && passes_ > 0 && checkedInPass_)) {
        // Stamped before the listing, so a change made while it runs shows at the next look.
        if (!built_ || racy_ || changedSinceRebuild()) rebuild(stamps());
        checkedInPass_ = passes_ > 0;
    }
    std::vector<std::string> paths;
    // Equal keys keep their insertion order in a multimap, which gives the paths in list order.
    auto [first, last] = index_.equal_range(bundleID);
    for (auto it = first; it != last; ++it) paths.push_back(it->second);
    return paths;
}

}  // namespace kiv::platform
