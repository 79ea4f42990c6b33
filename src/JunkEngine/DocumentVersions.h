// Older versions the system keeps of documents the user edited in the last two years, under
// Documents and Desktop. Found and dropped through the system's versions store only; no file path
// is ever deleted here, and the documents themselves stay as they are.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "CleanerCore/CleanReport.h"
#include "CleanerCore/Date.h"
#include "CleanerCore/ScanPreferences.h"
#include "PlatformKit/DocumentVersions.h"

namespace kiv::documentversions {

inline constexpr const char* ruleID = "special.versions";
inline constexpr const char* pathPrefix = "versions:";
inline constexpr double maximumAgeSeconds = 63072000;  // 730 days
inline constexpr int deepestLevel = 5;                 // below Documents or Desktop
inline constexpr int maximumAsked = 4000;              // documents asked about per scan
inline constexpr const char* failureText = "macOS did not remove the older versions.";

// Lower-case extensions of the documents whose versions are looked for.
const std::set<std::string, std::less<>>& documentExtensions();

std::vector<ScanItem> find(const ScanContext& context, const platform::DocumentVersions& store,
                           const Clock& clock = systemClock());
// Removed with the bytes measured at scan time, or failed with failureText.
ItemOutcome remove(const ScanItem& item, const platform::DocumentVersions& store);

}  // namespace kiv::documentversions
