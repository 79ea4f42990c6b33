// What a bundle's static code signature says about who made it: signed or not, ad hoc, Apple's own,
// the team, the application groups and the firm named in a Developer ID certificate. Neither the
// code is run nor its resources validated; an unreadable signature gives the default facts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "PlatformKit/CodeSigning.h"
#include "PlatformKit/StaticCode.h"

namespace kiv {

struct SigningFacts {
    bool isSigned = false;
    bool isAdHoc = false;
    bool isApple = false;
    std::optional<std::string> teamID;
    std::vector<std::string> appGroups;
    std::optional<std::string> maker;

    static SigningFacts read(const std::string& path, const platform::CodeSigning& signing,
                             const platform::StaticCodeChecking& staticCode);
    bool operator==(const SigningFacts&) const = default;
};

}  // namespace kiv
