/*
 * Answers three questions about mounted volumes: the text of the mount table, the block counts of
 * a file system, and what stands behind a block device number. The Linux source asks the system on
 * each call and holds no state of its own. The fake one answers from what its setters stored
 * before, with one mutex over all three stores. In both, a fact that cannot be had comes back as
 * no value.
 */
#include "PlatformKit/VolumeSource.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <cstdlib>

#include "CleanerCore/FileBytes.h"

namespace kiv::platform {

namespace {

bool readFlag(const std::string& path) {
    auto text = readWholeFile(path);
    // No text, or an empty one, counts as a flag that is not set.
    return text && !text->empty() && (*text)[0] == '1';
}

// udev writes labels with \xHH escapes for spaces and other unsafe bytes.
std::string unescapeLabel(const std::string& name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        // An escape takes four characters: "My\x20Disk" becomes "My Disk", with i moved on by
        // three here and by one in the loop. A backslash too near the end for that is copied as it
        // stands.
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            out += static_cast<char>(std::strtol(name.substr(i + 2, 2).c_str(), nullptr, 16));
            i += 3;
        } else {
            out += name[i];
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> LinuxVolumeSource::mountTable() const { return readWholeFile("/proc/self/mountinfo"); }

std::optional<FileSystemStats> LinuxVolumeSource::fileSystemStats(const std::string& path) const {
    struct statvfs sv;
    if (::statvfs(path.c_str(), &sv) != 0) return std::nullopt;
    // f_bsize stands in for a zero f_frsize, so that sizes worked out from the counts do not come
    // to nothing.
    return FileSystemStats{sv.f_frsize ? sv.f_frsize : sv.f_bsize, sv.f_blocks, sv.f_bfree, sv.f_bavail,
                           (sv.f_flag & ST_RDONLY) != 0};
}

std::optional<BlockDeviceFacts> LinuxVolumeSource::blockDevice(unsigned major, unsigned minor) const {
    const std::string link = "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    // The resolved path runs through the device's parents in /sys, which is what the bus search
    // below looks at. realpath allocates it, hence the free after copying.
    char* resolved = ::realpath(link.c_str(), nullptr);
    if (!resolved) return std::nullopt;
    std::string device = resolved;
    std::free(resolved);

    BlockDeviceFacts facts;
    struct stat st;
    // A partition's removable flag belongs to its disk, the folder above it.
    std::string disk = ::stat((device + "/partition").c_str(), &st) == 0 ? device.substr(0, device.rfind('/')) : device;
    facts.removable = readFlag(disk + "/removable");
    // The start of a folder name is enough, so "/usb" also finds "/usb2".
    for (const char* bus : {"/usb", "/thunderbolt", "/firewire", "/ieee1394"})
        if (device.find(bus) != std::string::npos) facts.onExternalBus = true;

    if (DIR* labels = ::opendir("/dev/disk/by-label")) {
        const dev_t wanted = makedev(major, minor);
        while (dirent* e = ::readdir(labels)) {
            if (e->d_name[0] == '.') continue;
            struct stat target;
            // stat follows the link to the device node, whose st_rdev is the number of the device
            // it stands for.
            if (::stat((std::string("/dev/disk/by-label/") + e->d_name).c_str(), &target) == 0 &&
                S_ISBLK(target.st_mode) && target.st_rdev == wanted) {
                facts.label = unescapeLabel(e->d_name);
                break;
            }
        }
        ::closedir(labels);
    }
    return facts;
}

void FakeVolumeSource::setMountTable(std::optional<std::string> table) {
    std::lock_guard g(lock_);
    table_ = std::move(table);
}

void FakeVolumeSource::setStats(const std::string& path, FileSystemStats stats) {
    std::lock_guard g(lock_);
    stats_[path] = stats;
}

void FakeVolumeSource::setBlockDevice(unsigned major, unsigned minor, BlockDeviceFacts facts) {
    std::lock_guard g(lock_);
    devices_[{major, minor}] = std::move(facts);
}

std::optional<std::string> FakeVolumeSource::mountTable() const {
    std::lock_guard g(lock_);
    return table_;
}

std::optional<FileSystemStats> FakeVolumeSource::fileSystemStats(const std::string& path) const {
    std::lock_guard g(lock_);
    auto it = stats_.find(path);
    // Only the exact path given to setStats matches; no parent folder is tried.
    if (it == stats_.end()) return std::nullopt;
    return it->second;
}

std::optional<BlockDeviceFacts> FakeVolumeSource::blockDevice(unsigned major, unsigned minor) const {
    std::lock_guard g(lock_);
    auto it = devices_.find({major, minor});
    if (it == devices_.end()) return std::nullopt;
    return it->second;
}

}  // namespace kiv::platform
