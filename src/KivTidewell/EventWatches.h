// The alert monitor's two kernel event sources, each a thread of its own that hands what it saw to
// the main scheduler: the entries of one folder (inotify), and the mount table (POLLPRI on
// mountinfo). Both stop when the object goes.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CleanerCore/Scheduler.h"

namespace kiv {

class EntryWatch {
public:
    // Entries of the folder itself added, removed or renamed; not changes inside them. None when
    // the folder cannot be opened without following a link, or watched.
    static std::unique_ptr<EntryWatch> open(const std::string& folder, std::shared_ptr<Scheduler> main,
                                            std::function<void()> onChange);
    ~EntryWatch();
    EntryWatch(const EntryWatch&) = delete;
    EntryWatch& operator=(const EntryWatch&) = delete;

private:
    EntryWatch(int folder, int inotify, int stop);
    void run(std::shared_ptr<Scheduler> main, std::function<void()> onChange);
    int folder_, inotify_, stop_;
    std::thread thread_;
};

class MountWatch {
public:
    using MountPoints = std::function<std::vector<std::string>()>;
    // `mountPoints` is read on the watch's thread, once at the start and after every change; each
    // mount point not seen before goes to `onMounted` on the main scheduler, once.
    static std::unique_ptr<MountWatch> open(const std::string& mountTable, MountPoints mountPoints,
                                            std::shared_ptr<Scheduler> main,
                                            std::function<void(std::string)> onMounted);
    ~MountWatch();
    MountWatch(const MountWatch&) = delete;
    MountWatch& operator=(const MountWatch&) = delete;

private:
    MountWatch(int table, int stop);
    int table_, stop_;
    std::thread thread_;
};

}  // namespace kiv
