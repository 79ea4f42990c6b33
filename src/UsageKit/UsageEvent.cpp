/*
 * Converts usage counts to JSON and back, for the batch that is sent and for the state kept
 * between runs, and collects the facts about app and system that go with a batch. Both forms write
 * events through the same toJSON(), so they share names and timestamps. Reading is strict for a
 * single event, which throws on a bad field, and lenient for the stored state, where
 * UsageStored::read() catches that and keeps what it can. Facts about the device that cannot be
 * read fall back to fixed texts instead of failing.
 */
#include "UsageKit/UsageEvent.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <utility>

#include "CleanerCore/FileBytes.h"
#include "CleanerCore/RawValues.h"

namespace kiv {

namespace {

// Serves both directions, and the texts also lie in stored queues: a text changed here no longer
// matches events saved under the old one.
constexpr std::pair<UsageEvent::Name, const char*> nameTable[] = {
    {UsageEvent::Name::appOpened, "app_opened"},
    {UsageEvent::Name::appHeartbeat, "app_heartbeat"},
    {UsageEvent::Name::onboardingCompleted, "onboarding_completed"},
    {UsageEvent::Name::areaOpened, "area_opened"},
    {UsageEvent::Name::scanCompleted, "scan_completed"},
    {UsageEvent::Name::cleanCompleted, "clean_completed"},
};

// Pads with zeros on the left: 7 at width 2 gives "07". The min() keeps the unsigned subtraction
// from wrapping when the number is longer than the width; it is then written whole. Values must
// not be negative, or the sign would land after the zeros.
void putDigits(std::string& out, long value, int width) {
    std::string digits = std::to_string(value);
    out.append(static_cast<std::size_t>(width) - std::min(digits.size(), static_cast<std::size_t>(width)), '0');
    out += digits;
}

// The number of exactly `width` ASCII digits at `at`; none when any is missing.
std::optional<int> digitsAt(std::string_view text, std::size_t at, std::size_t width) {
    int value = 0;
    for (std::size_t i = at; i < at + width; ++i) {
        // The bounds are tested before the character is read. Signs and spaces are refused, which
        // the usual number parsers would let through.
        if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

UsageEvent::UsageEvent(Name n, Date when, Fields f)
    : name(n), at(when), area(std::move(f.area)), feature(std::move(f.feature)), source(std::move(f.source)),
      from(std::move(f.from)), first(f.first), mb(f.mb), items(f.items) {}

// Counts whole units of 1,000,000 bytes, rounded down: 1,999,999 gives 1, and 999,999, zero or a
// negative size gives 0.
std::int64_t UsageEvent::megabytes(std::int64_t bytes) { return bytes < 1 ? 0 : bytes / 1'000'000; }

// The order of the tests decides. A new queue file without finished onboarding is a first run,
// whatever version was seen. Next, a differing last version, say "1.4" under "1.5", is an update
// from "1.4". A new queue file with onboarding done means the app was used before the file
// existed: an update with no known origin. An ordinary start gives empty fields.
UsageEvent::Fields UsageEvent::appOpenedFields(bool queueFileIsNew, bool hasCompletedOnboarding,
                                               const std::optional<std::string>& lastSeenVersion,
                                               std::string_view runningVersion) {
    if (queueFileIsNew && !hasCompletedOnboarding) return {.source = "new", .first = true};
    if (lastSeenVersion && *lastSeenVersion != runningVersion) return {.source = "update", .from = *lastSeenVersion};
    if (queueFileIsNew) return {.source = "update"};
    return {};
}

std::string_view rawValue(UsageEvent::Name name) { return raw::nameOf(nameTable, name); }

std::optional<UsageEvent::Name> usageEventNameFromRawValue(std::string_view text) {
    return raw::valueOf(nameTable, text);
}

std::string usageTimestamp(Date date) {
    using namespace std::chrono;
    // Rounds towards the past, not towards zero, so -0.5 becomes -1 and is written as
    // 1969-12-31T23:59:59Z.
    const double seconds = std::floor(secondsSince1970(date));
    // Years 0000 to 9999, the range of a four-digit year.
    if (!std::isfinite(seconds) || seconds < -62167219200.0 || seconds >= 253402300800.0)
        throw std::out_of_range("The date of a usage count cannot be written.");
    // The range test above has to come first: casting NaN, infinity or a value too large for the
    // integer is undefined.
    const sys_seconds whole{std::chrono::seconds(static_cast<std::int64_t>(seconds))};
    // Flooring to days keeps the time of day from going negative before 1970: second -1 falls on
    // day -1 at 86,399 seconds, which is 23:59:59.
    const sys_days day = floor<days>(whole);
    const year_month_day ymd{day};
    const hh_mm_ss<std::chrono::seconds> time{whole - day};
    std::string out;
    // The result has 20 characters, as in "2024-03-05T07:08:09Z", the one shape
    // usageDateFromTimestamp() accepts. Fractions of a second are lost, so a date read back may be
    // slightly earlier than the one written.
    out.reserve(20);
    putDigits(out, static_cast<int>(ymd.year()), 4);
    out += '-';
    putDigits(out, static_cast<long>(static_cast<unsigned>(ymd.month())), 2);
    out += '-';
    putDigits(out, static_cast<long>(static_cast<unsigned>(ymd.day())), 2);
    out += 'T';
    putDigits(out, time.hours().count(), 2);
    out += ':';
    putDigits(out, time.minutes().count(), 2);
    out += ':';
    putDigits(out, static_cast<long>(time.seconds().count()), 2);
    out += 'Z';
    return out;
}

std::optional<Date> usageDateFromTimestamp(std::string_view text) {
    using namespace std::chrono;
    // The length test comes first, so the fixed positions after it exist. Fractional seconds and
    // offsets such as "+01:00" are refused.
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    const auto y = digitsAt(text, 0, 4), mo = digitsAt(text, 5, 2), d = digitsAt(text, 8, 2);
    const auto h = digitsAt(text, 11, 2), mi = digitsAt(text, 14, 2), s = digitsAt(text, 17, 2);
    if (!y || !mo || !d || !h || !mi || !s) return std::nullopt;
    const year_month_day ymd{year(*y), month(static_cast<unsigned>(*mo)), day(static_cast<unsigned>(*d))};
    // ok() catches days the calendar lacks, such as 30 February. Hour 24 and the leap second 60
    // are refused too.
    if (!ymd.ok() || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
    const auto when = sys_days(ymd) + hours(*h) + minutes(*mi) + std::chrono::seconds(*s);
    return dateFromSeconds(static_cast<double>(when.time_since_epoch().count()));
}

std::int64_t utcDayNumber(Date date) {
    // Flooring matters before 1970: second -1 belongs to day -1, where truncation would give 0.
    // Seconds 0 to 86,399 are day 0, and 86,400 begins day 1.
    return static_cast<std::int64_t>(std::floor(secondsSince1970(date) / 86400.0));
}

Json toJSON(const UsageEvent& e) {
    Json j = Json::object();
    j["name"] = std::string(rawValue(e.name));
    j["at"] = usageTimestamp(e.at);
    // Absent fields are left out of the object, not written as null.
    if (e.area) j["area"] = *e.area;
    if (e.feature) j["feature"] = *e.feature;
    if (e.source) j["source"] = *e.source;
    if (e.from) j["from"] = *e.from;
    if (e.first) j["first"] = *e.first;
    if (e.mb) j["mb"] = *e.mb;
    if (e.items) j["items"] = *e.items;
    return j;
}

UsageEvent usageEventFromJSON(const Json& j) {
    json::object(j, "a usage count");
    UsageEvent e;
    e.name = json::requiredAs(j, "name", [](const Json& v) {
        return json::rawValue(v, "UsageEvent.Name", usageEventNameFromRawValue);
    });
    e.at = json::requiredAs(j, "at", [](const Json& v) {
        auto date = usageDateFromTimestamp(json::string(v));
        if (!date) json::dataCorrupted("Expected date string to be ISO8601-formatted.");
        // This dereference relies on dataCorrupted() not returning when the date is missing.
        return *date;
    });
    e.area = json::optionalAs(j, "area", json::string);
    e.feature = json::optionalAs(j, "feature", json::string);
    e.source = json::optionalAs(j, "source", json::string);
    e.from = json::optionalAs(j, "from", json::string);
    e.first = json::optionalAs(j, "first", json::boolean);
    e.mb = json::optionalAs(j, "mb", json::int64);
    e.items = json::optionalAs(j, "items", json::int64);
    return e;
}

// On the two named architectures this tells what the program was built for, not what machine it
// runs on.
std::string_view executableArchitecture() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "arm64";
#else
    // The returned view points into this string, so it must be static; uname() is asked once, on
    // the first call.
    static const std::string machine = [] {
        utsname u{};
        return ::uname(&u) == 0 ? std::string(u.machine) : std::string("unknown");
    }();
    return machine;
#endif
}

// Yields major and minor alone: "3.19.1" gives "3.19", "12" gives "12.0", and a missing or
// non-numeric VERSION_ID gives "0.0".
std::string osVersionFromOSRelease(std::string_view text) {
    std::string_view value;
    bool found = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a final newline the last line takes the rest, and emptying the text ends the
        // loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.starts_with("VERSION_ID=")) {
            value = line.substr(11);
            found = true;  // the last assignment counts, as in a shell
        }
    }
    if (!found) return "0.0";
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.remove_suffix(1);
    // Quotes go only as a matching pair; the size test keeps a lone quote from counting as both
    // ends.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    // Takes the leading digits off `value`, so each call goes on where the last one stopped. They
    // stay text, which preserves the zero in "04" and rules out overflow.
    const auto number = [&value]() -> std::optional<std::string> {
        std::size_t n = 0;
        while (n < value.size() && value[n] >= '0' && value[n] <= '9') ++n;
        if (n == 0) return std::nullopt;
        std::string digits(value.substr(0, n));
        value.remove_prefix(n);
        return digits;
    };
    const auto major = number();
    if (!major) return "0.0";
    std::optional<std::string> minor;
    if (value.starts_with('.')) {
        value.remove_prefix(1);
        minor = number();
    }
    // The parts as the distribution writes them: Ubuntu's "22.04" stays "22.04".
    return *major + "." + minor.value_or("0");
}

std::string currentOSVersion(const std::string& path) {
    auto text = readWholeFile(path);
    // The second place is tried for the standard path alone; any other path that cannot be read
    // gives "0.0".
    if (!text && path == "/etc/os-release") text = readWholeFile("/usr/lib/os-release");
    return text ? osVersionFromOSRelease(*text) : std::string("0.0");
}

UsageDevice UsageDevice::make(const std::optional<platform::PropertyList>& info, std::string os,
                              const std::vector<std::string>& languages) {
    UsageDevice d;
    // A missing property list and a missing key both give "0", so version and build are always
    // filled.
    const auto text = [&](const char* key) {
        const std::string* value = info ? info->text(key) : nullptr;
        return value ? *value : std::string("0");
    };
    d.version = text("CFBundleShortVersionString");
    d.build = text("CFBundleVersion");
    d.os = std::move(os);
    d.arch = std::string(executableArchitecture());
    // "und" is the standard language tag for an undetermined language.
    d.locale = languages.empty() ? std::string("und") : languages.front();
    return d;
}

UsageDevice UsageDevice::current(const std::string& bundlePath, const platform::PreferredLanguages& languages,
                                 const std::string& osRelease) {
    return make(platform::readPropertyList(bundlePath + "/Contents/Info.plist"), currentOSVersion(osRelease),
                languages.languages());
}

Json toJSON(const UsageBatch& b) {
    Json events = Json::array();
    for (const auto& e : b.events) events.push_back(toJSON(e));
    // Pairs that each begin with a text make this list a JSON object, not an array. The device's
    // fields lie beside the batch's own instead of in a nested object.
    return Json{{"app", b.app},
                {"batchId", b.batchId},
                {"installId", b.installId},
                {"version", b.device.version},
                {"build", b.device.build},
                {"os", b.device.os},
                {"arch", b.device.arch},
                {"locale", b.device.locale},
                {"events", std::move(events)}};
}

// Only a missing or unusable installId makes the whole state unreadable; damage to the queue or
// the day leaves the identifier intact.
std::optional<UsageStored> UsageStored::read(std::string_view bytes) {
    const Json j = Json::parse(bytes, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    const auto id = j.find("installId");
    if (id == j.end() || !id->is_string()) return std::nullopt;
    UsageStored stored;
    stored.installId = id->get<std::string>();
    if (const auto queue = j.find("queue"); queue != j.end() && queue->is_array()) {
        try {
            for (const auto& e : *queue) stored.queue.push_back(usageEventFromJSON(e));
        } catch (const DecodingError&) {
            // One unreadable event empties the queue, including events already read before it.
            stored.queue.clear();
        }
    }
    if (const auto day = j.find("lastActiveDay"); day != j.end()) {
        try {
            stored.lastActiveDay = json::int64(*day);
        } catch (const DecodingError&) {
        }
    }
    return stored;
}

// Writes the keys that UsageStored::read() looks for, with events in queue order. An event whose
// date cannot be written makes this throw.
Json toJSON(const UsageStored& s) {
    Json queue = Json::array();
    for (const auto& e : s.queue) queue.push_back(toJSON(e));
    Json j{{"installId", s.installId}, {"queue", std::move(queue)}};
    if (s.lastActiveDay) j["lastActiveDay"] = *s.lastActiveDay;
    return j;
}

UsageSendError::UsageSendError(long status)
    : std::runtime_error("rejected with status " + std::to_string(status)),
      status_(status) {}

UsageSendError UsageSendError::rejected(long status) { return UsageSendError(status); }

}  // namespace kiv
