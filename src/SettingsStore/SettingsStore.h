// Every setting the user can change, and the few records the app keeps about its own runs, over
// one user-defaults domain. It is the one place that names the keys and their defaults.
//
// Each setting holds its value in memory, read once when the store is made; assigning one sends
// the store's change notification and the setting's own stream (both before the value changes, so
// a subscriber uses the value it is handed), then writes it through to the defaults at once.
// A missing key, or a stored value of the wrong type, reads as the default, and nothing is written
// until a setting is first assigned. The records are read from the defaults on every use.
//
// The store belongs to one thread (the main thread); it has no lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "CleanerCore/Date.h"
#include "CleanerCore/ScanPreferences.h"
#include "PlatformKit/PreferredLanguages.h"
#include "PlatformKit/PropertyList.h"
#include "PlatformKit/UserDefaults.h"
#include "SettingsStore/ChangeSignal.h"
#include "SettingsStore/ThreatScanDepth.h"

namespace kiv {

class SettingsStore;

// The stored form of each kind of setting, and the value it reads as.
namespace settings {
platform::PropertyList stored(bool v);
platform::PropertyList stored(std::int64_t v);
platform::PropertyList stored(const std::set<std::string>& v);  // a list sorted by code points
platform::PropertyList stored(const std::vector<std::string>& v);
platform::PropertyList stored(ThreatScanDepth v);

bool read(const std::optional<platform::PropertyList>& v, bool fallback);
std::int64_t read(const std::optional<platform::PropertyList>& v, std::int64_t fallback);
std::set<std::string> read(const std::optional<platform::PropertyList>& v, const std::set<std::string>& fallback);
std::vector<std::string> read(const std::optional<platform::PropertyList>& v, const std::vector<std::string>& fallback);
ThreatScanDepth read(const std::optional<platform::PropertyList>& v, ThreatScanDepth fallback);
}  // namespace settings

// One observable setting: read with value(), assign with set(), change in place with modify()
// (one assignment at its end), and follow with subscribe().
template <typename T>
class Setting {
public:
    Setting(SettingsStore& store, std::string key, T defaultValue);
    Setting(const Setting&) = delete;
    Setting& operator=(const Setting&) = delete;

    const T& value() const { return value_; }
    void set(T newValue);
    template <typename Change>
    void modify(Change&& change) {
        T next = value_;
        change(next);
        set(std::move(next));
    }
    [[nodiscard]] Subscription subscribe(std::function<void(const T&)> callback) {
        return changes_.subscribe(std::move(callback));
    }

    const std::string& key() const { return key_; }
    const T& defaultValue() const { return default_; }

private:
    SettingsStore& store_;
    std::string key_;
    T default_;
    T value_;
    ChangeSignal<T> changes_;
};

class SettingsStore {
public:
    // The app's own defaults domain, which the MCP server opens by this identifier too.
    static constexpr std::string_view domain = "com.kiv.tidewell.mac";

    // `languages` feeds the scan preferences; without one, the locale environment is asked.
    explicit SettingsStore(std::shared_ptr<platform::UserDefaults> defaults,
                           std::shared_ptr<platform::PreferredLanguages> languages = nullptr);
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The store's one change notification, sent before a setting changes and after some records
    // are written.
    [[nodiscard]] Subscription subscribe(std::function<void()> callback) { return willChange_.subscribe(std::move(callback)); }

private:
    std::shared_ptr<platform::UserDefaults> defaults_;
    std::shared_ptr<platform::PreferredLanguages> languages_;
    ChangeSignal<> willChange_;

    template <typename T>
    friend class Setting;
    void write(const std::string& key, const platform::PropertyList& value);
    void sendWillChange() const { willChange_.send(); }
    // Stores a record, or removes its key for none; some records then notify.
    void writeRecord(const std::string& key, const std::optional<platform::PropertyList>& value, bool notify);

public:
    using Texts = std::vector<std::string>;
    using TextSet = std::set<std::string>;

    Setting<bool> hasCompletedOnboarding{*this, "hasCompletedOnboarding", false};
    Setting<std::int64_t> onboardingPage{*this, "onboardingPage", 0};
    Setting<bool> menuBarEnabled{*this, "menuBarEnabled", true};
    Setting<bool> showDockIcon{*this, "showDockIcon", true};
    Setting<bool> playSounds{*this, "playSounds", true};
    Setting<bool> shareUsage{*this, "shareUsage", true};
    Setting<bool> lowDiskAlert{*this, "lowDiskAlert", true};
    Setting<std::int64_t> lowDiskGigabytes{*this, "lowDiskGigabytes", 10};
    Setting<bool> trashAlert{*this, "trashAlert", true};
    Setting<std::int64_t> trashGigabytes{*this, "trashGigabytes", 5};
    Setting<bool> appTrashAlert{*this, "appTrashAlert", true};
    Setting<std::int64_t> largeFileMegabytes{*this, "largeFileMegabytes", 50};
    Setting<std::int64_t> oldFileDays{*this, "oldFileDays", 365};
    Setting<std::int64_t> duplicateMegabytes{*this, "duplicateMegabytes", 1};
    Setting<bool> skipCloudFolders{*this, "skipCloudFolders", true};
    Setting<bool> showHiddenInMap{*this, "showHiddenInMap", true};
    Setting<bool> smartScanJunk{*this, "smartScanJunk", true};
    Setting<bool> smartScanSpeed{*this, "smartScanSpeed", true};
    Setting<bool> smartScanFiles{*this, "smartScanFiles", true};
    Setting<bool> smartScanApps{*this, "smartScanApps", true};
    Setting<TextSet> disabledJunkCategories{*this, "disabledJunkCategories", {}};
    Setting<bool> smartScanThreats{*this, "smartScanThreats", true};
    Setting<bool> smartScanUpdates{*this, "smartScanUpdates", true};
    Setting<bool> smartScanReminder{*this, "smartScanReminder", true};
    Setting<bool> includeLanguageFiles{*this, "includeLanguageFiles", false};
    Setting<bool> protectionMonitor{*this, "protectionMonitor", true};
    Setting<bool> backgroundScan{*this, "backgroundScan", true};
    Setting<ThreatScanDepth> threatDepth{*this, "threatDepth", ThreatScanDepth::balanced};
    Setting<bool> scanArchives{*this, "scanArchives", true};
    Setting<bool> scanDiskImages{*this, "scanDiskImages", false};
    Setting<bool> scanMailAttachments{*this, "scanMailAttachments", true};
    Setting<bool> scanRemovableDrives{*this, "scanRemovableDrives", false};
    Setting<bool> heavyMemoryAlert{*this, "heavyMemoryAlert", true};
    Setting<bool> notRespondingAlert{*this, "notRespondingAlert", true};
    Setting<bool> chromeMemoryAlert{*this, "chromeMemoryAlert", true};
    Setting<bool> externalDriveFullAlert{*this, "externalDriveFullAlert", true};
    Setting<bool> driveConnectedAlert{*this, "driveConnectedAlert", false};
    Setting<bool> bluetoothBatteryAlert{*this, "bluetoothBatteryAlert", true};
    Setting<bool> threatAlert{*this, "threatAlert", true};
    Setting<bool> cleanOnEject{*this, "cleanOnEject", false};
    Setting<bool> checkAppUpdates{*this, "checkAppUpdates", true};
    Setting<Texts> favouriteTools{*this, "favouriteTools", {}};
    Setting<Texts> dismissedAnnouncements{*this, "dismissedAnnouncements", {}};

    // Removes every key of the store from the defaults; the values in memory stay as they are and
    // nothing is notified.
    void eraseAll();

    // Records. Assigning none removes the key.
    std::optional<Date> lastRuleCheck() const;
    void setLastRuleCheck(std::optional<Date> value);
    std::optional<Date> lastSmartScan() const;
    void setLastSmartScan(std::optional<Date> value);  // notifies after the write
    // Any stored number, whole or not; one beyond the 64-bit range reads as the nearest limit.
    std::optional<std::int64_t> lastSmartScanJunk() const;
    void setLastSmartScanJunk(std::optional<std::int64_t> value);
    std::optional<Date> lastThreatScan() const;
    void setLastThreatScan(std::optional<Date> value);  // notifies after the write
    std::optional<std::int64_t> threatsFound() const;
    void setThreatsFound(std::optional<std::int64_t> value);  // notifies after the write
    std::optional<std::string> lastSeenVersion() const;
    void setLastSeenVersion(std::optional<std::string> value);

    // Lowers the last Smart Scan's junk by bytes a clean freed, to no less than 0; a count below 1,
    // or no stored junk, changes nothing.
    void junkCleaned(std::int64_t bytes);

    // When a maintenance task last ran, from the "taskLastRun" dictionary of seconds since 1970;
    // a dictionary holding anything but numbers reads as empty and is replaced whole on the next
    // recordRun.
    std::optional<Date> lastRun(const std::string& task) const;
    void recordRun(const std::string& task, Date at);  // notifies after the write

    // A new value from the settings each time: thresholds kept at 1 (0 for duplicates) and above,
    // byte counts that would overflow held at the largest 64-bit value, and the preferred
    // languages followed by "en".
    ScanPreferences preferences() const;

    struct Command {
        std::string executable;
        std::vector<std::string> arguments;
        bool operator==(const Command&) const = default;
    };
    // The command that clears a domain and its file once the process has quit: it waits up to
    // about 60 s for the process to end, 2 s more, then deletes the domain with the defaults tool
    // (missing here, so that step fails quietly) and removes the file.
    static Command removalAfterQuit(const std::string& domain, const std::string& file, std::int32_t processID);
};

template <typename T>
Setting<T>::Setting(SettingsStore& store, std::string key, T defaultValue)
    : store_(store), key_(std::move(key)), default_(defaultValue),
      value_(settings::read(store.defaults_->object(key_), default_)) {}

template <typename T>
void Setting<T>::set(T newValue) {
    store_.sendWillChange();
    changes_.send(newValue);
    value_ = std::move(newValue);
    store_.write(key_, settings::stored(value_));
}

}  // namespace kiv
