// The platform of the assistant's tests: fake apps and names, the scripted model, United States
// English dates in UTC, fixture trees for /proc and /sys, a fake volume source and a fixed clock.
#pragma once

#include <memory>
#include <string>

#include "AssistantKit/AssistantServices.h"

namespace kiv::test {

// 2025-03-05 23:00 UTC.
inline const Date fixedNow = dateFromSeconds(1741215600);

struct AssistantFakes {
    std::shared_ptr<platform::FakeAppLookup> apps = std::make_shared<platform::FakeAppLookup>();
    std::shared_ptr<platform::FakeDisplayNames> names = std::make_shared<platform::FakeDisplayNames>();
    std::shared_ptr<platform::ScriptedLanguageModel> model =
        std::make_shared<platform::ScriptedLanguageModel>(platform::LanguageModelAvailability::deviceNotEligible);
    std::shared_ptr<platform::FakeVolumeSource> volumes = std::make_shared<platform::FakeVolumeSource>();

    // `root` holds proc/, sys/ and os-release.
    AssistantServices services(const std::string& root, platform::OperatingSystemVersion system = {14, 0, 0}) const {
        AssistantServices s;
        s.apps = apps;
        s.displayNames = names;
        s.languageModel = model;
        s.systemVersion = system;
        s.dates = platform::makeDateFormatter("en_US", platform::makeTimeZone("UTC"));
        s.relativeDates = platform::makeRelativeDateFormatter("en_US", platform::makeTimeZone("UTC"));
        s.system = {root + "/proc", root + "/sys"};
        s.osReleaseFile = root + "/os-release";
        s.volumes = volumes;
        s.clock = [] { return fixedNow; };
        return s;
    }
};

}  // namespace kiv::test
