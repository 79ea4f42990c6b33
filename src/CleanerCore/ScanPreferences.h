// The user's scan settings as one value, and the input every scan takes.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "CleanerCore/History.h"
#include "CleanerCore/Json.h"
#include "CleanerCore/Locations.h"

namespace kiv {

struct ScanPreferences {
    std::int64_t largeFileMinBytes = 50000000;
    std::int64_t oldFileAgeDays = 365;
    std::int64_t duplicateMinBytes = 1000000;
    bool skipCloudFolders = true;
    bool showHiddenInStorageMap = true;
    std::set<std::string> disabledJunkCategories;
    bool includeLanguageFiles = false;
    std::vector<std::string> keptLanguages;

    bool operator==(const ScanPreferences&) const = default;
};

Json toJSON(const ScanPreferences& p);
// Every key is required; the first missing or mistyped key fails the whole read.
ScanPreferences scanPreferencesFromJSON(const Json& j);

struct ScanContext {
    Locations locations;
    bool hasFullDiskAccess = false;
    std::set<std::string> runningBundleIDs;
    std::vector<IgnoreRule> ignoreRules;
    ScanPreferences preferences;
};

}  // namespace kiv
