/*
 * Assembles the code requirement texts from the tool's identifier, adding Apple's anchor and the
 * team for the release one.
 */
#include "PrivilegedProtocol/PrivilegedIdentity.h"

namespace kiv::PrivilegedIdentity {

const std::string& releaseRequirement() {
    static const std::string text = "anchor apple generic and identifier \"" + std::string(toolIdentifier) +
                                    "\" and certificate leaf[subject.OU] = \"" + std::string(teamID) + "\"";
    return text;
}

// Names the identifier alone, with no certificate condition.
const std::string& developmentRequirement() {
    static const std::string text = "identifier \"" + std::string(toolIdentifier) + "\"";
    return text;
}

}  // namespace kiv::PrivilegedIdentity
