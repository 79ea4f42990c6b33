// What macOS keeps of deleted accounts in Users/Deleted Users: folders and disk images, offered
// for review and moved to the Trash with administrator rights.
#pragma once

#include <vector>

#include "CleanerCore/ScanPreferences.h"

namespace kiv::deletedusers {

inline constexpr const char* ruleID = "junk.deleted-users";

std::vector<ScanItem> find(const ScanContext& context);

}  // namespace kiv::deletedusers
