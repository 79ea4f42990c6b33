/*
 * Gives the scan vocabulary its raw texts, builds items, and converts the small types to and from
 * JSON. Constant tables pair each enumerator with its text, and the same tables serve both
 * directions, so writing and reading cannot drift apart. Areas have a wider table that also holds
 * title and symbol. Readers rely on the json helpers to reject bad input, while the plain lookups
 * from text return an empty optional.
 */
#include "CleanerCore/ScanItem.h"

#include "CleanerCore/PercentEncoding.h"
#include "CleanerCore/RawValues.h"

#include <cstdint>

namespace kiv {

namespace {
struct AreaRow {
    Area area;
    const char* raw;
    const char* title;
    const char* symbol;
};
// Rows must stand in the order of Area's enumerators, because row() uses the enumerator's value as
// the index. A row out of place would give an area another one's texts, and a missing last row
// would be read past the end.
constexpr AreaRow areaRows[] = {
    {Area::smartScan, "smartScan", "Smart Scan", "sparkles"},
    {Area::assistant, "assistant", "Assistant", "heart.text.square"},
    {Area::cleanup, "cleanup", "Cleanup", "trash"},
    {Area::protection, "protection", "Protection", "shield.lefthalf.filled"},
    {Area::speed, "speed", "Speed", "speedometer"},
    {Area::applications, "applications", "Apps", "square.grid.2x2"},
    {Area::files, "files", "Files", "doc.on.doc"},
    {Area::cloud, "cloud", "Cloud", "icloud"},
    {Area::storageMap, "storageMap", "Storage Map", "chart.pie"},
    {Area::tools, "tools", "Tools", "wrench.and.screwdriver"},
    {Area::menuBar, "menuBar", "Menu Bar", "menubar.rectangle"},
};
const AreaRow& row(Area a) { return areaRows[static_cast<int>(a)]; }


constexpr std::pair<RemovalMethod, const char*> methodNames[] = {
    {RemovalMethod::delete_, "delete"}, {RemovalMethod::deleteContents, "deleteContents"}, {RemovalMethod::trash, "trash"}};
constexpr std::pair<Privilege, const char*> privilegeNames[] = {{Privilege::user, "user"}, {Privilege::admin, "admin"}};
constexpr std::pair<Requirement, const char*> requirementNames[] = {{Requirement::fullDiskAccess, "fullDiskAccess"},
                                                                    {Requirement::administrator, "administrator"}};
constexpr std::pair<SafetyLevel, const char*> safetyNames[] = {
    {SafetyLevel::safe, "safe"}, {SafetyLevel::review, "review"}, {SafetyLevel::risky, "risky"}};

// Binds one table to the lookup that json::rawValue calls with the text; `what` is the type name
// passed along with it. The lambda captures by reference, which suits a table of static lifetime.
template <typename E, size_t N>
E enumFromJSON(const std::pair<E, const char*> (&table)[N], const Json& j, const char* what) {
    return json::rawValue(j, what, [&](std::string_view text) { return raw::valueOf(table, text); });
}
}  // namespace

namespace area {
std::string_view rawValue(Area a) { return row(a).raw; }
std::string_view title(Area a) { return row(a).title; }
std::string_view symbol(Area a) { return row(a).symbol; }
// Matches the raw text exactly, not the title: "smartScan" is found, "Smart Scan" is not.
std::optional<Area> fromRawValue(std::string_view raw) {
    for (const auto& r : areaRows)
        if (raw == r.raw) return r.area;
    return std::nullopt;
}
std::string_view gaugeSymbol(int macOSMajorVersion) {
    return macOSMajorVersion >= 14 ? "gauge.with.dots.needle.67percent" : "speedometer";
}
}  // namespace area

namespace safety {
std::string_view name(SafetyLevel s) { return raw::nameOf(safetyNames, s); }
std::optional<SafetyLevel> fromRawValue(std::int64_t raw) {
    // The bounds mirror SafetyLevel's values 0 to 2 and must grow with it. Testing before the cast
    // keeps a number without an enumerator from becoming a level.
    if (raw < 0 || raw > 2) return std::nullopt;
    return static_cast<SafetyLevel>(raw);
}
}  // namespace safety

std::string_view rawValue(RemovalMethod m) { return raw::nameOf(methodNames, m); }
std::string_view rawValue(Privilege p) { return raw::nameOf(privilegeNames, p); }
std::string_view rawValue(Requirement r) { return raw::nameOf(requirementNames, r); }
std::optional<RemovalMethod> removalMethodFromRawValue(std::string_view raw) { return raw::valueOf(methodNames, raw); }
std::optional<Privilege> privilegeFromRawValue(std::string_view raw) { return raw::valueOf(privilegeNames, raw); }
std::optional<Requirement> requirementFromRawValue(std::string_view raw) { return raw::valueOf(requirementNames, raw); }

std::string lastPathComponent(std::string_view path) {
    // Trailing slashes go first, but one character stays so that "///" ends as "/". For "a/b//"
    // end becomes 3, the last slash before it is at 1, and the result is "b". Empty text gives
    // empty text.
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') --end;
    if (end == 1 && path[0] == '/') return "/";
    size_t slash = path.rfind('/', end == 0 ? 0 : end - 1);
    size_t begin = slash == std::string_view::npos ? 0 : slash + 1;
    if (begin > end) begin = end;
    return std::string(path.substr(begin, end - begin));
}

namespace {

// ruleID + "|" + path, made in one allocation: scans make tens of thousands of items.
std::string joinedID(const std::string& ruleID, const std::string& path) {
    std::string id;
    id.reserve(ruleID.size() + 1 + path.size());
    id += ruleID;
    id += '|';
    id += path;
    return id;
}

}  // namespace

// Members are initialized in the order the class declares them, not the order written here. The id
// is therefore joined while ruleID_ and path_ still hold their texts, and the title fallback reads
// the member path because path_ has been moved from by then. Reordering the fields in the class
// could break either step.
ScanItem::ScanItem(std::string path_, std::optional<std::string> title_, std::optional<std::string> subtitle_,
                   std::int64_t bytes_, SafetyLevel safety_, RemovalMethod method_, Privilege privilege_,
                   std::string ruleID_, std::string anchor_, std::string reason_,
                   std::optional<FileIdentity> identity_, ItemFlags flags_, std::optional<Date> modified_,
                   std::optional<Date> lastOpened_, std::optional<std::string> iconPath_)
    : id(joinedID(ruleID_, path_)),
      path(std::move(path_)),
      title(title_ ? std::move(*title_) : lastPathComponent(path)),
      subtitle(std::move(subtitle_)),
      bytes(bytes_),
      safety(safety_),
      method(method_),
      privilege(privilege_),
      ruleID(std::move(ruleID_)),
      anchor(std::move(anchor_)),
      reason(std::move(reason_)),
      identity(std::move(identity_)),
      flags(flags_),
      modified(modified_),
      lastOpened(lastOpened_),
      iconPath(std::move(iconPath_)) {}

std::string ScanItem::url() const { return "file://" + percentEncoded(path, "/-._~!$&'()*+,;=:@"); }

Json toJSON(Area a) { return std::string(area::rawValue(a)); }
// Written as the name, not the number; safetyLevelFromJSON reads both forms.
Json toJSON(SafetyLevel s) { return std::string(safety::name(s)); }
Json toJSON(RemovalMethod m) { return std::string(rawValue(m)); }
Json toJSON(Privilege p) { return std::string(rawValue(p)); }
Json toJSON(Requirement r) { return std::string(rawValue(r)); }
Json toJSON(ItemFlags f) { return f.rawValue; }
Json toJSON(const FileIdentity& id) {
    Json j = {{"device", id.device}, {"inode", id.inode}};
    // The key is left out when the time is unknown, matching the optional read in
    // fileIdentityFromJSON.
    if (id.changeTime) j["changeTime"] = *id.changeTime;
    return j;
}

Area areaFromJSON(const Json& j) { return json::rawValue(j, "Area", area::fromRawValue); }

// Accepts a name such as "review" or its number, 1. The code after each json::dataCorrupted call
// counts on that call not returning: the last line dereferences the level without another test.
SafetyLevel safetyLevelFromJSON(const Json& j) {
    if (j.is_string()) {
        const auto& s = j.get_ref<const std::string&>();
        for (const auto& [level, text] : safetyNames)
            if (s == text) return level;
        json::dataCorrupted("Unknown safety level " + s);
    }
    // Must come before json::int64, since such a number does not fit the signed type the level is
    // read through.
    if (j.is_number_unsigned() && j.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
        // Too large for any level; keep the number as written.
        json::dataCorrupted("Unknown safety level " + std::to_string(j.get<std::uint64_t>()));
    }
    auto n = json::int64(j);
    auto level = safety::fromRawValue(n);
    if (!level) json::dataCorrupted("Unknown safety level " + std::to_string(n));
    return *level;
}

RemovalMethod removalMethodFromJSON(const Json& j) { return enumFromJSON(methodNames, j, "RemovalMethod"); }
Privilege privilegeFromJSON(const Json& j) { return enumFromJSON(privilegeNames, j, "Privilege"); }
Requirement requirementFromJSON(const Json& j) { return enumFromJSON(requirementNames, j, "Requirement"); }
// Bits are not checked against the known members, so unknown ones are kept and written back by
// toJSON.
ItemFlags itemFlagsFromJSON(const Json& j) { return ItemFlags{json::int64(j)}; }

// Device and inode are required and read through the signed and unsigned readers that match their
// fields, so an inode above the signed range is not squeezed through int64.
FileIdentity fileIdentityFromJSON(const Json& j) {
    json::object(j, "an identity object");
    FileIdentity id;
    id.device = json::requiredAs(j, "device", json::int64);
    id.inode = json::requiredAs(j, "inode", json::uint64);
    id.changeTime = json::optionalAs(j, "changeTime", json::number);
    return id;
}

}  // namespace kiv
