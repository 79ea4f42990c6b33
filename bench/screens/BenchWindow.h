// What the areas' turns of kiv-bench-screens build alike: the system's facilities over the bench
// home and the app's window over a page host.
#pragma once

// The graph's headers come ahead of any Qt header.
#include "KivTidewell/AppEnvironment.h"

#include <memory>
#include <optional>
#include <string>

#include "AppWindow.h"
#include "ScreensBench.h"

namespace kiv::bench {

// The system's facilities over <home>, its system folders under the system root (made if
// missing); none, said on stderr, when <home> is not a folder.
std::optional<AppFacilities> homeFacilities(const Options& o);

// The app's window at 1200x720 on `page` in `area`, over `host`, once shown; null, said on
// stderr, when it does not open.
std::unique_ptr<app::AppWindow> openWindow(const std::string& page, Area area, std::unique_ptr<app::PageHost> host);

}  // namespace kiv::bench
