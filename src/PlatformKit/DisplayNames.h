// The name the file manager shows for a folder: for an app's iCloud folder, the app's name. This
// platform's file manager names every folder by its own name.
#pragma once

#include <map>
#include <mutex>
#include <string>

namespace kiv::platform {

class DisplayNames {
public:
    virtual ~DisplayNames() = default;
    virtual std::string displayName(const std::string& path) const = 0;
};

class LinuxDisplayNames final : public DisplayNames {
public:
    std::string displayName(const std::string& path) const override;
};

// For tests: the names given, else the last path component.
class FakeDisplayNames final : public DisplayNames {
public:
    void setName(const std::string& path, std::string name);
    std::string displayName(const std::string& path) const override;

private:
    mutable std::mutex lock_;
    std::map<std::string, std::string> names_;
};

}  // namespace kiv::platform
