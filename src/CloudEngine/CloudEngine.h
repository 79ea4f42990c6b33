// The Cloud area's engine: finds the user's cloud drives, measures how much of each lives in the
// cloud and how much also takes space here, and offers two reviews: downloaded copies to free
// ("unsync": the file stays in the cloud) and the largest cloud files to move to the Trash. It
// reads only statuses and listings, never a file's contents, so measuring downloads nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CleanerCore/CleanReport.h"
#include "CleanerCore/ItemsToClean.h"
#include "CleanerCore/Locations.h"
#include "CleanerCore/OwnTrashMoves.h"
#include "CleanerCore/ScanPreferences.h"
#include "CleanerCore/ScanResult.h"
#include "CleanerCore/Shell.h"
#include "PlatformKit/CloudEviction.h"
#include "PlatformKit/DisplayNames.h"
#include "PlatformKit/FileMetadata.h"
#include "SafetyKit/RemovalGate.h"

namespace kiv {

class BulkReader;

struct CloudDrive {
    enum class Service { iCloud, googleDrive, oneDrive, dropbox, box, other };

    Service service = Service::other;
    std::string name;
    std::optional<std::string> account;
    std::string path;

    const std::string& id() const { return path; }
    bool operator==(const CloudDrive&) const = default;
};

namespace cloudservice {
const char* rawValue(CloudDrive::Service service);
std::optional<CloudDrive::Service> fromRawValue(const std::string& raw);
}  // namespace cloudservice

struct CloudFolder {
    std::string path;
    std::string name;
    std::int64_t cloudBytes = 0;
    std::int64_t localBytes = 0;
    std::int64_t files = 0;
    std::vector<CloudFolder> children;  // largest first, at most 40, two levels below the root

    const std::string& id() const { return path; }
    bool operator==(const CloudFolder&) const = default;
};

struct CloudUsage {
    CloudDrive drive;
    std::int64_t cloudBytes = 0;
    std::int64_t localBytes = 0;
    std::int64_t files = 0;
    std::int64_t cloudOnlyFiles = 0;
    std::int64_t unlistedFolders = 0;
    CloudFolder root;

    const std::string& id() const { return drive.path; }
    bool operator==(const CloudUsage&) const = default;
};

class CloudEngine {
public:
    enum class Kind { synced, large };

    // One large file or package met by the walk.
    struct Entry {
        std::string path;
        std::int64_t cloudBytes = 0;
        std::int64_t localBytes = 0;
        bool isCloudOnly = false;
        std::optional<Date> modified;
        std::optional<FileIdentity> identity;
        bool operator==(const Entry&) const = default;
    };

    static constexpr const char* syncedRule = "cloud.synced";
    static constexpr const char* largeRule = "cloud.large";
    static constexpr std::int64_t syncedMinimum = 20000000;
    static constexpr std::int64_t largeMinimum = 100000000;
    static constexpr std::size_t maximumItemsPerDrive = 500;
    static constexpr std::size_t maximumChildren = 40;

    // The platform facilities the engine stands on; the defaults are this system's.
    struct Platform {
        std::shared_ptr<const platform::FileMetadataSource> metadata;
        std::shared_ptr<const platform::DisplayNames> displayNames;
        std::function<void(double seconds)> sleep;  // the pause of the unsync wait
        std::shared_ptr<platform::Trash> trash;     // the gate's Trash mover
        // Threads of the usage walk: 0 for as many as the processors allow (2 to 8); 1 walks one
        // folder after another on the calling thread, as the scan always does.
        int usageThreads;  // left out of a braced list, 0
    };

    CloudEngine(Locations locations, std::vector<std::string> ownPaths, std::shared_ptr<OwnTrashMoves> trashMoves,
                bool dryRun, Shell::Runner shell, platform::Evict evict, Platform platform = {});

    const Locations& locations() const { return locations_; }
    const RemovalGate& gate() const { return gate_; }

    std::vector<CloudDrive> drives() const;
    // The drive a CloudStorage folder name stands for, at `path`.
    static CloudDrive driveForStorageFolder(const std::string& name, const std::string& path);

    // One usage per drive, in drives() order; never throws. After the flag is set the remaining
    // drives come back with zero totals.
    std::vector<CloudUsage> usage(const ProgressCallback& progress, const CancellationFlag& cancel) const;

    // Throws Cancelled when the flag is set by the end.
    ScanResult scan(Kind kind, const ScanContext& context, const ProgressCallback& progress,
                    const CancellationFlag& cancel) const;

    CleanReport unsync(ItemsToClean items, const ProgressCallback& progress,
                       const CancellationFlag& cancel) const;
    CleanReport remove(ItemsToClean items, const ProgressCallback& progress,
                       const CancellationFlag& cancel) const;

    // "Box › a › b" for a file in a/b of the drive Box; the drive's name at its root.
    static std::string locationText(const CloudDrive& drive, const std::string& path);

private:
    void walk(BulkReader& reader, const CloudDrive& drive, CloudFolder& root, CloudUsage& usage,
              std::vector<Entry>* entries, const CancellationFlag& cancel) const;
    void walkDrive(const CloudDrive& drive, CloudUsage& usage, std::vector<Entry>* entries,
                   const CancellationFlag& cancel) const;
    void walkInParallel(const CloudDrive& drive, CloudUsage& usage, const CancellationFlag& cancel) const;
    std::string folderName(const CloudDrive& drive, const std::string& parent, const std::string& path) const;
    ItemOutcome unsyncOne(const ScanItem& item, bool onDrive) const;
    CleanReport eachItem(ItemsToClean items, const char* phase, const ProgressCallback& progress,
                         const CancellationFlag& cancel,
                         const std::function<ItemOutcome(const ScanItem&, bool onDrive)>& handle) const;

    Locations locations_;
    RemovalGate gate_;
    Shell::Runner shell_;
    platform::Evict evict_;
    Platform platform_;
};

}  // namespace kiv
