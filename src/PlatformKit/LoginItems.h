// Opening the app at login (the service manager's main-app service). On Linux the real thing is an
// XDG autostart entry: the app opens at login when its desktop file is in the autostart folder.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

namespace kiv::platform {

// The service's states, with the platform's numbering.
enum class LoginItemStatus : int { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3 };

class LoginItemService {
public:
    virtual ~LoginItemService() = default;
    virtual LoginItemStatus status() = 0;
    // Both throw std::runtime_error with a description when the change cannot be made.
    virtual void registerService() = 0;
    virtual void unregisterService() = 0;
};

// The autostart entry `<autostartFolder>/<desktopName>` that starts `program`.
std::shared_ptr<LoginItemService> makeAutostartLoginItem(std::string autostartFolder, std::string desktopName,
                                                         std::string program);
// $XDG_CONFIG_HOME/autostart, else ~/.config/autostart.
std::string defaultAutostartFolder(const std::string& home);
// The Exec value of a desktop entry that runs `program` with no arguments.
std::string desktopExecValue(const std::string& program);

class FakeLoginItemService : public LoginItemService {
public:
    LoginItemStatus current = LoginItemStatus::notRegistered;
    bool failChanges = false;
    int registers = 0;
    int unregisters = 0;
    LoginItemStatus status() override { return current; }
    void registerService() override {
        ++registers;
        if (failChanges) throw std::runtime_error("The operation couldn't be completed.");
        current = LoginItemStatus::enabled;
    }
    void unregisterService() override {
        ++unregisters;
        if (failChanges) throw std::runtime_error("The operation couldn't be completed.");
        current = LoginItemStatus::notRegistered;
    }
};

}  // namespace kiv::platform
