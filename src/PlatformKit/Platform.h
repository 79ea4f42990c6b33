// Facts of the platform that macOS spells differently. One header per facility lives beside this
// one; each is an interface with a Linux implementation and is handed to its users at construction.
#pragma once

#include <sys/types.h>

namespace kiv::platform {

// The first user id of an ordinary account (500 on macOS, 1000 on Debian).
inline constexpr uid_t firstOrdinaryUserID = 1000;

}  // namespace kiv::platform
