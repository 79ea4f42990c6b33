// Dates as the user reads them: the abbreviated date and the short time of a locale (ICU's medium
// date and short time styles, "Jan 5, 2024, 3:04 PM" in en_US).
#pragma once

#include <string>

#include "CleanerCore/Date.h"

namespace kiv::platform {

// The process's default locale and zone when they are empty.
std::string abbreviatedDateShortTime(Date date, const std::string& locale = {}, const std::string& timeZone = {});

}  // namespace kiv::platform
