// The two lists a rule pack carries for other parts of the app: known-bad items for the threat
// engine, and short messages for the app's banner. Plain values with a strict JSON form.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "CleanerCore/Date.h"
#include "CleanerCore/Json.h"

namespace kiv {

namespace platform {
class TimeZone;
}

struct ThreatIndicator {
    enum class Kind { sha256, cdhash, teamID, bundleID };
    static constexpr std::array<Kind, 4> allKinds = {Kind::sha256, Kind::cdhash, Kind::teamID, Kind::bundleID};
    static std::string_view rawValue(Kind k);
    static std::optional<Kind> kindFromRawValue(std::string_view raw);

    Kind kind = Kind::sha256;
    std::string value;
    std::string name;

    ThreatIndicator() = default;
    ThreatIndicator(Kind kind_, std::string value_, std::string name_)
        : kind(kind_), value(std::move(value_)), name(std::move(name_)) {}

    // Whether value has the form its kind requires; the threat engine ignores the others.
    bool isWellFormed() const;
    bool operator==(const ThreatIndicator&) const = default;
};

struct Announcement {
    enum class Kind { news, survey, newsletter };
    static constexpr std::array<Kind, 3> allKinds = {Kind::news, Kind::survey, Kind::newsletter};
    static std::string_view rawValue(Kind k);
    static std::optional<Kind> kindFromRawValue(std::string_view raw);

    std::string id;
    Kind kind = Kind::news;
    std::string title;
    std::string body;
    std::optional<std::string> link;
    std::optional<std::string> buttonTitle;
    std::optional<std::int64_t> minimumAppBuild;
    std::optional<std::string> until;  // "yyyy-MM-dd", the last local day it is shown

    Announcement() = default;
    Announcement(std::string id_, Kind kind_, std::string title_, std::string body_,
                 std::optional<std::string> link_ = std::nullopt, std::optional<std::string> buttonTitle_ = std::nullopt,
                 std::optional<std::int64_t> minimumAppBuild_ = std::nullopt,
                 std::optional<std::string> until_ = std::nullopt)
        : id(std::move(id_)), kind(kind_), title(std::move(title_)), body(std::move(body_)), link(std::move(link_)),
          buttonTitle(std::move(buttonTitle_)), minimumAppBuild(minimumAppBuild_), until(std::move(until_)) {}

    // Due for this build at this moment. The until day is a local day, so the caller hands in the
    // device's time zone; the announcement disappears 86,400 s after that day's local midnight.
    bool isShown(std::int64_t appBuild, Date today, const platform::TimeZone& timeZone) const;
    bool operator==(const Announcement&) const = default;
};

// Hashing over every field: the hash of the record's JSON form.
inline size_t jsonHash(const Json& j) {
    return std::hash<std::string>()(j.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Json toJSON(ThreatIndicator::Kind k);
Json toJSON(Announcement::Kind k);
Json toJSON(const ThreatIndicator& t);
Json toJSON(const Announcement& a);
ThreatIndicator::Kind threatKindFromJSON(const Json& j);
Announcement::Kind announcementKindFromJSON(const Json& j);
ThreatIndicator threatIndicatorFromJSON(const Json& j);
Announcement announcementFromJSON(const Json& j);

}  // namespace kiv

template <>
struct std::hash<kiv::ThreatIndicator> {
    size_t operator()(const kiv::ThreatIndicator& t) const { return kiv::jsonHash(kiv::toJSON(t)); }
};
template <>
struct std::hash<kiv::Announcement> {
    size_t operator()(const kiv::Announcement& a) const { return kiv::jsonHash(kiv::toJSON(a)); }
};
