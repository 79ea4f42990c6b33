// What the menu-bar panel recommends: a title, a line of detail and the area that acts on it.
#pragma once

#include <string>

#include "CleanerCore/ScanItem.h"

namespace kiv {

struct MenuRecommendation {
    std::string title;
    std::string detail;
    Area area = Area::smartScan;
    bool operator==(const MenuRecommendation&) const = default;
};

}  // namespace kiv
