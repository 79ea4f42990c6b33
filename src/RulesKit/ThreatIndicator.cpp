/*
 * Carries threat indicators and announcements to and from JSON and decides whether one can be
 * used. Parsing takes an indicator's value and an announcement's until text as they stand, without
 * judging their form; isWellFormed and isShown do that when asked. The header's std::hash runs
 * over what toJSON writes, so a field added to a record belongs in toJSON and in its parser
 * together, or equality will see a difference that the hash and the JSON form do not.
 */
#include "RulesKit/ThreatIndicator.h"

#include "CleanerCore/RawValues.h"
#include "PlatformKit/TimeZone.h"

namespace kiv {

namespace {

// Read in both directions, by rawValue and by kindFromRawValue. A new Kind needs a row here and a
// case in isWellFormed, where a kind without a case is never well formed.
constexpr std::pair<ThreatIndicator::Kind, const char*> threatKindNames[] = {
    {ThreatIndicator::Kind::sha256, "sha256"},
    {ThreatIndicator::Kind::cdhash, "cdhash"},
    {ThreatIndicator::Kind::teamID, "teamID"},
    {ThreatIndicator::Kind::bundleID, "bundleID"},
};
constexpr std::pair<Announcement::Kind, const char*> announcementKindNames[] = {
    {Announcement::Kind::news, "news"},
    {Announcement::Kind::survey, "survey"},
    {Announcement::Kind::newsletter, "newsletter"},
};

using raw::nameOf;

bool lowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool upperOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool bundleCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// Every byte of a non-ASCII character is outside the allowed sets, so counting bytes is safe here:
// a value that is not plain ASCII fails on its characters whatever its length.
template <typename P>
bool all(std::string_view s, P allowed) {
    // An empty text passes, as no character fails; the length tests in isWellFormed turn it away.
    for (char c : s)
        if (!allowed(c)) return false;
    return true;
}

// "yyyy-MM-dd" as a fixed-format, non-lenient formatter reads it: digits for each field, the two
// dashes, nothing before or after.
struct Day {
    int year, month, day;
};
std::optional<Day> readDay(std::string_view s) {
    // Shared by number and dash, so the calls below must run in field order. A number stops after
    // maxDigits and leaves the rest unread: in "2025-123-01" the month reads 12, then dash meets
    // the 3 and fails.
    size_t i = 0;
    auto number = [&](size_t maxDigits) -> std::optional<int> {
        size_t start = i;
        int v = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < maxDigits) v = v * 10 + (s[i++] - '0');
        if (i == start) return std::nullopt;
        return v;
    };
    auto dash = [&] { return i < s.size() && s[i] == '-' ? (++i, true) : false; };
    // At most six digits keep v within 999999, well inside an int. Shorter fields pass too:
    // "2025-3-9" gives {2025, 3, 9}. Ranges are not checked here, so "2025-13-40" also yields a
    // Day and is left to startOfDay.
    auto y = number(6);
    if (!y || !dash()) return std::nullopt;
    auto m = number(2);
    if (!m || !dash()) return std::nullopt;
    auto d = number(2);
    if (!d || i != s.size()) return std::nullopt;
    return Day{*y, *m, *d};
}

}  // namespace

std::string_view ThreatIndicator::rawValue(Kind k) { return nameOf(threatKindNames, k); }
std::optional<ThreatIndicator::Kind> ThreatIndicator::kindFromRawValue(std::string_view raw) {
    return raw::valueOf(threatKindNames, raw);
}
std::string_view Announcement::rawValue(Kind k) { return nameOf(announcementKindNames, k); }
std::optional<Announcement::Kind> Announcement::kindFromRawValue(std::string_view raw) {
    return raw::valueOf(announcementKindNames, raw);
}

bool ThreatIndicator::isWellFormed() const {
    switch (kind) {
        // Hex digits must be lower case. A default-constructed indicator fails here, being a
        // sha256 with an empty value.
        case Kind::sha256: return value.size() == 64 && all(value, lowerHex);
        case Kind::cdhash: return value.size() == 40 && all(value, lowerHex);
        case Kind::teamID: return value.size() == 10 && all(value, upperOrDigit);
        case Kind::bundleID: return value.size() >= 3 && value.size() <= 255 && all(value, bundleCharacter);
    }
    return false;
}

bool Announcement::isShown(std::int64_t appBuild, Date today, const platform::TimeZone& timeZone) const {
    // The minimum is inclusive: build 120 passes a minimum of 120, build 119 does not.
    if (minimumAppBuild && appBuild < *minimumAppBuild) return false;
    if (!until) return true;
    auto day = readDay(*until);
    // An until text that cannot be read hides the announcement instead of leaving it up without an
    // end.
    if (!day) return false;
    auto start = timeZone.startOfDay(day->year, day->month, day->day);
    if (!start) return false;
    // A fixed day length, also on a day when the clocks change.
    return today < *start + Seconds(86400);
}

Json toJSON(ThreatIndicator::Kind k) { return std::string(ThreatIndicator::rawValue(k)); }
Json toJSON(Announcement::Kind k) { return std::string(Announcement::rawValue(k)); }

Json toJSON(const ThreatIndicator& t) { return {{"kind", toJSON(t.kind)}, {"value", t.value}, {"name", t.name}}; }

Json toJSON(const Announcement& a) {
    // Required fields are written even when empty, optional ones only when set, so an absent link
    // and an empty link give different JSON.
    Json j = {{"id", a.id}, {"kind", toJSON(a.kind)}, {"title", a.title}, {"body", a.body}};
    if (a.link) j["link"] = *a.link;
    if (a.buttonTitle) j["buttonTitle"] = *a.buttonTitle;
    if (a.minimumAppBuild) j["minimumAppBuild"] = *a.minimumAppBuild;
    if (a.until) j["until"] = *a.until;
    return j;
}

ThreatIndicator::Kind threatKindFromJSON(const Json& j) {
    return json::rawValue(j, "Kind", ThreatIndicator::kindFromRawValue);
}

Announcement::Kind announcementKindFromJSON(const Json& j) {
    return json::rawValue(j, "Kind", Announcement::kindFromRawValue);
}

ThreatIndicator threatIndicatorFromJSON(const Json& j) {
    json::object(j, "a threat indicator object");
    ThreatIndicator t;
    t.kind = json::requiredAs(j, "kind", threatKindFromJSON);
    t.value = json::requiredAs(j, "value", json::string);
    t.name = json::requiredAs(j, "name", json::string);
    return t;
}

Announcement announcementFromJSON(const Json& j) {
    json::object(j, "an announcement object");
    Announcement a;
    a.id = json::requiredAs(j, "id", json::string);
    a.kind = json::requiredAs(j, "kind", announcementKindFromJSON);
    a.title = json::requiredAs(j, "title", json::string);
    a.body = json::requiredAs(j, "body", json::string);
    // These four are the fields toJSON leaves out when unset; were they required here, its own
    // output could not be read back.
    a.link = json::optionalAs(j, "link", json::string);
    a.buttonTitle = json::optionalAs(j, "buttonTitle", json::string);
    a.minimumAppBuild = json::optionalAs(j, "minimumAppBuild", json::int64);
    a.until = json::optionalAs(j, "until", json::string);
    return a;
}

}  // namespace kiv
