/*
 * Refuses each request to drop a local copy by throwing EvictionError.
 */
#include "PlatformKit/CloudEviction.h"

namespace kiv::platform {

void evictUbiquitousItem(const std::string&) {
    throw EvictionError("No cloud provider on this system can remove a downloaded copy.");
}

}  // namespace kiv::platform
