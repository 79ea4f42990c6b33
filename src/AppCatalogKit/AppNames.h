// Names and places of installed apps by bundle identifier, for the engines that meet identifiers in
// file names and want a readable owner, or to know whether that owner is still installed. Copies
// lying in a Trash do not count. Every name, and every "not installed", is remembered for the life
// of this object; the app makes one and hands it to its users.
#pragma once

#include <unordered_map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "PlatformKit/AppLookup.h"

namespace kiv {

class AppNames {
public:
    explicit AppNames(std::shared_ptr<const platform::AppLookup> lookup);

    // The app's name (its bundle's file name without the extension), or nothing when no installed
    // app has the identifier. An identifier without a dot is never looked up.
    std::optional<std::string> name(const std::string& bundleID);
    // The path of the first registered copy outside a Trash. Not remembered.
    std::optional<std::string> appURL(const std::string& bundleID) const;
    bool isInstalled(const std::string& bundleID) { return name(bundleID).has_value(); }
    // What it asks, for a caller that holds a pass of it over many questions.
    const platform::AppLookup& lookup() const { return *lookup_; }

private:
    std::shared_ptr<const platform::AppLookup> lookup_;
    std::mutex lock_;
    std::unordered_map<std::string, std::string> names_;  // the empty name stands for "not installed"
};

}  // namespace kiv
