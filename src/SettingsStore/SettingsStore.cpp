/*
 * Keeps settings and run records in user defaults under fixed keys. The stored and read overloads
 * translate between C++ types and property lists, with a fallback for a value that is missing or
 * cannot be read. Setters of optional records go through writeRecord, which stores or removes the
 * key and sends the change notice if asked; their getters ask the defaults anew on each call.
 * preferences gathers current settings into one value for scans, and removalAfterQuit builds a
 * command without running it.
 */
#include "SettingsStore/SettingsStore.h"

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "CleanerCore/Log.h"

namespace kiv {

using platform::PropertyList;

namespace {

// Every key the store reads or writes, in the order eraseAll removes them.
constexpr std::array<std::string_view, 50> allKeys = {
    "hasCompletedOnboarding", "onboardingPage",       "menuBarEnabled",         "showDockIcon",
    "playSounds",             "lowDiskAlert",         "lowDiskGigabytes",       "trashAlert",
    "trashGigabytes",         "appTrashAlert",        "largeFileMegabytes",     "oldFileDays",
    "duplicateMegabytes",     "skipCloudFolders",     "showHiddenInMap",        "smartScanJunk",
    "smartScanSpeed",         "smartScanFiles",       "smartScanApps",          "disabledJunkCategories",
    "lastRuleCheck",          "taskLastRun",          "smartScanThreats",       "smartScanUpdates",
    "smartScanReminder",      "includeLanguageFiles", "protectionMonitor",      "backgroundScan",
    "threatDepth",            "scanArchives",         "scanDiskImages",         "scanMailAttachments",
    "scanRemovableDrives",    "heavyMemoryAlert",     "notRespondingAlert",     "chromeMemoryAlert",
    "externalDriveFullAlert", "driveConnectedAlert",  "bluetoothBatteryAlert",  "threatAlert",
    "cleanOnEject",           "checkAppUpdates",      "favouriteTools",         "lastSeenVersion",
    "dismissedAnnouncements", "lastSmartScan",        "lastSmartScanJunk",      "lastThreatScan",
    "threatsFound",           "shareUsage",
};

// These names must match their entries in allKeys to the letter, or eraseAll would leave the
// records behind.
const std::string kLastRuleCheck = "lastRuleCheck";
const std::string kTaskLastRun = "taskLastRun";
const std::string kLastSeenVersion = "lastSeenVersion";
const std::string kLastSmartScan = "lastSmartScan";
const std::string kLastSmartScanJunk = "lastSmartScanJunk";
const std::string kLastThreatScan = "lastThreatScan";
const std::string kThreatsFound = "threatsFound";

// Checks the pointer inside the constructor's initializer list, so a store without defaults never
// comes into being.
std::shared_ptr<platform::UserDefaults> required(std::shared_ptr<platform::UserDefaults> defaults) {
    if (!defaults) throw std::invalid_argument("The settings store needs user defaults.");
    return defaults;
}

// Drops the fraction and clamps what does not fit, since casting an out-of-range double is
// undefined: 1e19 gives the maximum. NaN passes both comparisons, so the caller must rule it out
// first.
std::int64_t saturated(double d) {
    constexpr double limit = 9223372036854775808.0;  // 2^63
    if (d >= limit) return std::numeric_limits<std::int64_t>::max();
    // Strictly below, because -2^63 itself is a valid std::int64_t, while +2^63 is one too many.
    if (d < -limit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

// Decimal megabytes, so 50 gives 50000000. Counts above 9223372036854 give the maximum where the
// product would overflow. Only the upper end is checked; preferences passes in nothing below 0.
std::int64_t megabytesToBytes(std::int64_t megabytes) {
    constexpr std::int64_t perMegabyte = 1000000;
    if (megabytes > std::numeric_limits<std::int64_t>::max() / perMegabyte) return std::numeric_limits<std::int64_t>::max();
    return megabytes * perMegabyte;
}

// An empty optional stays empty, which writeRecord takes as the order to remove the key.
template <typename T>
std::optional<PropertyList> record(const std::optional<T>& value) {
    if (!value) return std::nullopt;
    return PropertyList(*value);
}

}  // namespace

namespace settings {

PropertyList stored(bool v) { return PropertyList(v); }
PropertyList stored(std::int64_t v) { return PropertyList(v); }
PropertyList stored(const std::set<std::string>& v) {
    // std::set orders UTF-8 bytewise, which is code-point order.
    return PropertyList(PropertyList::Array(v.begin(), v.end()));
}
PropertyList stored(const std::vector<std::string>& v) { return PropertyList(PropertyList::Array(v.begin(), v.end())); }
// Stored by its raw text, which the matching read turns back into a depth.
PropertyList stored(ThreatScanDepth v) { return PropertyList(threatScanDepth::rawValue(v)); }

// A value that boolean() cannot read counts as missing, so the fallback covers both cases.
bool read(const std::optional<PropertyList>& v, bool fallback) {
    auto b = v ? v->boolean() : std::nullopt;
    return b.value_or(fallback);
}

std::int64_t read(const std::optional<PropertyList>& v, std::int64_t fallback) {
    auto i = v ? v->integer() : std::nullopt;
    return i.value_or(fallback);
}

// The fallback applies only when no list of texts can be read. A list read as empty stays empty,
// so switching everything off is not mistaken for a setting never made. Repeated texts merge in
// the set.
std::set<std::string> read(const std::optional<PropertyList>& v, const std::set<std::string>& fallback) {
    auto texts = v ? v->texts() : std::nullopt;
    if (!texts) return fallback;
    return {texts->begin(), texts->end()};
}

std::vector<std::string> read(const std::optional<PropertyList>& v, const std::vector<std::string>& fallback) {
    auto texts = v ? v->texts() : std::nullopt;
    return texts ? *texts : fallback;
}

// Two steps can fail, and both end in the fallback: the value is no text, or the text names no
// known depth.
ThreatScanDepth read(const std::optional<PropertyList>& v, ThreatScanDepth fallback) {
    const std::string* raw = v ? v->text() : nullptr;
    if (!raw) return fallback;
    return threatScanDepth::fromRawValue(*raw).value_or(fallback);
}

}  // namespace settings

// The defaults are required and a null pointer throws std::invalid_argument. The languages are
// optional, with the environment's preferred ones used instead of null.
SettingsStore::SettingsStore(std::shared_ptr<platform::UserDefaults> defaults,
                             std::shared_ptr<platform::PreferredLanguages> languages)
    : defaults_(required(std::move(defaults))),
      languages_(languages ? std::move(languages) : platform::makeEnvironmentPreferredLanguages()) {}

// Only a PropertyListError is caught and logged, so callers are not told of it; other exceptions
// pass through.
void SettingsStore::write(const std::string& key, const PropertyList& value) {
    try {
        defaults_->set(key, value);
    } catch (const platform::PropertyListError& e) {
        // The value stays in memory for this run; only its stored copy is missing.
        Log::storage.error("The setting {} could not be stored: {}", key, std::string(e.what()));
    }
}

// An empty value removes the key, so the getter reports it as absent afterwards. The notice goes
// out after the defaults were changed, which lets a listener that reads at once see the new
// record.
void SettingsStore::writeRecord(const std::string& key, const std::optional<PropertyList>& value, bool notify) {
    if (value) write(key, *value);
    else defaults_->remove(key);
    if (notify) sendWillChange();
}

// Works from allKeys alone: a new setting or record whose key is not listed there would survive
// the erasing.
void SettingsStore::eraseAll() {
    for (auto key : allKeys) defaults_->remove(std::string(key));
}

std::optional<Date> SettingsStore::lastRuleCheck() const { return defaults_->date(kLastRuleCheck); }

// Passes false, so a rule check is recorded without a change notice, unlike the scan dates below.
void SettingsStore::setLastRuleCheck(std::optional<Date> value) {
    writeRecord(kLastRuleCheck, record(value), false);
}

std::optional<Date> SettingsStore::lastSmartScan() const { return defaults_->date(kLastSmartScan); }

void SettingsStore::setLastSmartScan(std::optional<Date> value) {
    writeRecord(kLastSmartScan, record(value), true);
}

// Accepts the number in whichever form it was stored and brings it into the range of std::int64_t.
// Missing, NaN and non-numeric values give no count, which differs from a count of 0.
std::optional<std::int64_t> SettingsStore::lastSmartScanJunk() const {
    auto v = defaults_->object(kLastSmartScanJunk);
    if (!v) return std::nullopt;
    if (auto i = v->integer()) return *i;
    // An unsigned number that integer() did not give is taken as the maximum instead of being
    // lost.
    if (v->unsignedInteger()) return std::numeric_limits<std::int64_t>::max();
    if (auto r = v->real()) {
        // Has to come before saturated, whose range checks do not stop NaN.
        if (std::isnan(*r)) return std::nullopt;
        return saturated(*r);
    }
    return std::nullopt;
}

void SettingsStore::setLastSmartScanJunk(std::optional<std::int64_t> value) {
    writeRecord(kLastSmartScanJunk, record(value), false);
}

std::optional<Date> SettingsStore::lastThreatScan() const { return defaults_->date(kLastThreatScan); }

void SettingsStore::setLastThreatScan(std::optional<Date> value) {
    writeRecord(kLastThreatScan, record(value), true);
}

std::optional<std::int64_t> SettingsStore::threatsFound() const { return defaults_->integer(kThreatsFound); }

// Sends the change notice, as does the date of the threat scan. Setting both records therefore
// notifies twice.
void SettingsStore::setThreatsFound(std::optional<std::int64_t> value) {
    writeRecord(kThreatsFound, record(value), true);
}

std::optional<std::string> SettingsStore::lastSeenVersion() const { return defaults_->text(kLastSeenVersion); }

void SettingsStore::setLastSeenVersion(std::optional<std::string> value) {
    writeRecord(kLastSeenVersion, record(value), false);
}

// Lowers the recorded junk by what was cleaned, not below 0: from 500, cleaning 200 leaves 300 and
// cleaning 700 leaves 0. Without a record nothing is written, so a cleaning does not invent a scan
// result, and a byte count below 1 changes nothing.
void SettingsStore::junkCleaned(std::int64_t bytes) {
    if (bytes < 1) return;
    auto junk = lastSmartScanJunk();
    if (!junk) return;
    std::int64_t left = 0;
    // A stored count far below zero would overflow; it ends at 0 like any other result below 1.
    if (__builtin_sub_overflow(*junk, bytes, &left) || left < 1) left = 0;
    write(kLastSmartScanJunk, left);
}

// The runs of all tasks share one dictionary, from task id to seconds since 1970. A missing
// dictionary and an unknown task both give no date.
std::optional<Date> SettingsStore::lastRun(const std::string& task) const {
    auto runs = defaults_->numbers(kTaskLastRun).value_or(std::map<std::string, double>{});
    auto it = runs.find(task);
    if (it == runs.end()) return std::nullopt;
    return dateFromSeconds(it->second);
}

// Reads the whole dictionary, replaces one entry and writes everything back, since the tasks share
// a single key. Writing just the new entry would lose the other tasks' times.
void SettingsStore::recordRun(const std::string& task, Date at) {
    auto runs = defaults_->numbers(kTaskLastRun).value_or(std::map<std::string, double>{});
    runs[task] = secondsSince1970(at);
    // Rebuilt as a property-list dictionary because numbers() gives plain doubles.
    PropertyList::Dictionary stored;
    for (const auto& [id, seconds] : runs) stored.emplace(id, seconds);
    write(kTaskLastRun, stored);
    sendWillChange();
}

// Takes a snapshot: later changes to the settings do not reach a value already returned. Stored
// numbers are clamped here, so a large-file size of 0 or -5 becomes 1 megabyte, that is 1000000
// bytes, and an age below 1 becomes 1 day.
ScanPreferences SettingsStore::preferences() const {
    ScanPreferences p;
    p.largeFileMinBytes = megabytesToBytes(std::max<std::int64_t>(largeFileMegabytes.value(), 1));
    p.oldFileAgeDays = std::max<std::int64_t>(oldFileDays.value(), 1);
    // The lower bound is 0 here and not 1, so a setting of 0 passes through as no minimum size.
    p.duplicateMinBytes = megabytesToBytes(std::max<std::int64_t>(duplicateMegabytes.value(), 0));
    p.skipCloudFolders = skipCloudFolders.value();
    p.showHiddenInStorageMap = showHiddenInMap.value();
    p.disabledJunkCategories = disabledJunkCategories.value();
    p.includeLanguageFiles = includeLanguageFiles.value();
    p.keptLanguages = languages_->languages();
    // English is kept whatever the user prefers. It is added without a look at the list, so "en"
    // may appear twice.
    p.keptLanguages.push_back("en");
    return p;
}

// The shell polls with kill -0, which sends no signal and only tests whether the process exists.
// It does so at most 300 times with 0.2 s between, about 60 s, then waits 2 s more and deletes the
// defaults domain and the file. The removal goes ahead after that time even if the process still
// runs. Waiting matters because a running app could write its settings again after the deletion.
SettingsStore::Command SettingsStore::removalAfterQuit(const std::string& domain, const std::string& file,
                                                       std::int32_t processID) {
    // The names travel as positional parameters, never inside the script, so no path can change
    // what it runs.
    static const std::string script =
        "n=0; while kill -0 \"$2\" 2>/dev/null && [ $n -lt 300 ]; do sleep 0.2; n=$((n+1)); done; sleep 2; "
        "/usr/bin/defaults delete \"$0\" >/dev/null 2>&1; /bin/rm -f \"$1\"";
    // After -c and the script, sh numbers its operands from $0: the domain is $0, the file $1 and
    // the process id $2. Changing their order here means changing the script as well.
    return {"/bin/sh", {"-c", script, domain, file, std::to_string(processID)}};
}

}  // namespace kiv
