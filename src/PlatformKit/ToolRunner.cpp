/*
 * Answers calls to certain macOS command-line tools by translating their arguments into Linux
 * programs, and hands other tools on unchanged. makeToolRunner wraps a runner and picks the
 * translation by the tool's full path; the helpers call the wrapped runner, not the wrapper, so a
 * translated command is not translated again. Argument forms that ditto and hdiutil do not
 * recognise here give status 1 and a message. An optional bound limits what unpacking an archive
 * or image may produce.
 */
#include "PlatformKit/ToolRunner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "PlatformKit/NetworkSetup.h"
#include "PlatformKit/PropertyList.h"

namespace kiv::platform {

namespace {

Shell::Output unsupported(const std::string& tool) { return {1, tool + ": not supported here\n"}; }

// Stays on one file system, so anything mounted below the folder is not emptied along with it.
Shell::Output removeFolder(const Shell::Runner& run, const std::string& path) {
    return run("/bin/rm", {"-r", "-f", "--one-file-system", "--", path});
}

Shell::Output ditto(const Shell::Runner& run, const std::optional<UnpackBound>& bound, const std::vector<std::string>& a) {
    if (a.size() == 4 && a[0] == "-x" && a[1] == "-k") {
        if (bound) return unpackZip(a[2], a[3], *bound);
        return run("/usr/bin/bsdtar", {"-x", "-f", a[2], "-C", a[3]});
    }
    // Two plain paths mean a copy. With -T the second path is the copy itself, so an existing
    // folder there is merged into and does not receive the source as a child.
    if (a.size() == 2 && !a[0].starts_with("-") && !a[1].starts_with("-"))
        return run("/bin/cp", {"-a", "-T", "--", a[0], a[1]});
    return unsupported("ditto");
}

// A new folder below `parent` (made when missing), as hdiutil picks a random mount point there.
std::optional<std::string> randomFolderBelow(const std::string& parent) {
    // An existing parent is fine. Only the last path component is made, so the folder above it
    // must exist already.
    if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    std::string pattern = parent + "/dmg.XXXXXX";
    // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
    if (!::mkdtemp(pattern.data())) return std::nullopt;
    return pattern;
}

Shell::Output attach(const Shell::Runner& run, const std::optional<UnpackBound>& bound, const std::vector<std::string>& a) {
    std::string mountPoint, randomParent;
    bool plist = false;
    // Starts after "attach" and stops before the last argument, which is the image. The two mount
    // options also consume the value after them; other options are passed over.
    for (size_t i = 1; i + 1 < a.size(); ++i) {
        if (a[i] == "-mountpoint") mountPoint = a[++i];
        else if (a[i] == "-mountrandom") randomParent = a[++i];
        else if (a[i] == "-plist") plist = true;
    }
    const std::string& image = a.back();
    // Equal emptiness means that both or neither of the mount options were given, and exactly one
    // is needed.
    if ((mountPoint.empty() == randomParent.empty()) || image.starts_with("-")) return unsupported("hdiutil");

    if (bound) {
        // The listing is checked before any folder is made or file written, so a refused image
        // leaves nothing behind.
        Shell::Output listing = run("/usr/bin/7zz", {"l", "-slt", "--", image});
        if (listing.status != 0) return listing;
        if (!listingFits(listing.text, *bound))
            return Shell::Output(1, "hdiutil: the image holds more than " + std::to_string(bound->entries) +
                                        " entries or " + std::to_string(bound->bytes) + " bytes\n");
    }
    if (!randomParent.empty()) {
        std::optional<std::string> folder = randomFolderBelow(randomParent);
        if (!folder) return Shell::Output(1, "hdiutil: " + randomParent + ": " + std::strerror(errno) + "\n");
        mountPoint = *folder;
    }
    Shell::Output unpacked = run("/usr/bin/7zz", {"x", "-y", "-bd", "-o" + mountPoint, "--", image});
    if (unpacked.status != 0) {
        // Only the folder made above is removed; a mount point named by the caller is left in
        // place.
        if (!randomParent.empty()) removeFolder(run, mountPoint);  // nothing stays attached after a failure
        return unpacked;
    }
    if (!plist) return unpacked;
    // A caller that asked for a random mount point learns its name from this list, which holds a
    // single entity.
    PropertyList::Dictionary entity{{"mount-point", PropertyList(mountPoint)}};
    PropertyList::Dictionary top{{"system-entities", PropertyList(PropertyList::Array{PropertyList(entity)})}};
    return Shell::Output(0, PropertyList(top).toXML());
}

Shell::Output hdiutil(const Shell::Runner& run, const std::optional<UnpackBound>& bound, const std::vector<std::string>& a) {
    if (a.size() >= 4 && a[0] == "attach") return attach(run, bound, a);
    // The image was unpacked into a plain folder, so detaching means deleting that folder. -force
    // is accepted before or after the path.
    if (a.size() == 3 && a[0] == "detach" && a[1] == "-force") return removeFolder(run, a[2]);
    if (a.size() == 3 && a[0] == "detach" && a[2] == "-force" && !a[1].starts_with("-")) return removeFolder(run, a[1]);
    return unsupported("hdiutil");
}

}  // namespace

bool listingFits(std::string_view listing, const UnpackBound& bound) {
    // The archive's own properties come first, up to the separator line; each entry then has one
    // "Path = " line and a "Size = " line (empty for folders). Lines a name or comment could add
    // only add to the counts.
    constexpr std::string_view separator = "----------";
    bool entries = false;
    std::int64_t count = 0, bytes = 0;
    while (!listing.empty()) {
        const std::size_t end = listing.find('\n');
        std::string_view line = listing.substr(0, end);
        // A last line without a newline is still read, and emptying the view then ends the loop.
        listing = end == std::string_view::npos ? std::string_view() : listing.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!entries) {
            entries = line == separator;
            continue;
        }
        if (line.starts_with("Path = ")) {
            if (++count > bound.entries) return false;
        } else if (line.starts_with("Size = ")) {
            const std::string_view digits = line.substr(7);
            if (digits.empty()) continue;
            std::int64_t size = 0;
            auto [at, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
            // A size that overflows, is negative or has trailing characters makes the whole
            // listing not fit, as its total could not be known.
            if (error != std::errc() || at != digits.data() + digits.size() || size < 0) return false;
            // Compared with what is left, so the sum cannot overflow: with a bound of 100 and 70
            // counted, a size of 40 exceeds the remaining 30 and is refused.
            if (size > bound.bytes - bytes) return false;
            bytes += size;
        }
    }
    return true;
}

Shell::Runner makeToolRunner(Shell::Runner passOn, std::optional<UnpackBound> bound) {
    // The wrapped runner and the bound are held by value, so the returned runner does not depend
    // on the caller's variables.
    return [passOn = std::move(passOn), bound](const std::string& tool, const std::vector<std::string>& arguments) {
        if (tool == "/usr/bin/ditto") return ditto(passOn, bound, arguments);
        if (tool == "/usr/bin/hdiutil") return hdiutil(passOn, bound, arguments);
        if (tool == networksetupPath) return networksetup(passOn, arguments);
        if (tool == "/usr/sbin/spctl") {
            if (!arguments.empty() && arguments[0] == "--assess") return Shell::Output(0, "");
            return unsupported("spctl");
        }
        return passOn(tool, arguments);
    };
}

}  // namespace kiv::platform
