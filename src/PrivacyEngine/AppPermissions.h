// The permissions apps were granted (camera, microphone, files, other apps...), as the system's two
// privacy databases record them, and their reset with the system's tool so that the app asks again.
// The databases belong to the system: they are opened read-only, fresh for each scan, and reading
// them needs full disk access, without which the section only shows that it is locked.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "AppCatalogKit/AppNames.h"
#include "CleanerCore/CleanReport.h"
#include "CleanerCore/ScanPreferences.h"
#include "CleanerCore/ScanResult.h"
#include "CleanerCore/Shell.h"

namespace kiv::AppPermissions {

inline constexpr const char* ruleID = "privacy.permissions";
inline constexpr const char* keyPrefix = "tcc:";
inline constexpr const char* servicePrefix = "kTCCService";
inline constexpr const char* resetTool = "/usr/bin/tccutil";
inline constexpr const char* cannotReset = "This permission cannot be reset here.";
inline constexpr const char* resetFailed =
    "macOS did not reset this permission. Change it in System Settings \u203a Privacy & Security.";
// Where each database lies below the home folder and below the system root.
inline constexpr const char* databasePath = "Library/Application Support/com.apple.TCC/TCC.db";

// One line of a privacy database.
struct Row {
    std::string service;      // such as "kTCCServiceCamera"
    std::string client;       // a bundle identifier, or a program's path
    std::int64_t clientType;  // 0 for a bundle identifier, anything else for a path
    bool allowed;             // the stored auth_value is 2 or 3
    bool operator==(const Row&) const = default;
};

// The titles of the services people know by name.
const std::map<std::string, std::string, std::less<>>& serviceTitles();
// Its title, or the key without "kTCCService" when it has none.
std::string title(std::string_view service);

// The rows in the database's order; none when it cannot be opened or queried.
std::vector<Row> rows(const std::string& databasePath);

// The user's database before the system's, so the user's answer wins; none when nothing is shown.
// Without full disk access, always the locked form, and the databases are not opened.
std::optional<ScanCategory> category(const ScanContext& context, const std::string& ownBundleID, AppNames& appNames);

// Hands service and client to the reset tool, never anything it could read as more than one
// argument. A dry run checks the item but runs nothing.
ItemOutcome reset(const ScanItem& item, const Shell::Runner& shell, bool dryRun = false);

// Not empty, and only ASCII letters, digits, ".", "_" and "-".
bool isSafeArgument(std::string_view text);

}  // namespace kiv::AppPermissions
