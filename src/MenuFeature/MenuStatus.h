// What the menu-bar panel shows of the app's state, read afresh on each refresh.
#pragma once

#include <cstdint>
#include <optional>

#include "CleanerCore/Date.h"
#include "MenuFeature/MenuRecommendation.h"

namespace kiv {

struct MenuStatus {
    bool protectionOn = false;
    std::optional<Date> lastThreatScan;
    std::int64_t threatsFound = 0;
    std::optional<MenuRecommendation> recommendation;
    bool operator==(const MenuStatus&) const = default;
};

}  // namespace kiv
