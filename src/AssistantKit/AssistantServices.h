// What the assistant's answers need of the platform: the app lookup and display names, the
// on-device model and the system's version, the user's way of writing dates, the sources of the
// machine's facts and the time. The app and the MCP server use the running system's; tests hand
// in fakes, fixture trees and a fixed clock.
#pragma once

#include <memory>
#include <string>

#include "CleanerCore/Date.h"
#include "CleanerCore/Locations.h"
#include "PlatformKit/AppLookup.h"
#include "PlatformKit/DateFormatter.h"
#include "PlatformKit/DisplayNames.h"
#include "PlatformKit/LanguageModel.h"
#include "PlatformKit/RelativeDateFormatter.h"
#include "PlatformKit/SystemVersion.h"
#include "PlatformKit/VolumeSource.h"
#include "SystemInfoKit/SystemSources.h"

namespace kiv {

struct AssistantServices {
    std::shared_ptr<const platform::AppLookup> apps;
    std::shared_ptr<const platform::DisplayNames> displayNames;
    std::shared_ptr<platform::LanguageModel> languageModel;
    platform::OperatingSystemVersion systemVersion;
    std::shared_ptr<const platform::DateFormatter> dates;
    std::shared_ptr<const platform::RelativeDateFormatter> relativeDates;
    SystemSources system;
    std::string osReleaseFile = "/etc/os-release";
    std::shared_ptr<const platform::VolumeSource> volumes;
    Clock clock = systemClock();

    // The running system's, with the apps of the locations' application folders.
    static AssistantServices current(const Locations& locations);
};

}  // namespace kiv
