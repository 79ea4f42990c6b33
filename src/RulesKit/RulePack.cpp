/*
 * Translates rule packs between JSON text and the RulePack structs, and answers simple questions
 * about a pack. Decoding goes from decodeRulePack through rulePackFromJSON to ruleFromJSON and the
 * json helpers; a bad rule fails the whole pack, with its place in the list added to the message
 * on the way up. Encoding mirrors this through the toJSON overloads. Two constant tables hold the
 * names of anchors and match kinds, and both directions read them, so a name is changed in one
 * place.
 */
#include "RulesKit/RulePack.h"

#include <unordered_set>

namespace kiv {

namespace {

struct AnchorRow {
    AnchorID id;
    const char* raw;
    bool belowHome;
    const char* relative;
    Privilege privilege;
    bool needsFullDiskAccess;
};
// Row order matters: row() uses the enum's value as the index, so the rows must follow AnchorID's
// order with none missing. userCaches and systemCaches share the path Library/Caches; belowHome
// decides whether url() asks locations.home or locations.system for it.
constexpr AnchorRow anchorRows[] = {
    {AnchorID::userCaches, "userCaches", true, "Library/Caches", Privilege::user, false},
    {AnchorID::userLogs, "userLogs", true, "Library/Logs", Privilege::user, false},
    {AnchorID::userContainers, "userContainers", true, "Library/Containers", Privilege::user, true},
    {AnchorID::groupContainers, "groupContainers", true, "Library/Group Containers", Privilege::user, true},
    {AnchorID::xcode, "xcode", true, "Library/Developer/Xcode", Privilege::user, false},
    {AnchorID::coreSimulator, "coreSimulator", true, "Library/Developer/CoreSimulator", Privilege::user, false},
    {AnchorID::deviceBackups, "deviceBackups", true, "Library/Application Support/MobileSync/Backup", Privilege::user,
     true},
    {AnchorID::mailDownloads, "mailDownloads", true, "Library/Containers/com.apple.mail/Data/Library/Mail Downloads",
     Privilege::user, true},
    {AnchorID::userTrash, "userTrash", true, ".Trash", Privilege::user, true},
    {AnchorID::systemCaches, "systemCaches", false, "Library/Caches", Privilege::admin, false},
    {AnchorID::systemLogs, "systemLogs", false, "Library/Logs", Privilege::admin, false},
    {AnchorID::varLog, "varLog", false, "private/var/log", Privilege::admin, false},
    {AnchorID::applicationSupport, "applicationSupport", true, "Library/Application Support", Privilege::user, false},
    {AnchorID::homeCache, "homeCache", true, ".cache", Privilege::user, false},
    {AnchorID::ollama, "ollama", true, ".ollama", Privilege::user, false},
    {AnchorID::lmStudio, "lmStudio", true, ".lmstudio", Privilege::user, false},
};
// No range check is made, so the argument must be an AnchorID that has a row; a new enumerator
// needs its row at the same time.
const AnchorRow& row(AnchorID a) { return anchorRows[static_cast<int>(a)]; }

constexpr std::pair<MatchKind, const char*> matchNames[] = {
    {MatchKind::children, "children"}, {MatchKind::glob, "glob"}, {MatchKind::files, "files"}};

// Decodes every element of an array; a fault names the element, and fails the whole array.
template <typename F>
auto elements(const Json& value, const char* key, F read) {
    json::array(value, "an array");
    // decltype never runs read; it only takes its result type as the element type.
    std::vector<decltype(read(value))> out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        try {
            out.push_back(read(value[i]));
        } catch (const DecodingError& e) {
            // The kind is kept and the position put in front, so a fault in the fourth rule reads
            // "rules[3]: " and then the inner message.
            throw DecodingError(e.kind(), std::string(key) + "[" + std::to_string(i) + "]: " + e.what());
        }
    }
    return out;
}

std::map<std::string, bool> switchesFromJSON(const Json& value) {
    json::object(value, "an object");
    std::map<std::string, bool> out;
    for (auto it = value.begin(); it != value.end(); ++it) {
        try {
            out[it.key()] = json::boolean(it.value());
        } catch (const DecodingError& e) {
            // Puts the switch's name in front, so the message tells which entry holds the bad
            // value.
            throw DecodingError(e.kind(), it.key() + ": " + e.what());
        }
    }
    return out;
}

Json stringsJSON(const std::vector<std::string>& v) {
    // Json::array() makes an empty list come out as []; a default Json would be null.
    Json j = Json::array();
    for (const auto& s : v) j.push_back(s);
    return j;
}

}  // namespace

namespace anchor {
std::string_view rawValue(AnchorID a) { return row(a).raw; }
std::optional<AnchorID> fromRawValue(std::string_view raw) {
    // The comparison is exact, case included; an unknown name gives no value, and the caller
    // decides whether that is a fault.
    for (const auto& r : anchorRows)
        if (raw == r.raw) return r.id;
    return std::nullopt;
}
std::string url(AnchorID a, const Locations& locations) {
    const auto& r = row(a);
    return r.belowHome ? locations.home(r.relative) : locations.system(r.relative);
}
Privilege privilege(AnchorID a) { return row(a).privilege; }
bool needsFullDiskAccess(AnchorID a) { return row(a).needsFullDiskAccess; }
}  // namespace anchor

namespace matchKind {
std::string_view rawValue(MatchKind m) {
    for (const auto& [k, text] : matchNames)
        if (k == m) return text;
    return {};
}
std::optional<MatchKind> fromRawValue(std::string_view raw) {
    for (const auto& [k, text] : matchNames)
        if (raw == text) return k;
    return std::nullopt;
}
}  // namespace matchKind

std::string_view rawValue(AnchorID a) { return anchor::rawValue(a); }
std::string_view rawValue(MatchKind m) { return matchKind::rawValue(m); }

std::vector<Rule> RulePack::activeRules() const {
    // A set spares a search through the withdrawn list for each rule. The rules left keep the
    // pack's order, and a withdrawn id that names no rule has no effect.
    std::unordered_set<std::string> gone;
    if (withdrawn) gone.insert(withdrawn->begin(), withdrawn->end());
    std::vector<Rule> out;
    out.reserve(rules.size());
    for (const auto& r : rules)
        if (!gone.count(r.id)) out.push_back(r);
    return out;
}

// The default answers in two cases: a pack without switches and a map without the key. A stored
// false wins over a default of true.
bool RulePack::isSwitchedOn(std::string_view key, bool defaultValue) const {
    if (!switches) return defaultValue;
    auto it = switches->find(std::string(key));
    return it == switches->end() ? defaultValue : it->second;
}

Json toJSON(AnchorID a) { return std::string(rawValue(a)); }
Json toJSON(MatchKind m) { return std::string(rawValue(m)); }

Json toJSON(const Rule& r) {
    Json j = {{"id", r.id},
              {"category", r.category},
              {"anchor", toJSON(r.anchor)},
              {"match", toJSON(r.match)},
              {"safety", toJSON(r.safety)},
              {"reason", r.reason}};
    // Optional fields are written only when they hold a value, so absent stays absent when read
    // back. A present but empty list is still written, as [], because that is a different state.
    if (r.pattern) j["pattern"] = *r.pattern;
    if (r.include) j["include"] = stringsJSON(*r.include);
    if (r.exclude) j["exclude"] = stringsJSON(*r.exclude);
    if (r.review) j["review"] = stringsJSON(*r.review);
    if (r.folderMethod) j["folderMethod"] = toJSON(*r.folderMethod);
    if (r.fileMethod) j["fileMethod"] = toJSON(*r.fileMethod);
    if (r.ownerFromName) j["ownerFromName"] = *r.ownerFromName;
    if (r.minimumAgeDays) j["minimumAgeDays"] = *r.minimumAgeDays;
    if (r.owner) j["owner"] = *r.owner;
    return j;
}

Json toJSON(const RulePack& p) {
    // Built even when there are no rules, since the decoder requires the key.
    Json rules = Json::array();
    for (const auto& r : p.rules) rules.push_back(toJSON(r));
    Json j = {{"version", p.version}, {"rules", std::move(rules)}};
    if (p.minimumAppBuild) j["minimumAppBuild"] = *p.minimumAppBuild;
    if (p.switches) {
        Json s = Json::object();
        for (const auto& [k, v] : *p.switches) s[k] = v;
        j["switches"] = std::move(s);
    }
    if (p.withdrawn) j["withdrawn"] = stringsJSON(*p.withdrawn);
    if (p.threats) {
        Json t = Json::array();
        for (const auto& i : *p.threats) t.push_back(toJSON(i));
        j["threats"] = std::move(t);
    }
    if (p.announcements) {
        Json a = Json::array();
        for (const auto& i : *p.announcements) a.push_back(toJSON(i));
        j["announcements"] = std::move(a);
    }
    return j;
}

AnchorID anchorIDFromJSON(const Json& j) { return json::rawValue(j, "AnchorID", anchor::fromRawValue); }

MatchKind matchKindFromJSON(const Json& j) { return json::rawValue(j, "MatchKind", matchKind::fromRawValue); }

// A missing required field ends the decoding by exception, so a half-filled rule is never
// returned. Keys that are not looked up here are ignored, so a pack with extra keys in its rules
// still decodes.
Rule ruleFromJSON(const Json& j) {
    json::object(j, "a rule object");
    Rule r;
    r.id = json::requiredAs(j, "id", json::string);
    r.category = json::requiredAs(j, "category", json::string);
    r.anchor = json::requiredAs(j, "anchor", anchorIDFromJSON);
    r.match = json::requiredAs(j, "match", matchKindFromJSON);
    r.pattern = json::optionalAs(j, "pattern", json::string);
    r.include = json::optionalAs(j, "include", json::strings);
    r.exclude = json::optionalAs(j, "exclude", json::strings);
    r.review = json::optionalAs(j, "review", json::strings);
    r.safety = json::requiredAs(j, "safety", safetyLevelFromJSON);
    r.folderMethod = json::optionalAs(j, "folderMethod", removalMethodFromJSON);
    r.fileMethod = json::optionalAs(j, "fileMethod", removalMethodFromJSON);
    r.ownerFromName = json::optionalAs(j, "ownerFromName", json::boolean);
    r.minimumAgeDays = json::optionalAs(j, "minimumAgeDays", json::int64);
    r.owner = json::optionalAs(j, "owner", json::string);
    r.reason = json::requiredAs(j, "reason", json::string);
    return r;
}

RulePack rulePackFromJSON(const Json& j) {
    json::object(j, "a rule pack object");
    RulePack p;
    p.version = json::requiredAs(j, "version", json::int64);
    p.minimumAppBuild = json::optionalAs(j, "minimumAppBuild", json::int64);
    // The lambda passes the key on, so elements() can name the list in its message.
    p.rules = json::requiredAs(j, "rules", [](const Json& v) { return elements(v, "rules", ruleFromJSON); });
    p.switches = json::optionalAs(j, "switches", switchesFromJSON);
    p.withdrawn = json::optionalAs(j, "withdrawn", json::strings);
    p.threats = json::optionalAs(j, "threats",
                                 [](const Json& v) { return elements(v, "threats", threatIndicatorFromJSON); });
    p.announcements = json::optionalAs(
        j, "announcements", [](const Json& v) { return elements(v, "announcements", announcementFromJSON); });
    return p;
}

RulePack decodeRulePack(std::string_view utf8) {
    Json j;
    try {
        j = Json::parse(utf8.begin(), utf8.end());
    } catch (const Json::parse_error& e) {
        // OnceDecodedRulePack::pack() catches only DecodingError, so the parser's own exception
        // type must not leave here; its message is carried along.
        json::dataCorrupted(std::string("The given data was not valid JSON: ") + e.what());
    }
    return rulePackFromJSON(j);
}

// dump() without an indent gives one line of text. By default it throws on strings that are not
// valid UTF-8.
std::string encodeRulePack(const RulePack& pack) { return toJSON(pack).dump(); }

}  // namespace kiv
