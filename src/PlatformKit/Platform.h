// Facts of the platform that macOS spells differently. One header per facility lives beside this
// one; each is an interface with a Linux implementation and is handed to its users at construction.
#pragma once

#include <sys/types.h>

#include <optional>
#include <set>
#include <string>

namespace kiv::platform {

// The first user id of an ordinary account (500 on macOS, 1000 on Debian).
inline constexpr uid_t firstOrdinaryUserID = 1000;

// The group of what the root tool hands over to a user (staff, 20, on macOS). Debian has no such
// shared group: none here means the user's own primary group.
inline constexpr std::optional<gid_t> staffGroup = std::nullopt;

// Extensions of the folders the file manager shows as one file (apps, bundles, libraries, documents
// saved as folders), compared in lower case. Walks of the user's files examine them and never go in.
const std::set<std::string, std::less<>>& packageExtensions();

}  // namespace kiv::platform
