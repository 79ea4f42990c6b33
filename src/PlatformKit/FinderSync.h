// The file manager's extension service as the app asks it about its own extension: whether the
// user has switched it on, and the system's page for managing such extensions. This platform has
// no such service yet: its form answers off and opens nothing.
#pragma once

namespace kiv::platform {

class FinderSync {
public:
    virtual ~FinderSync() = default;
    virtual bool isExtensionEnabled() const = 0;
    virtual void showExtensionManagementInterface() = 0;
};

class NoFinderSync final : public FinderSync {
public:
    bool isExtensionEnabled() const override { return false; }
    void showExtensionManagementInterface() override {}
};

class FakeFinderSync final : public FinderSync {
public:
    bool enabled = false;
    int shown = 0;
    bool isExtensionEnabled() const override { return enabled; }
    void showExtensionManagementInterface() override { ++shown; }
};

}  // namespace kiv::platform
