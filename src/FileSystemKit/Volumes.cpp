// Linux lists every mount, most of them plumbing that no user thinks of as a disk. What is left
// after the filters below is what a file manager would show: real file systems mounted at their
// root, network shares, and removable media.
#include "FileSystemKit/Volumes.h"

#include <algorithm>
#include <limits>
#include <set>
#include <sstream>

namespace kiv {

namespace {

// One usable line of the mount table. `major` and `minor` lead to the block device, and `root` is
// the folder within the file system that is mounted at `mountPoint`.
struct MountEntry {
    unsigned major = 0, minor = 0;
    std::string root;
    std::string mountPoint;
    std::set<std::string> options;
    std::string type;
};

// Mount points are written with octal escapes for space, tab, newline and backslash.
std::string unescape(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // Three octal digits must follow, or the backslash is kept as it stands. "\040" gives 0 *
        // 64 + 4 * 8 + 0 = 32, a space. A decoded backslash is not looked at again, so "\134040"
        // becomes the text "\040" and not a space.
        if (field[i] == '\\' && i + 3 < field.size() &&
            std::all_of(field.begin() + static_cast<long>(i) + 1, field.begin() + static_cast<long>(i) + 4,
                        [](char c) { return c >= '0' && c <= '7'; })) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::set<std::string> splitOptions(const std::string& text) {
    std::set<std::string> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) out.insert(item);
    return out;
}

std::vector<MountEntry> parseMountTable(const std::string& table) {
    std::vector<MountEntry> entries;
    std::istringstream lines(table);
    std::string line;
    // A line that can't be used is skipped and the rest still count. The order of the table is
    // kept, because callers take a later mount on the same point as the one in force.
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::vector<std::string> fields;
        for (std::string f; in >> f;) fields.push_back(f);
        // id parent major:minor root mountpoint options [optional...] - type source superoptions
        auto dash = std::find(fields.begin(), fields.end(), "-");
        // The number of optional fields varies, so what follows them is found from the dash. In
        // "40 22 8:1 / /data rw - ext4 /dev/sda1 ro" the dash is field 6, the type is dash + 1 and
        // the super options are dash + 3. At least six fields must come before the dash and a type
        // after it.
        if (fields.size() < 6 || dash == fields.end() || dash - fields.begin() < 6 || fields.end() - dash < 2) continue;
        MountEntry e;
        const std::string& device = fields[2];
        auto colon = device.find(':');
        if (colon == std::string::npos) continue;
        // std::stoul throws on text that is no number or is too large; such a line is dropped.
        try {
            e.major = static_cast<unsigned>(std::stoul(device.substr(0, colon)));
            e.minor = static_cast<unsigned>(std::stoul(device.substr(colon + 1)));
        } catch (...) {
            continue;
        }
        e.root = unescape(fields[3]);
        e.mountPoint = unescape(fields[4]);
        e.options = splitOptions(fields[5]);
        e.type = *(dash + 1);
        // A file system can be read-only as a whole while this mount of it says "rw". Adding "ro"
        // makes the later test of `options` see both cases; "rw" may stay in the set beside it.
        if (dash + 3 < fields.end() && splitOptions(*(dash + 3)).count("ro")) e.options.insert("ro");
        if (e.mountPoint.empty() || e.mountPoint[0] != '/') continue;
        entries.push_back(std::move(e));
    }
    return entries;
}

bool isInside(const std::string& path, const std::string& folder) {
    // The character after the prefix must be a slash: "/dev/shm" is inside "/dev", but "/devices"
    // is not.
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

// Types are compared as whole strings, so a FUSE file system is hidden only when its full "fuse."
// name is listed.
const std::set<std::string>& hiddenTypes() {
    static const std::set<std::string> types = {
        "proc",     "sysfs",       "cgroup",      "cgroup2",  "devtmpfs",   "devpts",       "mqueue",
        "debugfs",  "tracefs",     "securityfs",  "pstore",   "bpf",        "configfs",     "fusectl",
        "hugetlbfs", "autofs",     "binfmt_misc", "efivarfs", "rpc_pipefs", "nsfs",         "selinuxfs",
        "tmpfs",    "ramfs",       "nfsd",        "devfs",    "overlay",    "fuse.gvfsd-fuse", "fuse.portal"};
    return types;
}

// Used twice: isVisible() lets a share through even when a subfolder of it is mounted, and
// mounted() never calls a share internal.
bool isNetworkType(const std::string& type) {
    static const std::set<std::string> types = {"nfs",  "nfs4",   "cifs",      "smb3",       "smbfs",      "afs",
                                                "ceph", "9p",     "glusterfs", "fuse.sshfs", "davfs",      "fuse.rclone"};
    return types.count(type) != 0;
}

bool isVisible(const MountEntry& e) {
    const bool root = e.mountPoint == "/";
    // The startup volume is shown whatever it is made of (an overlay or tmpfs root in a container).
    if (!root && hiddenTypes().count(e.type)) return false;
    for (const char* system : {"/proc", "/sys", "/dev", "/boot", "/snap", "/var/lib/docker", "/var/lib/containers", "/var/snap"})
        if (isInside(e.mountPoint, system)) return false;
    // Removable media are often mounted below /run/media, so that branch is let through while the
    // rest of /run stays out.
    if (isInside(e.mountPoint, "/run") && !isInside(e.mountPoint, "/run/media")) return false;
    // A bind mount of a subfolder is a second view of a volume already listed; btrfs subvolumes
    // are mounted the same way and are volumes of their own.
    if (e.root != "/" && e.type != "btrfs" && !isNetworkType(e.type)) return false;
    return true;
}

// Gives a volume without a label its name: "/media/disk/" becomes "disk". The root is returned as
// it is, since nothing would be left after its slash.
std::string lastComponent(const std::string& path) {
    if (path == "/") return "/";
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::int64_t bytes(std::uint64_t count, std::uint64_t unit) {
    // Dividing the limit finds an overflow before the product is made. With a unit of 4096, a
    // count above 2251799813685247 gives the largest 64-bit value instead of a wrapped one. A unit
    // of 0 skips the division and gives 0.
    if (unit != 0 && count > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) / unit)
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(count * unit);
}

}  // namespace

// Both differences are held at 0, so figures that don't agree with each other never show as a
// negative size.
std::int64_t VolumeSpace::purgeable() const { return std::max<std::int64_t>(0, available - free); }
std::int64_t VolumeSpace::used() const { return std::max<std::int64_t>(0, total - available); }
double VolumeSpace::usedFraction() const {
    // With a total of 100 and 30 available, 70 are used and the result is 0.7. A total of 0 gives
    // 0 and avoids the division.
    return total > 0 ? static_cast<double>(used()) / static_cast<double>(total) : 0;
}

std::optional<VolumeSpace> Volumes::space(const std::string& path) { return space(path, platform::LinuxVolumeSource()); }

std::optional<VolumeSpace> Volumes::space(const std::string& path, const platform::VolumeSource& source) {
    auto stats = source.fileSystemStats(path);
    if (!stats) return std::nullopt;
    // Both counts are in units of the fragment size. As `free` comes from the blocks available to
    // the user, blocks kept back from the user end up in used().
    const std::int64_t total = bytes(stats->blocks, stats->fragmentSize);
    const std::int64_t free = bytes(stats->blocksAvailable, stats->fragmentSize);
    // Linux has no purgeable space: the capacity for important use is what is free to the user.
    const std::int64_t important = free;
    return VolumeSpace(total, free, important > free ? important : free);
}

std::vector<VolumeInfo> Volumes::mounted() { return mounted(platform::LinuxVolumeSource()); }

std::vector<VolumeInfo> Volumes::mounted(const platform::VolumeSource& source) {
    auto table = source.mountTable();
    if (!table) return {};
    std::vector<MountEntry> entries = parseMountTable(*table);
    std::vector<VolumeInfo> volumes;
    for (size_t i = 0; i < entries.size(); ++i) {
        const MountEntry& e = entries[i];
        // A later mount on the same point hides this one.
        bool covered = std::any_of(entries.begin() + static_cast<long>(i) + 1, entries.end(),
                                   [&](const MountEntry& later) { return later.mountPoint == e.mountPoint; });
        // The entry that covers this one need not be visible itself: a tmpfs mounted later over
        // "/data" removes the disk below it from the list and is then filtered out too.
        if (covered || !isVisible(e)) continue;
        // There may be no device for these numbers. The entry then takes its name from the mount
        // point, is neither removable nor ejectable, and counts as internal unless its type is a
        // network one.
        auto device = source.blockDevice(e.major, e.minor);
        VolumeInfo v;
        v.path = e.mountPoint;
        v.isRoot = e.mountPoint == "/";
        if (device && device->label && !device->label->empty()) v.name = *device->label;
        else v.name = v.isRoot ? defaultStartupDiskName : lastComponent(e.mountPoint);
        v.isRemovable = device && device->removable;
        v.isEjectable = device && (device->removable || device->onExternalBus);
        // Reads `isEjectable`, so it must come after the line that sets it.
        v.isInternal = !isNetworkType(e.type) && !v.isEjectable;
        v.isReadOnly = e.options.count("ro") != 0;
        // Stays empty when the figures can't be read; the volume is listed all the same.
        v.space = space(e.mountPoint, source);
        volumes.push_back(std::move(v));
    }
    return volumes;
}

std::string Volumes::startupDiskName() { return startupDiskName(platform::LinuxVolumeSource()); }

std::string Volumes::startupDiskName(const platform::VolumeSource& source) {
    auto table = source.mountTable();
    if (table) {
        std::vector<MountEntry> entries = parseMountTable(*table);
        // Read from the end, so the first "/" met is the mount in force, the same one that
        // mounted() keeps. The search stops there even without a label, so the name of a covered
        // root is never used.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (it->mountPoint != "/") continue;
            auto device = source.blockDevice(it->major, it->minor);
            if (device && device->label && !device->label->empty()) return *device->label;
            break;
        }
    }
    return defaultStartupDiskName;
}

}  // namespace kiv

std::size_t std::hash<kiv::VolumeSpace>::operator()(const kiv::VolumeSpace& s) const noexcept {
    std::hash<std::int64_t> h;
    // Multiplying between the steps makes the position of a value count, so swapping two different
    // sizes usually changes the hash.
    return (h(s.total) * 1000003u ^ h(s.free)) * 1000003u ^ h(s.available);
}

std::size_t std::hash<kiv::VolumeInfo>::operator()(const kiv::VolumeInfo& v) const noexcept {
    std::size_t h = std::hash<std::string>()(v.path) * 31u ^ std::hash<std::string>()(v.name);
    // Each flag gets a bit of its own: a volume that is removable and ejectable but nothing else
    // adds 2 + 4 = 6.
    h = h * 31u + (v.isInternal | v.isRemovable << 1 | v.isEjectable << 2 | v.isReadOnly << 3 | v.isRoot << 4);
    // A volume without space figures skips this step, so its hash rests on path, name and flags.
    if (v.space) h = h * 31u ^ std::hash<kiv::VolumeSpace>()(*v.space);
    return h;
}
