// Unmounting a drive and, when it is removable, powering it off so it can be pulled out.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace kiv::platform {

class VolumeEjector {
public:
    virtual ~VolumeEjector() = default;
    // Blocking. Throws std::runtime_error with the system's description when the volume stays.
    virtual void eject(const std::string& mountPoint, bool removable) = 0;
};

// The kernel's unmount of the mount point, for a process allowed to unmount (root); a drive stays
// powered. The shell prefers the disk service on the system bus where one runs.
class UnmountEjector final : public VolumeEjector {
public:
    void eject(const std::string& mountPoint, bool removable) override;
};

class FakeVolumeEjector final : public VolumeEjector {
public:
    bool fail = false;
    std::vector<std::string> ejected;
    void eject(const std::string& mountPoint, bool) override {
        if (fail) throw std::runtime_error("The volume is in use.");
        ejected.push_back(mountPoint);
    }
};

}  // namespace kiv::platform
