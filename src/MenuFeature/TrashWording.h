// The sentence the user reads after the Trash was emptied.
#pragma once

#include <string>

#include "CleanerCore/CleanReport.h"

namespace kiv::TrashWording {

// Anything not removed (skipped or failed) counts as an item that could not be removed.
std::string result(const CleanReport& report);

}  // namespace kiv::TrashWording
