// Small files that no longer work and make macOS do useless work: launch agents and daemons whose
// program is gone, and settings files in the user's Preferences that are empty or cannot be read.
// Both are ordinary items moved to the Trash by the shared item cleaner.
#pragma once

#include <vector>

#include "AppCatalogKit/AppNames.h"
#include "CleanerCore/ScanPreferences.h"

namespace kiv::brokenitems {

inline constexpr const char* loginItemsRuleID = "junk.broken-login-items";
inline constexpr const char* preferencesRuleID = "junk.broken-preferences";

// Launch agents of the user and of all users whose program, an absolute path, is gone; Apple's
// and those inside app bundles are never reported.
std::vector<ScanItem> brokenLoginItems(const ScanContext& context);
// Titles are the names of the installed apps when `names` is given, else the bundle identifiers.
std::vector<ScanItem> brokenPreferences(const ScanContext& context, AppNames* names);

}  // namespace kiv::brokenitems
