#include "PlatformKit/VolumeEjector.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace kiv::platform {

void UnmountEjector::eject(const std::string& mountPoint, bool) {
    // No lazy detach: a busy drive must stay mounted and say so, not vanish from view while in use.
    if (::umount2(mountPoint.c_str(), UMOUNT_NOFOLLOW) != 0)
        throw std::runtime_error(std::strerror(errno));
}

}  // namespace kiv::platform
