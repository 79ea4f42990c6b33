// The file operations every removal rests on. A symbolic link is never followed: a folder is opened
// by path only when no component of the path is a link, and from there on everything is reached by
// name relative to open folder descriptors, never by path again. Failures are values.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "CleanerCore/CleanReport.h"
#include "PlatformKit/Descriptors.h"

namespace kiv::SafeFileSystem {

using platform::UniqueFD;

struct OpenError {
    // crossesMount: the path goes into another mount below the folder it was opened from.
    enum class Kind { failed, linkInPath, missing, crossesMount };
    Kind kind = Kind::failed;
    std::int32_t error = 0;  // the error number of `failed`

    static OpenError failed(std::int32_t e) { return {Kind::failed, e}; }
    static OpenError linkInPath() { return {Kind::linkInPath, 0}; }
    static OpenError missing() { return {Kind::missing, 0}; }
    static OpenError crossesMount() { return {Kind::crossesMount, 0}; }
    bool operator==(const OpenError&) const = default;
};

struct OpenResult {
    UniqueFD fd;
    std::optional<OpenError> error;
    bool ok() const { return !error.has_value(); }
};

struct RemovalTally {
    std::int64_t bytes = 0;    // allocated bytes of removed non-folders that had at most one link
    std::int64_t removed = 0;  // entries removed, folders included
    std::int64_t failed = 0;   // entries that could not be removed
    std::int32_t firstError = 0;
    bool stopped = false;  // the cancellation flag ended the removal before it was done

    void recordFailure(std::int32_t error) {
        ++failed;
        if (firstError == 0) firstError = error;
    }
    bool operator==(const RemovalTally&) const = default;
};

// Below this many folder levels a removal does not go: each level holds an open descriptor, and no
// path of the platform reaches deeper. The entries left there fail with `tooDeep`.
inline constexpr int maxDepth = 512;
// Not an error number of the system: the tree went deeper than `maxDepth`.
inline constexpr std::int32_t tooDeep = -1;

OpenResult openFolder(std::string_view path);
// The component walk that stands in where the kernel has no openat2; the same three outcomes.
OpenResult openFolderByComponents(std::string_view path);

// Opens a folder at or below an anchor folder: the anchor as openFolder() does (mounts above it may
// be crossed), and from its descriptor on no link and no other mount. `path` must be the anchor or
// lie below it, both normalised.
OpenResult openFolderBelow(std::string_view anchor, std::string_view path);
// The same with the component walk below the anchor.
OpenResult openFolderBelowByComponents(std::string_view anchor, std::string_view path);

std::string errorText(std::int32_t error);

// No-follow status of one entry; nothing when it cannot be read.
std::optional<struct stat> statAt(int dir, std::string_view name);

// The entries of an open folder, "." and ".." left out, in the order the system gives them. The
// listing always starts from the first entry, and the descriptor stays open.
std::vector<std::string> names(int in);

// Whether two open descriptors lie on the same mount (true when the kernel cannot tell).
bool onSameMount(int a, int b);

// Removes one entry of an open folder and everything in it; the outcome is in the tally.
void removeTree(int in, std::string_view name, RemovalTally& tally, const CancellationFlag* cancel = nullptr);
// Removes everything inside an open folder; the folder stays.
void removeContents(int of, RemovalTally& tally, const CancellationFlag* cancel = nullptr);

// A folder of the app's own that it makes and later removes with everything in it (an update's
// work folder, the photo thumbnails). The folder that holds it is made if missing and opened
// once, here, following any link on the way (on macOS /var is one, and a support folder may sit
// behind one); from then on the folder is made and removed by name through that descriptor, and
// nothing inside it is ever followed.
class OwnFolder {
public:
    explicit OwnFolder(const std::string& path);

    // The holding folder could be opened and the last component is a plain name.
    bool ok() const { return holder_.valid(); }
    // Makes the folder itself; an error when that fails (also when the holder could not be opened).
    std::error_code make() const;
    // Removes the folder and everything in it, errors left alone; nothing when it is not there.
    void remove() const;

private:
    UniqueFD holder_;
    std::string name_;
    std::error_code holderError_;
};

}  // namespace kiv::SafeFileSystem
