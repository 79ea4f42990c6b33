// The eight calls the menu-bar panel makes into the app, in one value the shell fills, so the panel
// knows nothing of the object graph. The four that wait hand their answer to `done`, on the main
// scheduler, as the app gave it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CleanerCore/ScanItem.h"
#include "FileSystemKit/Volumes.h"
#include "MenuFeature/MenuStatus.h"

namespace kiv {

struct MenuActions {
    template <typename T>
    using Done = std::function<void(T)>;

    std::function<void(std::optional<Area>)> openApp;
    std::function<void(Done<std::string> done)> freeUpMemory;
    std::function<void(Done<std::vector<ScanItem>> done)> trashContents;
    std::function<void(std::vector<ScanItem> items, Done<std::string> done)> emptyTrash;
    std::function<void()> openSettings;
    std::function<void()> quit;
    std::function<void(Done<MenuStatus> done)> status;
    std::function<void(VolumeInfo volume, Done<std::optional<std::string>> done)> eject;
};

}  // namespace kiv
