// Watches the Mac while the app runs and tells the user, through the notifier, about what is worth
// acting on: space running out, memory pressure, apps that stopped answering, drives, batteries, a
// due Smart Scan, threats, and apps dragged to the Trash. Two repeating timers run the slow checks
// (at start, then every 600 s) and the quick ones (every 120 s); the Trash folder, drive mounts and
// the protection watch are its event sources. There is one per app process and it is never stopped.
//
// Everything here belongs to the main scheduler. Measurements that block run on the shared pool,
// hold the monitor weakly and hand plain values back; what they measure comes from `Probes`, so
// tests hand in their own.
//
// Use:
//   auto monitor = AlertMonitor::make(environment, AlertMonitor::Probes::system(environment->locations()));
//   monitor->start();
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CleanerCore/Locations.h"
#include "CleanerCore/ScanItem.h"
#include "FileSystemKit/Volumes.h"
#include "SettingsStore/ChangeSignal.h"
#include "SystemInfoKit/BatteryInfo.h"
#include "SystemInfoKit/MemoryInfo.h"

namespace kiv {

class AppEnvironment;
class EntryWatch;
class MountWatch;
class ProtectionMonitor;

class AlertMonitor : public std::enable_shared_from_this<AlertMonitor> {
public:
    static constexpr double slowInterval = 600;
    static constexpr double quickInterval = 120;

    struct RunningApp {
        std::int32_t pid = 0;
        std::string name;
        bool operator==(const RunningApp&) const = default;
    };
    struct FullDrive {
        std::string name;
        std::int64_t available = 0;
        bool operator==(const FullDrive&) const = default;
    };

    // What the checks measure. Each but fullDiskAccess and accessibilityTrusted runs on the pool.
    struct Probes {
        std::function<std::optional<VolumeSpace>(const std::string& path)> space;
        std::function<std::vector<VolumeInfo>()> volumes;
        std::function<std::int64_t(const std::string& folder)> folderSize;
        std::function<std::vector<BluetoothDevice>()> bluetooth;
        std::function<MemorySnapshot()> memory;
        std::function<std::vector<AppMemoryUse>(int limit)> topApps;
        std::function<std::int64_t()> physicalMemory;
        // The regular apps other than this one, in the system's order.
        std::function<std::vector<RunningApp>()> runningApps;
        // The process ids of those that do not answer.
        std::function<std::set<std::int32_t>(const std::vector<RunningApp>&)> hungApps;
        std::function<bool()> accessibilityTrusted;
        std::function<bool()> fullDiskAccess;
        // The mount table's file, watched for changes; empty: no mount watch.
        std::string mountTable;

        // The running system's, for the user and system folders of `locations`.
        static Probes system(const Locations& locations);
    };

    static std::shared_ptr<AlertMonitor> make(std::shared_ptr<AppEnvironment> environment, Probes probes);
    // The app's one monitor, over the running system, started.
    static std::shared_ptr<AlertMonitor> startForApp(std::shared_ptr<AppEnvironment> environment);
    ~AlertMonitor();
    AlertMonitor(const AlertMonitor&) = delete;
    AlertMonitor& operator=(const AlertMonitor&) = delete;

    // Starts the timers, runs the first slow check and starts the watchers. Once.
    void start();
    void check();
    void quickCheck();
    void watchTrash();
    void observeMounts();
    void setProtectionWatch(bool on);

    // Event targets.
    void trashChanged();
    void volumeMounted(const std::optional<std::string>& volumePath);
    void protectionBatch(std::vector<std::string> paths);

    // The checks, and where their measurements come back.
    void postLowDisk(std::int64_t available);
    void postTrashSize(std::int64_t size);
    void postFullDrives(const std::vector<FullDrive>& drives);
    void postLowBatteries(const std::vector<BluetoothDevice>& devices);
    void remindSmartScan();
    void startDailyMalwareCheck();
    void postDailyThreats(std::optional<std::int64_t> found);
    void checkMemory();
    void postMemory(const std::optional<MemorySnapshot>& snapshot, const std::vector<AppMemoryUse>& topApps,
                    std::int64_t physicalMemory);
    void checkNotResponding();
    void postNotResponding(const std::set<std::int32_t>& hung, const std::vector<RunningApp>& among);
    void postDriveConnected(const VolumeInfo& volume, const std::string& detail);
    void postThreatsArrived(const std::vector<ScanItem>& items);

    // Read by tests.
    bool hasTrashWatcher() const { return trashWatcher_ != nullptr; }
    bool hasProtectionWatch() const { return protection_ != nullptr; }
    const ProtectionMonitor* protection() const { return protection_.get(); }
    const std::set<std::string>& knownTrashApps() const { return knownTrashApps_; }
    bool isCheckingThreats() const { return isCheckingThreats_; }
    // Measurements sent to the pool whose answer has not come back to the main thread yet.
    int measuring() const { return measuring_; }
    std::string trashFolder() const;

    // A setting in gigabytes as bytes, held at the largest count rather than wrapping.
    static std::int64_t gigabytes(std::int64_t count);
    // The part of memory Chrome may hold before it is reported.
    static std::int64_t chromeLimit(std::int64_t physicalMemory);

private:
    AlertMonitor(std::shared_ptr<AppEnvironment> environment, Probes probes);
    void repeat(double interval, void (AlertMonitor::*step)());
    std::optional<std::set<std::string>> trashApps() const;
    template <typename Work, typename Then>
    void measure(Work work, Then then);

    std::shared_ptr<AppEnvironment> environment_;
    Probes probes_;
    bool started_ = false;
    int measuring_ = 0;
    std::unique_ptr<EntryWatch> trashWatcher_;
    std::set<std::string> knownTrashApps_;
    std::unique_ptr<ProtectionMonitor> protection_;
    std::unique_ptr<MountWatch> mountObserver_;
    std::vector<Subscription> subscriptions_;
    std::optional<bool> lastProtectionValue_;
    bool isCheckingThreats_ = false;
    std::set<std::int32_t> silentApps_;
};

}  // namespace kiv
