// The app removing itself: once the user has said yes, it stops opening at login, removes its own
// folders and files below the home folder, wipes its settings, starts the clean-up that deletes
// the settings file again once the process has ended, moves its own bundle to the Trash and quits.
//
// Nothing outside the app's own files may go. Every path is reached from the home folder, resolved
// once to its real path, with no link followed below it: a link at one of the paths goes as a
// link, links inside a folder go and their targets stay. The bundle is moved only when it is a
// ".app" folder whose Info.plist names this app, so a program run from a plain folder such as
// /usr/bin never sends that folder to the Trash.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "CleanerCore/Scheduler.h"
#include "PlatformKit/ModalAlerts.h"
#include "PlatformKit/Trash.h"
#include "PlatformKit/UserDefaults.h"
#include "SettingsStore/SettingsStore.h"

namespace kiv {

struct SelfRemoval {
    static constexpr std::string_view bundleID = "com.kiv.tidewell.mac";
    // Below the home folder, removed in this order.
    static constexpr std::array<std::string_view, 6> ownPaths = {
        "Library/Application Support/Kiv Tidewell",
        "Library/Caches/com.kiv.tidewell.mac",
        "Library/HTTPStorages/com.kiv.tidewell.mac",
        "Library/HTTPStorages/com.kiv.tidewell.mac.binarycookies",
        "Library/WebKit/com.kiv.tidewell.mac",
        "Library/Saved Application State/com.kiv.tidewell.mac.savedState",
    };
    static constexpr std::string_view preferencesFile = "Library/Preferences/com.kiv.tidewell.mac.plist";
    // The desktop's entry for the app and the scheme it answers.
    static constexpr std::string_view desktopEntry = "com.kiv.tidewell.mac.desktop";
    static constexpr std::string_view schemeHandlerKey = "x-scheme-handler/kivcleaner";

    // "Uninstall" (destructive), then "Cancel".
    static platform::Alert question();

    struct Parts {
        std::string home;
        std::string bundlePath;
        // Where the desktop entry and mimeapps.list are ($XDG_DATA_HOME/applications, $XDG_CONFIG_HOME).
        std::string applicationsFolder;
        std::string configFolder;
        // True for the first button.
        std::function<bool(const platform::Alert&)> confirm;
        std::function<bool()> opensAtLogin;
        std::function<void(bool)> setOpenAtLogin;
        SettingsStore* settings = nullptr;
        std::shared_ptr<platform::UserDefaults> defaults;
        std::shared_ptr<platform::Trash> trash;
        // Starts a command in a session of its own without waiting; an error text when it could not.
        std::function<std::optional<std::string>(const SettingsStore::Command&)> startDetached;
        std::int32_t processID = 0;
        std::shared_ptr<Scheduler> main;
        std::function<void()> quit;
        // Waits for what the app writes into its own folders beside its main thread (its
        // database's opening), so that nothing lands in them while or after they go.
        std::function<void()> awaitWriters;
    };

    // False when the user declined; nothing has changed then.
    static bool run(const Parts& parts);

    // One path below the home folder, no link followed; an error text when it could not go. A
    // missing path is no error.
    static std::optional<std::string> removeBelowHome(const std::string& realHome, std::string_view relative);
    // Takes the desktop entry out of the scheme's line of a mimeapps.list text; the text unchanged
    // when no line names it.
    static std::string withoutSchemeHandler(const std::string& mimeapps);
    // Whether the path is a ".app" folder whose Info.plist names this app.
    static bool isOwnBundle(const std::string& path);
};

// posix_spawn in a new session, with PATH only as its environment; the child is not waited for.
std::optional<std::string> startDetachedProcess(const SettingsStore::Command& command);
// $XDG_DATA_HOME/applications and $XDG_CONFIG_HOME, with the home folder's defaults.
std::string xdgApplicationsFolder(const std::string& home);
std::string xdgConfigFolder(const std::string& home);

}  // namespace kiv
