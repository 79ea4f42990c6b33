// The watch on new files: the folders where downloads and dropped programs arrive are watched, and
// the paths that change there reach the callback in few, sorted batches, each path once, so that
// the threat engine checks each new arrival once. The monitor judges nothing itself.
//
// Every folder below each path has an inotify watch of its own (no link is followed); a folder
// that appears later is watched at once and its entries are reported then, so nothing made before
// its watch is missed. A batch goes out 2.0 s after the first change that opened it, timed by the
// scheduler handed in. Everything runs on the monitor's own thread, which also calls `onChange`.
//
// Use:
//   ProtectionMonitor monitor({downloads, desktop}, [](const std::vector<std::string>& paths) {...},
//                             mainScheduler);
//   monitor.start();   // isRunning() stays false when a path cannot be watched
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CleanerCore/Date.h"
#include "CleanerCore/Scheduler.h"

namespace kiv {

class ProtectionMonitor {
public:
    using ChangeCallback = std::function<void(const std::vector<std::string>& paths)>;

    static constexpr const char* queueLabel = "com.kiv.tidewell.protection-monitor";
    static constexpr Seconds deliveryDelay{2.0};

    // Does not start watching. The scheduler only times the delay (the monitor holds it weakly);
    // each delivery then runs on the monitor's thread.
    ProtectionMonitor(std::vector<std::string> paths, ChangeCallback onChange, std::shared_ptr<Scheduler> scheduler);
    // Stops first. A delivery already scheduled still runs and may call `onChange` once more.
    ~ProtectionMonitor();
    ProtectionMonitor(const ProtectionMonitor&) = delete;
    ProtectionMonitor& operator=(const ProtectionMonitor&) = delete;

    // Watches from now on; returns once every folder is watched. Nothing when already running.
    void start();
    // Changes made before the call are still delivered, once. Any thread, `onChange` included,
    // where it takes effect at once.
    void stop();
    bool isRunning() const;
    // The folders watched now (a folder beyond the user's watch limit has none).
    std::size_t watchedFolders() const;

private:
    class Core;
    std::shared_ptr<Core> core_;
};

}  // namespace kiv
