// Everything the settings screens need of the running app, in one value the shell fills, so the
// screens know nothing of the object graph. An absent member is a feature this build or bundle
// lacks, and its control is not shown.
//
// Every member is called on the main scheduler. The two operations that wait for the network or
// the database hand their outcome to `done` there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CleanerCore/History.h"

namespace kiv {

struct SettingsActions {
    struct Toggle {
        std::function<bool()> get;
        std::function<void(bool)> set;
    };
    struct Category {
        std::string id;
        std::string title;
        bool operator==(const Category&) const = default;
    };

    std::optional<Toggle> automaticUpdates;
    std::vector<Category> junkCategories;
    std::shared_ptr<IgnoreListStoring> ignoreList;
    std::function<std::int64_t()> rulesVersion;
    // The text to show once the check has ended.
    std::function<void(std::function<void(std::string)> done)> checkRules;
    // Never fails to the caller.
    std::function<void(std::function<void()> done)> eraseHistory;
    std::optional<std::string> mcpHelperPath;
    // Both present or both absent.
    std::function<void()> showFinderExtensions;
    std::function<bool()> finderRelayIsOn;
};

}  // namespace kiv
