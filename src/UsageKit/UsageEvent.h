// The anonymous usage counts: one count, one upload of counts, the facts about the app and the
// machine that every upload carries, the queue file's content, and the refusal of an upload. A
// count never holds a path, a name or content: only what happened, when, an area and a few numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "CleanerCore/Date.h"
#include "CleanerCore/Json.h"
#include "PlatformKit/PreferredLanguages.h"
#include "PlatformKit/PropertyList.h"

namespace kiv {

struct UsageEvent {
    enum class Name { appOpened, appHeartbeat, onboardingCompleted, areaOpened, scanCompleted, cleanCompleted };

    // The optional fields, for UsageRecorder::record(name, {.area = ..., .mb = ...}).
    struct Fields {
        std::optional<std::string> area;
        std::optional<std::string> feature;
        std::optional<std::string> source;
        std::optional<std::string> from;
        std::optional<bool> first;
        std::optional<std::int64_t> mb;
        std::optional<std::int64_t> items;
    };

    Name name = Name::appOpened;
    Date at;
    std::optional<std::string> area;     // an Area's raw text
    std::optional<std::string> feature;  // never set by this app's counts
    std::optional<std::string> source;   // "new" or "update", of appOpened
    std::optional<std::string> from;     // the version before an update
    std::optional<bool> first;
    std::optional<std::int64_t> mb;
    std::optional<std::int64_t> items;

    UsageEvent() = default;
    UsageEvent(Name name, Date at, Fields fields = {});

    // Whole decimal megabytes, rounded down; a count below 1 byte is 0.
    static std::int64_t megabytes(std::int64_t bytes);

    // The fields of the launch's appOpened: "new" and first on a first run (a new queue file and
    // onboarding not done), else "update" with the version last seen when that differs from the
    // running one, else "update" alone for a new queue file, else none.
    static Fields appOpenedFields(bool queueFileIsNew, bool hasCompletedOnboarding,
                                  const std::optional<std::string>& lastSeenVersion, std::string_view runningVersion);

    bool operator==(const UsageEvent&) const = default;
};

std::string_view rawValue(UsageEvent::Name name);
std::optional<UsageEvent::Name> usageEventNameFromRawValue(std::string_view raw);

// "2025-06-15T14:06:40Z": UTC, whole seconds (rounded down). Throws std::out_of_range for a date
// whose year has no four digits.
std::string usageTimestamp(Date date);
// Only that exact form; none for anything else.
std::optional<Date> usageDateFromTimestamp(std::string_view text);

// Whole days since 1970-01-01 00:00 UTC, rounded down.
std::int64_t utcDayNumber(Date date);

// Set fields only; `at` as above. Throws std::out_of_range (from the timestamp).
Json toJSON(const UsageEvent& event);
// Throws DecodingError for an unknown name, an `at` of any other form or a field of a wrong type.
UsageEvent usageEventFromJSON(const Json& j);

struct UsageDevice {
    std::string version;  // CFBundleShortVersionString, else "0"
    std::string build;    // CFBundleVersion, else "0"
    std::string os;       // major.minor
    std::string arch;     // "x86_64" or "arm64"
    std::string locale;   // the first preferred language, else "und"

    // The facts of the app bundle at `bundlePath` (its Contents/Info.plist) and of this machine.
    static UsageDevice current(const std::string& bundlePath, const platform::PreferredLanguages& languages,
                               const std::string& osRelease = "/etc/os-release");
    // The same from facts already read.
    static UsageDevice make(const std::optional<platform::PropertyList>& info, std::string os,
                            const std::vector<std::string>& languages);

    bool operator==(const UsageDevice&) const = default;
};

// The architecture this program was built for, as the service names it.
std::string_view executableArchitecture();
// VERSION_ID of an os-release text as major.minor, digits as written: "12" gives "12.0",
// "3.18.4" gives "3.18", "22.04" stays;
// "0.0" when there is none or it does not start with a number.
std::string osVersionFromOSRelease(std::string_view text);
// The version of the system this process runs on, from `path` (or /usr/lib/os-release when the
// default is missing).
std::string currentOSVersion(const std::string& path = "/etc/os-release");

struct UsageBatch {
    std::string app;
    std::string batchId;
    std::string installId;
    UsageDevice device;
    std::vector<UsageEvent> events;
};

// All nine keys. Throws std::out_of_range when an event's date cannot be written.
Json toJSON(const UsageBatch& batch);

// The queue file's content.
struct UsageStored {
    std::string installId;
    std::vector<UsageEvent> queue;  // oldest first
    std::optional<std::int64_t> lastActiveDay;

    // Tolerant reading: none when the bytes are not JSON or hold no text installId (the file
    // counts as new); a queue that is missing or holds any unreadable count reads as empty; a
    // lastActiveDay that is no integer reads as unknown.
    static std::optional<UsageStored> read(std::string_view bytes);

    bool operator==(const UsageStored&) const = default;
};

// installId and queue always, lastActiveDay when known. Throws std::out_of_range as above.
Json toJSON(const UsageStored& stored);

// The service refused an upload for good; any other error of a sender means "try again later".
class UsageSendError : public std::runtime_error {
public:
    static UsageSendError rejected(long status);
    long status() const { return status_; }
    bool operator==(const UsageSendError& other) const { return status_ == other.status_; }

private:
    explicit UsageSendError(long status);
    long status_;
};

}  // namespace kiv
