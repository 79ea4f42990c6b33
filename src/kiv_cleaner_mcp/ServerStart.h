// The start of the command-line MCP server: what it reads of the app (the bundle's version, build
// and identifier, the database when the app has made one, the cached rule pack) and the engines it
// sets up so that nothing they run can remove anything, wired into the read-only abilities. All of
// it happens once, before the first message, and none of it creates a file or folder.
//
// Every missing or unreadable input has a fallback: outside an app bundle the version is
// "development", the build 1 and there are no app settings; without a database there is no history
// and no ignore list.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "AssistantKit/AssistantServices.h"
#include "AssistantKit/MacAbilities.h"
#include "CleanerCore/Locations.h"
#include "ClutterEngine/ClutterEngine.h"
#include "HealthEngine/HealthInputs.h"
#include "JunkEngine/JunkEngine.h"
#include "PlatformKit/BundleInfo.h"
#include "PlatformKit/RunningApplications.h"
#include "PlatformKit/UserDefaults.h"
#include "RulesKit/RulePackStore.h"
#include "SafetyKit/ItemCleaner.h"
#include "Storage/CleanerDatabase.h"

namespace kiv {

// What the program knows of the app it came with.
struct AppInformation {
    std::string version = "development";
    std::int64_t build = 1;
    std::optional<std::string> bundleIdentifier;

    bool operator==(const AppInformation&) const = default;

    // The Info.plist two folders above the executable (the bundle's Contents folder when the
    // executable lies in Contents/Helpers), each key on its own; the defaults without one.
    static AppInformation of(const std::optional<std::string>& executable);
};

// The path the program was started by (its zeroth argument) against the working folder, with
// every link resolved; none when there is no zeroth argument, it is empty, or it leads nowhere.
std::optional<std::string> executablePath(int argc, const char* const* argv);

// The app's settings domain by its bundle identifier. The identifier comes from a file the caller
// of the program chose and becomes a file name, so one that is no plain file name opens nothing.
std::shared_ptr<platform::UserDefaults> appDefaults(const Locations& locations,
                                                    const std::optional<std::string>& bundleIdentifier);

class ServerStart {
public:
    // `publicKey` verifies a cached rule pack; the program passes the build's signing key.
    ServerStart(Locations locations, const std::optional<std::string>& executable, std::string_view publicKey);

    const Locations& locations() const { return locations_; }
    const AppInformation& app() const { return app_; }
    // None when the app has made no database, or it cannot be opened.
    const std::shared_ptr<CleanerDatabase>& database() const { return database_; }
    const std::shared_ptr<const RulePackStore>& rules() const { return rules_; }
    const std::shared_ptr<const ItemCleaner>& cleaner() const { return cleaner_; }

    // A scan's input, made anew for every scan: the running apps, the ignore list, whether the
    // process has full disk access, and the default scan preferences (never the app's own).
    ScanContext makeContext() const;
    // The health facts with the app's four records read afresh from its settings, so a change the
    // app made meanwhile is seen.
    HealthInputs healthInputs() const;
    // The abilities over this start's engines; they share its state.
    MacAbilities abilities() const;

private:
    Locations locations_;
    std::shared_ptr<CleanerDatabase> database_;
    AppInformation app_;
    std::shared_ptr<const RulePackStore> rules_;
    std::shared_ptr<const ItemCleaner> cleaner_;
    AssistantServices services_;
    std::shared_ptr<const JunkEngine> junk_;
    std::shared_ptr<const ClutterEngine> clutter_;
    std::shared_ptr<const platform::RunningApplications> running_;
};

}  // namespace kiv
