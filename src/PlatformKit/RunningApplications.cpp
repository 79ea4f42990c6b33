/*
 * Collects bundle identifiers by walking the numbered folders of the process root, following each
 * exe link to a bundle and reading its property list. Nothing is cached between calls, so each
 * question sees the processes of that moment. The fake returns a set given beforehand, under a
 * lock so that a test may change it from another thread.
 */
#include "PlatformKit/RunningApplications.h"

#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <climits>

#include "PlatformKit/MainBundle.h"
#include "PlatformKit/PropertyList.h"

namespace kiv::platform {

std::set<std::string> ProcessRunningApplications::bundleIdentifiers() const {
    std::set<std::string> found;
    std::set<std::string> bundlesSeen;
    DIR* proc = opendir(procRoot_.c_str());
    if (!proc) return found;
    while (dirent* entry = readdir(proc)) {
        const std::string name = entry->d_name;
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
        char target[PATH_MAX];
        const ssize_t n = readlink((procRoot_ + "/" + name + "/exe").c_str(), target, sizeof target);
        // readlink writes no terminator and cuts long targets silently, so a completely filled
        // buffer is treated as a cut path and skipped. A process that ended since the folder was
        // read fails here too.
        if (n <= 0 || n == static_cast<ssize_t>(sizeof target)) continue;
        const std::string bundle = bundlePath(std::string_view(target, static_cast<size_t>(n)));
        // Many processes share a bundle; its Info.plist is read once.
        if (!bundlesSeen.insert(bundle).second) continue;
        if (auto info = readPropertyList(bundle + "/Contents/Info.plist"))
            if (const std::string* id = info->text("CFBundleIdentifier")) found.insert(*id);
    }
    closedir(proc);
    return found;
}

void FakeRunningApplications::set(std::set<std::string> identifiers) {
    std::lock_guard<std::mutex> g(lock_);
    identifiers_ = std::move(identifiers);
}

std::set<std::string> FakeRunningApplications::bundleIdentifiers() const {
    std::lock_guard<std::mutex> g(lock_);
    return identifiers_;
}

std::shared_ptr<const RunningApplications> makeRunningApplications() {
    return std::make_shared<ProcessRunningApplications>();
}

}  // namespace kiv::platform
