// The vocabulary every engine reports in: the app's areas, and one removable thing with the small
// enumerations it carries. Plain values, compared field by field.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "CleanerCore/Date.h"
#include "CleanerCore/Json.h"

namespace kiv {

// The position of each enumerator is its index into the row table in ScanItem.cpp. Adding,
// removing or moving one means the same change there and in allCases.
enum class Area { smartScan, assistant, cleanup, protection, speed, applications, files, cloud, storageMap, tools, menuBar };

namespace area {
// The size is written by hand: an extra entry fails to compile, but a missing one would silently
// be filled with value 0, smartScan.
inline constexpr std::array<Area, 11> allCases = {Area::smartScan, Area::assistant, Area::cleanup,  Area::protection,
                                                  Area::speed,     Area::applications, Area::files, Area::cloud,
                                                  Area::storageMap, Area::tools,     Area::menuBar};
std::string_view rawValue(Area a);
std::string_view title(Area a);
std::string_view symbol(Area a);
std::optional<Area> fromRawValue(std::string_view raw);
// The gauge symbol exists from macOS 14 on.
std::string_view gaugeSymbol(int macOSMajorVersion);
}  // namespace area

// The numbers are part of the JSON form, since levels can be read as integers, so existing values
// must keep their meaning.
enum class SafetyLevel : int { safe = 0, review = 1, risky = 2 };

namespace safety {
std::string_view name(SafetyLevel s);
std::optional<SafetyLevel> fromRawValue(std::int64_t raw);
inline bool isSelectedByDefault(SafetyLevel s) { return s == SafetyLevel::safe; }
}  // namespace safety

// The underscore is there because delete is a keyword; the raw text is plain "delete".
enum class RemovalMethod { delete_, deleteContents, trash };
enum class Privilege { user, admin };
enum class Requirement { fullDiskAccess, administrator };

std::string_view rawValue(RemovalMethod m);
std::string_view rawValue(Privilege p);
std::string_view rawValue(Requirement r);
std::optional<RemovalMethod> removalMethodFromRawValue(std::string_view raw);
std::optional<Privilege> privilegeFromRawValue(std::string_view raw);
std::optional<Requirement> requirementFromRawValue(std::string_view raw);
inline constexpr std::array<Requirement, 2> allRequirements = {Requirement::fullDiskAccess, Requirement::administrator};

// Equality includes changeTime, so an identity that has one differs from an identity without it,
// even when device and inode match.
struct FileIdentity {
    std::int64_t device = 0;
    std::uint64_t inode = 0;
    std::optional<double> changeTime;
    bool operator==(const FileIdentity&) const = default;
};

// A set of bits held in one integer. Each constant is its own power of two, so members combine
// with "|": locked and strictIdentity together are 8 + 64 = 72.
struct ItemFlags {
    std::int64_t rawValue = 0;

    static constexpr std::int64_t cloudOnly = 1;
    static constexpr std::int64_t ownerRunning = 2;
    static constexpr std::int64_t newest = 4;
    static constexpr std::int64_t locked = 8;
    static constexpr std::int64_t hidden = 16;
    static constexpr std::int64_t package = 32;
    static constexpr std::int64_t strictIdentity = 64;

    // Asks for every bit of `member`, not just one: a value of 5 contains 4 but not 6, since 5 & 6
    // is 4. Zero is contained in any value.
    bool contains(std::int64_t member) const { return (rawValue & member) == member; }
    bool operator==(const ItemFlags&) const = default;
};

// The fields can be changed freely, but id and title are worked out once, in the long constructor;
// changing path or ruleID afterwards leaves them as they were. A default-made item has an empty
// id. Keep id, path and title declared in this order, as that constructor depends on it.
struct ScanItem {
    std::string id;
    std::string path;
    std::string title;
    std::optional<std::string> subtitle;
    std::int64_t bytes = 0;
    SafetyLevel safety = SafetyLevel::safe;
    RemovalMethod method = RemovalMethod::delete_;
    Privilege privilege = Privilege::user;
    std::string ruleID;
    std::string anchor;
    std::string reason;
    std::optional<FileIdentity> identity;
    ItemFlags flags;
    std::optional<Date> modified;
    std::optional<Date> lastOpened;
    std::optional<std::string> iconPath;

    ScanItem() = default;
    // id becomes ruleID + "|" + path; a missing title becomes the last path component.
    ScanItem(std::string path, std::optional<std::string> title, std::optional<std::string> subtitle,
             std::int64_t bytes, SafetyLevel safety, RemovalMethod method, Privilege privilege, std::string ruleID,
             std::string anchor, std::string reason, std::optional<FileIdentity> identity = std::nullopt,
             ItemFlags flags = {}, std::optional<Date> modified = std::nullopt,
             std::optional<Date> lastOpened = std::nullopt, std::optional<std::string> iconPath = std::nullopt);

    std::string url() const;
    bool isLocked() const { return flags.contains(ItemFlags::locked); }
    // Both conditions must hold: a locked item starts unselected even at the safe level.
    // ScanResult::defaultSelection builds on this test.
    bool isSelectedByDefault() const { return safety == SafetyLevel::safe && !isLocked(); }
    // Compares every field, so two items with the same id but different sizes are unequal.
    bool operator==(const ScanItem&) const = default;
};

// The last component of a path text: trailing slashes ignored, "/" stays "/".
std::string lastPathComponent(std::string_view path);

// JSON forms.
Json toJSON(Area a);
Json toJSON(SafetyLevel s);
Json toJSON(RemovalMethod m);
Json toJSON(Privilege p);
Json toJSON(Requirement r);
Json toJSON(ItemFlags f);
Json toJSON(const FileIdentity& id);
Area areaFromJSON(const Json& j);
SafetyLevel safetyLevelFromJSON(const Json& j);
RemovalMethod removalMethodFromJSON(const Json& j);
Privilege privilegeFromJSON(const Json& j);
Requirement requirementFromJSON(const Json& j);
ItemFlags itemFlagsFromJSON(const Json& j);
FileIdentity fileIdentityFromJSON(const Json& j);

}  // namespace kiv
