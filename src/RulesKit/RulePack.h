// The rule pack: one JSON document naming every junk rule (where to look, what to match, how safe
// it is and how to remove what it finds), the withdrawn rule ids, named switches, threat
// indicators and announcements. Plain values; decoding is strict and all or nothing.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CleanerCore/Json.h"
#include "CleanerCore/Locations.h"
#include "CleanerCore/ScanItem.h"
#include "RulesKit/ThreatIndicator.h"

namespace kiv {

// The named base folders a rule searches.
enum class AnchorID {
    userCaches,
    userLogs,
    userContainers,
    groupContainers,
    xcode,
    coreSimulator,
    deviceBackups,
    mailDownloads,
    userTrash,
    systemCaches,
    systemLogs,
    varLog,
    applicationSupport,
    homeCache,
    ollama,
    lmStudio,
};

namespace anchor {
inline constexpr std::array<AnchorID, 16> allCases = {
    AnchorID::userCaches,   AnchorID::userLogs,      AnchorID::userContainers,    AnchorID::groupContainers,
    AnchorID::xcode,        AnchorID::coreSimulator, AnchorID::deviceBackups,     AnchorID::mailDownloads,
    AnchorID::userTrash,    AnchorID::systemCaches,  AnchorID::systemLogs,        AnchorID::varLog,
    AnchorID::applicationSupport, AnchorID::homeCache, AnchorID::ollama,          AnchorID::lmStudio,
};
std::string_view rawValue(AnchorID a);
std::optional<AnchorID> fromRawValue(std::string_view raw);
// The anchor's folder below the home or the system root.
std::string url(AnchorID a, const Locations& locations);
Privilege privilege(AnchorID a);
bool needsFullDiskAccess(AnchorID a);
}  // namespace anchor

enum class MatchKind { children, glob, files };

namespace matchKind {
inline constexpr std::array<MatchKind, 3> allCases = {MatchKind::children, MatchKind::glob, MatchKind::files};
std::string_view rawValue(MatchKind m);
std::optional<MatchKind> fromRawValue(std::string_view raw);
}  // namespace matchKind

std::string_view rawValue(AnchorID a);
std::string_view rawValue(MatchKind m);

struct Rule {
    std::string id;
    std::string category;
    AnchorID anchor = AnchorID::userCaches;
    MatchKind match = MatchKind::children;
    std::optional<std::string> pattern;
    std::optional<std::vector<std::string>> include;
    std::optional<std::vector<std::string>> exclude;
    std::optional<std::vector<std::string>> review;
    SafetyLevel safety = SafetyLevel::safe;
    std::optional<RemovalMethod> folderMethod;
    std::optional<RemovalMethod> fileMethod;
    std::optional<bool> ownerFromName;
    std::optional<std::int64_t> minimumAgeDays;
    std::optional<std::string> owner;
    std::string reason;

    RemovalMethod methodForFolders() const { return folderMethod.value_or(RemovalMethod::delete_); }
    RemovalMethod methodForFiles() const { return fileMethod.value_or(RemovalMethod::delete_); }
    bool operator==(const Rule&) const = default;
};

struct RulePack {
    std::int64_t version = 0;
    std::optional<std::int64_t> minimumAppBuild;
    std::vector<Rule> rules;
    std::optional<std::map<std::string, bool>> switches;
    std::optional<std::vector<std::string>> withdrawn;
    std::optional<std::vector<ThreatIndicator>> threats;
    std::optional<std::vector<Announcement>> announcements;

    // The rules that are not withdrawn, in document order.
    std::vector<Rule> activeRules() const;
    bool isSwitchedOn(std::string_view key, bool defaultValue) const;
    bool operator==(const RulePack&) const = default;
};

Json toJSON(AnchorID a);
Json toJSON(MatchKind m);
Json toJSON(const Rule& r);
Json toJSON(const RulePack& p);
AnchorID anchorIDFromJSON(const Json& j);
MatchKind matchKindFromJSON(const Json& j);
Rule ruleFromJSON(const Json& j);
RulePack rulePackFromJSON(const Json& j);

// The document as UTF-8 text; text that is not JSON fails as data corrupted, like every other
// fault, with a DecodingError.
RulePack decodeRulePack(std::string_view utf8);
std::string encodeRulePack(const RulePack& pack);

}  // namespace kiv

template <>
struct std::hash<kiv::Rule> {
    size_t operator()(const kiv::Rule& r) const { return kiv::jsonHash(kiv::toJSON(r)); }
};
template <>
struct std::hash<kiv::RulePack> {
    size_t operator()(const kiv::RulePack& p) const { return kiv::jsonHash(kiv::toJSON(p)); }
};
