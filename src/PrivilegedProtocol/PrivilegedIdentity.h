// The root helper tool's names and the code requirements a copy of it must meet before the app
// runs it. On this platform the runner checks the copy against the tool's build digest instead;
// the requirement texts are kept as the data the app hands its runner.
#pragma once

#include <string>
#include <string_view>

#include "kiv/BuildSettings.h"

namespace kiv::PrivilegedIdentity {

// The tool's file name inside the bundle's "Contents/Helpers/" folder.
inline constexpr std::string_view toolName = "kiv-cleaner-privileged";
inline constexpr std::string_view toolIdentifier = "com.kiv.tidewell.mac.privileged";
inline constexpr std::string_view teamID = BuildSettings::teamID;

// Built once, on first use; the same text on every call.
const std::string& releaseRequirement();
const std::string& developmentRequirement();

}  // namespace kiv::PrivilegedIdentity
