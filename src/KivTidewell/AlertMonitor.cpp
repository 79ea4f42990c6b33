/*
 * Watches the Mac in the background and posts notifications about space, Trash, drives, batteries,
 * memory, silent apps and threats. Two repeating timers run a slow and a quick round of checks,
 * while watches on the Trash, the mount table and some folders bring events in between. Slow
 * readings go through `measure`, which runs them in the background with copies of the probes and
 * hands the outcome to a post method that decides whether to notify. Callbacks mostly hold the
 * monitor weakly, so they do nothing once it is gone. The object must be owned by a shared_ptr
 * before `start` is called.
 */
#include "KivTidewell/AlertMonitor.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>

#include "AppCatalogKit/AppReader.h"
#include "CleanerCore/Bytes.h"
#include "CleanerCore/Log.h"
#include "CleanerCore/Paths.h"
#include "CleanerCore/Shell.h"
#include "FileSystemKit/DirectorySizer.h"
#include "KivTidewell/AppEnvironment.h"
#include "KivTidewell/EventWatches.h"
#include "KivTidewell/WindowPing.h"
#include "PermissionsKit/Permissions.h"
#include "ScanFlowUI/FeatureServices.h"
#include "SystemInfoKit/HardwareFacts.h"
#include "ThreatEngine/ProtectionMonitor.h"

namespace kiv {
namespace {

using UserInfo = std::map<std::string, std::string>;

bool endsWith(const std::string& text, std::string_view end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string lowercased(std::string text) {
    // The character is taken as unsigned, since std::tolower is undefined for negative values,
    // which the bytes of non-ASCII names can be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

AlertMonitor::Probes AlertMonitor::Probes::system(const Locations& locations) {
    Probes p;
    p.space = [](const std::string& path) { return Volumes::space(path); };
    p.volumes = [] { return Volumes::mounted(); };
    p.folderSize = [](const std::string& folder) { return DirectorySizer::measure(folder, true).bytes; };
    p.bluetooth = [] { return BluetoothDevices::connected(Shell::system); };
    p.memory = [] { return MemoryInfo::snapshot(); };
    p.topApps = [](int limit) { return ProcessMemory::topApps(limit); };
    p.physicalMemory = [] { return HardwareFacts::read().physicalMemory; };
    p.runningApps = [] {
        std::vector<RunningApp> apps;
        for (auto& app : WindowPing::regularApps(::getpid())) apps.push_back({app.pid, std::move(app.name)});
        return apps;
    };
    p.hungApps = [](const std::vector<RunningApp>& among) {
        // Windows come and go between the list and the probe; only those of the listed apps are asked.
        std::set<std::int32_t> wanted;
        // The process numbers of the earlier list limit the fresh one, so an app started in
        // between is not asked. An app that has quit is missing from the fresh list and is not
        // asked either.
        for (const auto& app : among) wanted.insert(app.pid);
        auto apps = WindowPing::regularApps(::getpid());
        std::erase_if(apps, [&](const PingedApp& app) { return !wanted.count(app.pid); });
        return WindowPing::unanswered(apps);
    };
    p.accessibilityTrusted = [] { return true; };
    // The probe path is worked out once, when the probes are made; the access itself is tested at
    // each call, so a later grant is noticed.
    p.fullDiskAccess = [probe = FullDiskAccess::probePath(locations)] { return FullDiskAccess::isGranted(probe); };
    p.mountTable = "/proc/self/mountinfo";
    return p;
}

std::shared_ptr<AlertMonitor> AlertMonitor::make(std::shared_ptr<AppEnvironment> environment, Probes probes) {
    // The callbacks rely on weak_from_this, which needs a shared_ptr as owner. For that reason
    // nothing is started in the constructor.
    return std::shared_ptr<AlertMonitor>(new AlertMonitor(std::move(environment), std::move(probes)));
}

std::shared_ptr<AlertMonitor> AlertMonitor::startForApp(std::shared_ptr<AppEnvironment> environment) {
    // The locations are read before `environment` is moved into the monitor on the next line.
    auto probes = Probes::system(environment->locations());
    auto monitor = make(std::move(environment), std::move(probes));
    monitor->start();
    return monitor;
}

AlertMonitor::AlertMonitor(std::shared_ptr<AppEnvironment> environment, Probes probes)
    : environment_(std::move(environment)), probes_(std::move(probes)) {}

AlertMonitor::~AlertMonitor() = default;

std::int64_t AlertMonitor::gigabytes(std::int64_t count) {
    constexpr std::int64_t unit = 1000000000;
    // The product is capped instead of overflowing. 5 gives 5,000,000,000, while 9,223,372,037 is
    // above INT64_MAX / unit and gives INT64_MAX.
    if (count > INT64_MAX / unit) return INT64_MAX;
    if (count < INT64_MIN / unit) return INT64_MIN;
    return count * unit;
}

std::int64_t AlertMonitor::chromeLimit(std::int64_t physicalMemory) {
    // A quarter of the memory, counted as at least 8,000,000,000 bytes. A Mac with 16,000,000,000
    // gets a limit of 4,000,000,000, and one with less than the floor, or an unknown 0, gets
    // 2,000,000,000.
    return std::max<std::int64_t>(physicalMemory, 8000000000) / 4;
}

template <typename Work, typename Then>
void AlertMonitor::measure(Work work, Then then) {
    ++measuring_;
    inBackground(environment_->facilities().main, std::move(work),
                 [weak = weak_from_this(), then = std::move(then)](auto outcome) mutable {
                     // The work holds no reference to the monitor, so the monitor can be destroyed
                     // while a measurement runs; its outcome is then dropped.
                     auto self = weak.lock();
                     if (!self) return;
                     // Lowered before the outcome is looked at, so a failed measurement does not
                     // stay counted as running.
                     --self->measuring_;
                     try {
                         // Taking the outcome and acting on it share one try block, so an
                         // exception from either is logged and does not reach the scheduler.
                         then(*self, outcome.get());
                     } catch (const std::exception& e) {
                         Log::monitor.error("A background measurement failed: {}", e.what());
                     }
                 });
}

void AlertMonitor::repeat(double interval, void (AlertMonitor::*step)()) {
    auto main = environment_->facilities().main;
    // The function is shared because two owners need it: the monitor, through its subscriptions,
    // and whichever call is waiting in the scheduler. It refers to itself weakly, as a strong
    // reference to itself would keep it alive for good.
    auto tick = std::make_shared<std::function<void()>>();
    // The scheduler holds the tick while it waits, so the tick holds the scheduler weakly.
    *tick = [weak = weak_from_this(), mainWeak = std::weak_ptr(main), interval, step, tickWeak = std::weak_ptr(tick)] {
        auto self = weak.lock();
        auto scheduler = mainWeak.lock();
        // Once the monitor or the scheduler is gone the tick returns without arming the next one,
        // and that ends the timer.
        if (!self || !scheduler) return;
        // Armed again before the step, so a step that throws still leaves the timer running.
        if (auto next = tickWeak.lock()) scheduler->postAfter(Seconds(interval), [next] { (*next)(); });
        ((*self).*step)();
    };
    // The timer lives with the monitor.
    subscriptions_.emplace_back([tick] {});
    // The first tick comes a full interval from now, so a step that is needed at once has to be
    // called separately.
    main->postAfter(Seconds(interval), [tick] { (*tick)(); });
}

void AlertMonitor::start() {
    // A second call does nothing, so timers and subscriptions are not doubled.
    if (started_) return;
    started_ = true;
    repeat(slowInterval, &AlertMonitor::check);
    repeat(quickInterval, &AlertMonitor::quickCheck);
    // The slow round also runs right away; the quick one waits for its first interval.
    check();
    // The check just made may already have opened the watch.
    if (!trashWatcher_) watchTrash();
    observeMounts();

    auto& setting = environment_->settings().protectionMonitor;
    auto main = environment_->facilities().main;
    auto deliver = [weak = weak_from_this(), main](bool on) {
        // The setting is handled on the main scheduler wherever the change came from, so the watch
        // is switched in one place.
        main->post([weak, on] {
            if (auto self = weak.lock()) {
                // A value equal to the last one is dropped, so the watch is switched only on a
                // real change.
                if (self->lastProtectionValue_ == on) return;
                self->lastProtectionValue_ = on;
                self->setProtectionWatch(on);
            }
        });
    };
    subscriptions_.push_back(setting.subscribe(deliver));
    // Subscribing comes first and the current value second. The other way round, a change made
    // between the two would be missed.
    deliver(setting.value());
}

void AlertMonitor::check() {
    auto& s = environment_->settings();
    if (s.lowDiskAlert.value()) {
        // The limit is fixed when the measurement starts, and the background work needs nothing
        // from the settings.
        const std::int64_t threshold = gigabytes(s.lowDiskGigabytes.value());
        measure([space = probes_.space] { return space("/"); },
                [threshold](AlertMonitor& self, const std::optional<VolumeSpace>& space) {
                    if (space && space->available < threshold) self.postLowDisk(space->available);
                });
    }
    // Without Full Disk Access the Trash cannot be read, so there is no size to judge.
    if (s.trashAlert.value() && probes_.fullDiskAccess())
        measure([size = probes_.folderSize, folder = trashFolder()] { return size(folder); },
                [](AlertMonitor& self, std::int64_t size) { self.postTrashSize(size); });
    // Tried again in each slow round, as the access may have been granted since the last one.
    if (!trashWatcher_) watchTrash();
    environment_->checkRulesIfDue();
    environment_->usage().tick();
    if (s.externalDriveFullAlert.value())
        measure(
            [volumes = probes_.volumes] {
                std::vector<FullDrive> full;
                for (const auto& v : volumes()) {
                    // Drives without a known size are skipped, which also rules out a division by
                    // zero below.
                    if (v.isRoot || v.isInternal || v.isReadOnly || !v.space || v.space->total <= 0) continue;
                    // Under 5% free counts as full: 4 GB of 100 GB is 0.04 and is reported, while
                    // 5 GB is exactly the limit and is not.
                    if (double(v.space->available) / double(v.space->total) < 0.05)
                        full.push_back({v.name, v.space->available});
                }
                return full;
            },
            [](AlertMonitor& self, const std::vector<FullDrive>& drives) { self.postFullDrives(drives); });
    if (s.bluetoothBatteryAlert.value())
        measure(
            [bluetooth = probes_.bluetooth] {
                std::vector<BluetoothDevice> low;
                for (auto& d : bluetooth())
                    if (d.batteryPercent && *d.batteryPercent < 16) low.push_back(std::move(d));
                return low;
            },
            [](AlertMonitor& self, const std::vector<BluetoothDevice>& devices) { self.postLowBatteries(devices); });
    if (s.smartScanReminder.value()) remindSmartScan();
    if (s.backgroundScan.value()) startDailyMalwareCheck();
}

void AlertMonitor::quickCheck() {
    auto& s = environment_->settings();
    // One measurement serves both memory alerts, so it starts when either is on.
    if (s.heavyMemoryAlert.value() || s.chromeMemoryAlert.value()) checkMemory();
    if (s.notRespondingAlert.value() && probes_.accessibilityTrusted()) checkNotResponding();
}

std::string AlertMonitor::trashFolder() const {
    return Paths::canonical(environment_->locations().home() + "/.Trash");
}

// No value means that the Trash could not be opened, which callers must keep apart from an empty
// set, a Trash without apps. Taking the first for the second would make every app look new later.
std::optional<std::set<std::string>> AlertMonitor::trashApps() const {
    std::error_code error;
    std::filesystem::directory_iterator entries(trashFolder(), error);
    if (error) return std::nullopt;
    std::set<std::string> apps;
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        if (error) return std::nullopt;
        std::string name = entries->path().filename().string();
        // The ending is compared in lower case, but the name is kept as it is on disk, since paths
        // are built from it later.
        if (endsWith(lowercased(name), ".app")) apps.insert(std::move(name));
    }
    return apps;
}

void AlertMonitor::watchTrash() {
    if (trashWatcher_ || !probes_.fullDiskAccess()) return;
    // Apps already in the Trash when the watch begins are the starting point and are not reported.
    // If they cannot be listed there is no watch yet, and the next slow round tries again.
    auto apps = trashApps();
    if (!apps) return;
    auto watch = EntryWatch::open(trashFolder(), environment_->facilities().main, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->trashChanged();
    });
    if (!watch) return;
    // Both members are set only after the watch has opened, so a failed attempt leaves the monitor
    // as it was.
    knownTrashApps_ = std::move(*apps);
    trashWatcher_ = std::move(watch);
}

void AlertMonitor::observeMounts() {
    // Empty probes for the mount table turn this watch off.
    if (mountObserver_ || probes_.mountTable.empty()) return;
    mountObserver_ = MountWatch::open(
        probes_.mountTable,
        [volumes = probes_.volumes] {
            std::vector<std::string> points;
            for (const auto& v : volumes()) points.push_back(v.path);
            return points;
        },
        environment_->facilities().main,
        [weak = weak_from_this()](std::string path) {
            if (auto self = weak.lock()) self->volumeMounted(path);
        });
}

void AlertMonitor::setProtectionWatch(bool on) {
    if (!on) {
        // Stopped before it is destroyed, and a call with no watch running does nothing.
        if (protection_) protection_->stop();
        protection_.reset();
        return;
    }
    if (protection_) return;
    const std::string home = environment_->locations().home();
    std::vector<std::string> folders;
    // Only folders that exist now are watched. One created later is picked up when the watch is
    // next turned off and on.
    for (std::string folder : {home + "/Downloads", home + "/Desktop", environment_->locations().applications(),
                               home + "/Applications", home + "/Library/LaunchAgents"})
        if (::access(folder.c_str(), F_OK) == 0) folders.push_back(std::move(folder));
    auto main = environment_->facilities().main;
    protection_ = std::make_unique<ProtectionMonitor>(
        folders,
        [weak = weak_from_this(), main](const std::vector<std::string>& paths) {
            // The batch is copied and passed to the main scheduler, so the monitor handles it
            // there whichever thread reported it.
            main->post([weak, paths] {
                if (auto self = weak.lock()) self->protectionBatch(paths);
            });
        },
        main);
    protection_->start();
}

// The checks.

void AlertMonitor::postLowDisk(std::int64_t available) {
    environment_->notifier().post("lowDisk", "Your Mac is low on space",
                                  Bytes::string(available) + " free. Open Kiv Tidewell to see what takes the space.",
                                  {{"area", "storageMap"}}, Seconds(86400));
}

void AlertMonitor::postTrashSize(std::int64_t size) {
    // The limit is read when the size arrives, so a change made during the measurement already
    // counts. A size exactly at the limit is not reported.
    if (size <= gigabytes(environment_->settings().trashGigabytes.value())) return;
    environment_->notifier().post("trash", "The Trash holds " + Bytes::string(size),
                                  "Empty it from the menu bar icon to get the space back.", {}, Seconds(86400));
}

void AlertMonitor::postFullDrives(const std::vector<FullDrive>& drives) {
    for (const auto& d : drives)
        environment_->notifier().post("driveFull:" + d.name, d.name + " is almost full",
                                      Bytes::string(d.available) + " free. The Storage Map shows what takes the space.",
                                      {{"area", "storageMap"}}, Seconds(86400));
}

void AlertMonitor::postLowBatteries(const std::vector<BluetoothDevice>& devices) {
    for (const auto& d : devices)
        if (d.batteryPercent)
            environment_->notifier().post("bluetooth:" + d.name, d.name + " needs charging",
                                          std::to_string(*d.batteryPercent) + "% battery left.", {}, Seconds(86400));
}

void AlertMonitor::remindSmartScan() {
    auto& s = environment_->settings();
    if (!s.hasCompletedOnboarding.value()) return;
    auto last = s.lastSmartScan();
    if (!last) return;
    // Whole days, rounded toward zero: 6.9 days counts as 6 and brings no reminder. A last scan in
    // the future gives zero or a negative number and brings none either.
    const auto days = static_cast<std::int64_t>(std::trunc((environment_->facilities().clock() - *last).count() / 86400));
    if (days < 7) return;
    environment_->notifier().post(
        "smartScanReminder", "Time for a Smart Scan",
        "Your last one was " + std::to_string(days) +
            " days ago. It takes a minute or two, and nothing is removed until you choose.",
        {{"area", "smartScan"}}, Seconds(604800));
}

void AlertMonitor::startDailyMalwareCheck() {
    // A check may outlast the time to the next slow round, and this flag keeps a second one from
    // starting beside it.
    if (isCheckingThreats_) return;
    auto& s = environment_->settings();
    if (!s.hasCompletedOnboarding.value()) return;
    if (auto last = s.lastThreatScan(); last && (environment_->facilities().clock() - *last).count() < 86400) return;
    // Set before the call, so that a callback which comes at once clears it and is not overwritten
    // afterwards.
    isCheckingThreats_ = true;
    // Held strongly, as the check must always end by clearing the flag.
    environment_->runBackgroundMalwareCheck(
        [self = shared_from_this()](std::optional<std::int64_t> found) { self->postDailyThreats(found); });
}

void AlertMonitor::postDailyThreats(std::optional<std::int64_t> found) {
    // Cleared before the early returns, as the check is over even when it found nothing or gave no
    // result.
    isCheckingThreats_ = false;
    if (!found || *found <= 0 || !environment_->settings().threatAlert.value()) return;
    const std::int64_t n = *found;
    environment_->notifier().post(
        "threatsDaily", "Kiv Tidewell found " + std::to_string(n) + " threat" + (n == 1 ? "" : "s"),
        std::string("The daily malware check found ") + (n == 1 ? "a known threat" : "known threats") +
            ". Click to review and remove " + (n == 1 ? "it" : "them") + ".",
        {{"area", "protection"}}, Seconds(3600));
}

void AlertMonitor::checkMemory() {
    auto& s = environment_->settings();
    const bool heavy = s.heavyMemoryAlert.value(), chrome = s.chromeMemoryAlert.value();
    // Carries only what the enabled alerts need. A part that was not read stays empty, and
    // postMemory skips an empty part, so an alert that is off posts nothing.
    struct Facts {
        std::optional<MemorySnapshot> snapshot;
        std::vector<AppMemoryUse> apps;
        std::int64_t physical = 0;
    };
    measure(
        [heavy, chrome, p = probes_] {
            Facts f;
            if (heavy) f.snapshot = p.memory();
            if (chrome) {
                f.apps = p.topApps(8);
                // The memory size matters only for comparing apps, so it is not read when there
                // are none.
                if (!f.apps.empty()) f.physical = p.physicalMemory();
            }
            return f;
        },
        [](AlertMonitor& self, const Facts& f) { self.postMemory(f.snapshot, f.apps, f.physical); });
}

void AlertMonitor::postMemory(const std::optional<MemorySnapshot>& snapshot, const std::vector<AppMemoryUse>& topApps,
                              std::int64_t physicalMemory) {
    // Critical pressure is enough by itself; a warning counts only with more than 2,000,000,000
    // bytes of swap in use.
    if (snapshot && (snapshot->pressure == MemoryPressure::critical ||
                     (snapshot->pressure == MemoryPressure::warning && snapshot->swapUsed > 2000000000)))
        environment_->notifier().post("heavyMemory", "Your Mac is short of memory",
                                      "Apps may slow down. Quit the ones you aren't using, or click to free up memory.",
                                      {{"tool", "freeMemory"}}, Seconds(86400));
    if (topApps.empty()) return;
    const std::int64_t limit = chromeLimit(physicalMemory);
    for (const auto& app : topApps) {
        if (!app.bundlePath || !endsWith(*app.bundlePath, "/Google Chrome.app")) continue;
        // Strictly above the limit: with 16,000,000,000 bytes of memory the app must use more than
        // 4,000,000,000. The loop ends at the first matching app even when it is below the limit,
        // so at most one of these notices is posted.
        if (app.bytes > limit)
            environment_->notifier().post("chromeMemory",
                                          "Google Chrome is using " + Bytes::memory(app.bytes) + " of memory",
                                          "Closing tabs you don't need gives the memory back.", {{"tool", "freeMemory"}},
                                          Seconds(86400));
        return;
    }
}

void AlertMonitor::checkNotResponding() {
    // The list is made here and then copied into both the work and the follow-up, so the names in
    // the notices belong to the same apps that were asked.
    auto apps = probes_.runningApps();
    for (auto& app : apps)
        if (app.name.empty()) app.name = "An app";
    measure([hung = probes_.hungApps, apps] { return hung(apps); },
            [apps](AlertMonitor& self, const std::set<std::int32_t>& hung) { self.postNotResponding(hung, apps); });
}

void AlertMonitor::postNotResponding(const std::set<std::int32_t>& hung, const std::vector<RunningApp>& among) {
    std::set<std::int32_t> repeated;
    // An app must be silent in two checks in a row. If {12, 40} were silent last time and {40, 77}
    // are now, only 40 is reported, and 77 follows if it is still silent next time.
    std::set_intersection(silentApps_.begin(), silentApps_.end(), hung.begin(), hung.end(),
                          std::inserter(repeated, repeated.end()));
    // Replaced after the comparison, not before it, or each silent app would be reported at its
    // first miss.
    silentApps_ = hung;
    for (const auto& app : among)
        if (repeated.count(app.pid))
            environment_->notifier().post("notResponding:" + app.name, app.name + " is not responding",
                                          "Give it a moment. If it doesn't come back, choose Force Quit from the Apple menu.",
                                          {}, Seconds(86400));
}

void AlertMonitor::volumeMounted(const std::optional<std::string>& volumePath) {
    if (!environment_->settings().driveConnectedAlert.value() || !volumePath) return;
    // The mount path is looked up among the volumes in the background. A volume that has already
    // gone, or an internal one, gives no value and no notice.
    measure(
        [volumes = probes_.volumes, path = *volumePath]() -> std::optional<std::pair<VolumeInfo, std::string>> {
            for (const auto& v : volumes()) {
                if (v.path != path) continue;
                if (v.isInternal) return std::nullopt;
                std::string detail;
                // A drive whose space is unknown is still announced, just without the figures.
                if (v.space)
                    detail = Bytes::string(v.space->available) + " free of " + Bytes::string(v.space->total) + ". ";
                return std::make_pair(v, detail);
            }
            return std::nullopt;
        },
        [](AlertMonitor& self, const std::optional<std::pair<VolumeInfo, std::string>>& found) {
            if (found) self.postDriveConnected(found->first, found->second);
        });
}

void AlertMonitor::postDriveConnected(const VolumeInfo& volume, const std::string& detail) {
    environment_->notifier().post("mounted:" + volume.name, volume.name + " is connected",
                                  detail + "Eject it from the menu bar icon when you're done.", {}, Seconds(3600));
}

void AlertMonitor::trashChanged() {
    auto current = trashApps();
    // When the Trash cannot be read the known apps stay as they are, so the next successful read
    // is compared with the last good list.
    if (!current) return;
    std::vector<std::string> added;
    // Both sets are sorted, as set_difference requires. With {A.app, B.app} known and {B.app,
    // C.app} found, only C.app is added; A.app is forgotten and would count as new if it came
    // back.
    std::set_difference(current->begin(), current->end(), knownTrashApps_.begin(), knownTrashApps_.end(),
                        std::back_inserter(added));
    // Updated even when the alert is off, so turning it on later does not report apps trashed in
    // the meantime.
    knownTrashApps_ = std::move(*current);
    if (!environment_->settings().appTrashAlert.value()) return;
    const Date now = environment_->facilities().clock();
    const std::string folder = trashFolder();
    for (const auto& name : added) {  // ascending, as the set holds them
        // Names in the environment's own record of Trash moves are passed over, so the notice is
        // about apps that came there another way.
        if (environment_->trashMoves()->contains(name, now)) continue;
        const std::string path = folder + "/" + name;
        // A quick read of one Info.plist; a bundle that cannot be read is still reported.
        if (auto app = AppReader().read(path, false); app && environment_->apps()->isThisApp(*app)) continue;
        environment_->notifier().post("app:" + name, deletingPathExtension(name) + " is in the Trash",
                                      "It may have left files behind. Click to see them and remove them too.",
                                      {{"area", "applications"}, {"trashedApp", path}}, Seconds(86400));
    }
}

void AlertMonitor::protectionBatch(std::vector<std::string> paths) {
    // The check may finish after the monitor is gone, so its callback holds the monitor weakly and
    // the result is then dropped.
    environment_->checkNewItems(std::move(paths), [weak = weak_from_this()](std::vector<ScanItem> items) {
        if (auto self = weak.lock()) self->postThreatsArrived(items);
    });
}

void AlertMonitor::postThreatsArrived(const std::vector<ScanItem>& items) {
    if (items.empty() || !environment_->settings().threatAlert.value()) return;
    const auto n = items.size();
    // One notice covers the whole batch: with three items it names the first and adds " and 2
    // more", and with a single item nothing is added.
    const std::string more = n >= 2 ? " and " + std::to_string(n - 1) + " more" : "";
    environment_->notifier().post("threat:" + items.front().path, "A known threat arrived on your Mac",
                                  items.front().title + more +
                                      " matches a known threat. Click to review and remove it in Protection.",
                                  {{"area", "protection"}}, Seconds(3600));
}

}  // namespace kiv
