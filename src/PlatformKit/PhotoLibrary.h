// The user's photo library: whether the app may read it, its image assets in creation order, an
// asset's picture at a small size, its file resources and the deletion of assets.
//
// On Linux the library is the home's Pictures folder. Its assets are the JPEG, PNG and HEIC files
// below it (no dot folders, no links, nothing on another mount). An asset's identifier is the
// upper-case version 5 UUID of its path below the folder followed by "/L0/001", so it stays the same
// from scan to scan. Its creation date is the EXIF time the shot was taken, else the file's
// modification time. Linux photo programs share no favourite mark, so no asset is a favourite;
// screenshots are the files in Pictures/Screenshots and those named "Screenshot...". Deleting asks
// the confirmer handed in, then moves every file or none to the user's Trash.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "CleanerCore/Date.h"
#include "CleanerCore/OwnTrashMoves.h"
#include "PlatformKit/Bitmap.h"
#include "PlatformKit/Trash.h"

namespace kiv::platform {

enum class PhotoAuthorizationStatus { notDetermined, restricted, denied, authorized, limited };

struct PhotoAsset {
    // The bit of `mediaSubtypes` that marks a screenshot.
    static constexpr std::uint64_t screenshotSubtype = 4;

    std::string localIdentifier;
    std::optional<Date> creationDate;
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;
    bool isFavorite = false;
    std::uint64_t mediaSubtypes = 0;

    bool operator==(const PhotoAsset&) const = default;
};

// Resource types as the library numbers them.
inline constexpr int photoResourceType = 1;
inline constexpr int fullSizePhotoResourceType = 5;

struct PhotoResource {
    int type = photoResourceType;
    std::optional<std::int64_t> fileSize;  // none when the resource does not tell
    bool operator==(const PhotoResource&) const = default;
};

struct PhotoDeletion {
    bool success = false;
    std::optional<std::string> error;  // the user-facing text of a failure, when there is one
    bool operator==(const PhotoDeletion&) const = default;
};

class PhotoLibrary {
public:
    virtual ~PhotoLibrary() = default;

    // The status for read-write access, without asking.
    virtual PhotoAuthorizationStatus authorizationStatus() = 0;
    // Asks the user (where the platform asks) and answers the resulting status.
    virtual PhotoAuthorizationStatus requestAuthorization() = 0;

    // Every image asset, in ascending creation-date order.
    virtual std::vector<PhotoAsset> fetchImageAssets() = 0;
    // The assets that still exist among these identifiers, in any order.
    virtual std::vector<PhotoAsset> fetchAssets(const std::vector<std::string>& identifiers) = 0;

    // The asset's picture fitted into side × side with fast resizing, from what is on this
    // machine only (nothing is downloaded); none when there is no local picture.
    virtual std::optional<Bitmap> requestImage(const PhotoAsset& asset, double side) = 0;
    virtual std::vector<PhotoResource> resources(const PhotoAsset& asset) = 0;

    // Deletes these assets after the confirmation; all of them or none.
    virtual PhotoDeletion deleteAssets(const std::vector<std::string>& identifiers) = 0;
};

// Asked once per deletion with the assets about to go; true means the user said yes.
using PhotoDeletionConfirmer = std::function<bool(const std::vector<PhotoAsset>& assets)>;

class PicturesFolderLibrary final : public PhotoLibrary {
public:
    // `trash` takes the deleted files, noted in `trashMoves` (when given) so that the Trash watcher
    // knows them as the app's own; `confirm` is the app's own question to the user.
    PicturesFolderLibrary(std::string home, std::shared_ptr<Trash> trash, PhotoDeletionConfirmer confirm,
                          std::shared_ptr<OwnTrashMoves> trashMoves = nullptr, Clock clock = systemClock());

    static constexpr const char* folderName = "Pictures";
    static constexpr const char* declinedText = "You did not confirm the deletion, so no photo was removed.";
    // Pictures asked for at this side or smaller come from the previews when they can.
    static constexpr double previewSide = 96;
    static constexpr size_t previewBudget = 64u << 20;

    // "<UUID>/L0/001" for a path below the Pictures folder.
    static std::string identifier(const std::string& relativePath);

    PhotoAuthorizationStatus authorizationStatus() override;
    PhotoAuthorizationStatus requestAuthorization() override;
    std::vector<PhotoAsset> fetchImageAssets() override;
    std::vector<PhotoAsset> fetchAssets(const std::vector<std::string>& identifiers) override;
    std::optional<Bitmap> requestImage(const PhotoAsset& asset, double side) override;
    std::vector<PhotoResource> resources(const PhotoAsset& asset) override;
    PhotoDeletion deleteAssets(const std::vector<std::string>& identifiers) override;

    // The file of an asset the last fetch of all assets found.
    std::optional<std::string> path(const std::string& identifier) const;

private:
    struct Entry {
        std::string path;
        std::int64_t device = 0;
        std::uint64_t inode = 0;
        PhotoAsset asset;
    };
    std::optional<Entry> entry(const std::string& identifier) const;
    void keepPreview(const std::string& identifier, const Bitmap& picture);
    bool stillThere(const Entry& e) const;

    std::string home_;
    std::string folder_;
    std::shared_ptr<Trash> trash_;
    PhotoDeletionConfirmer confirm_;
    std::shared_ptr<OwnTrashMoves> trashMoves_;
    Clock clock_;
    mutable std::mutex lock_;
    std::map<std::string, Entry> entries_;
    // Like the platform's image manager, the library keeps small previews of what it decoded, so
    // that a thumbnail after the analysis image costs no second decoding. Emptied by every fetch
    // of all assets, and bounded: the oldest go first.
    std::map<std::string, Bitmap> previews_;
    std::vector<std::string> previewOrder_;
    size_t previewBytes_ = 0;
};

// For tests: assets and pictures held in memory.
class FakePhotoLibrary final : public PhotoLibrary {
public:
    struct Item {
        PhotoAsset asset;
        std::optional<Bitmap> image;
        std::vector<PhotoResource> resources;
    };

    PhotoAuthorizationStatus status = PhotoAuthorizationStatus::authorized;
    PhotoAuthorizationStatus statusAfterRequest = PhotoAuthorizationStatus::authorized;
    PhotoDeletion deletion{true, std::nullopt};
    std::vector<Item> items;  // in creation order
    // Called before each picture is delivered.
    std::function<void(const PhotoAsset&, double side)> onRequestImage;

    PhotoAuthorizationStatus authorizationStatus() override { return status; }
    PhotoAuthorizationStatus requestAuthorization() override;
    std::vector<PhotoAsset> fetchImageAssets() override;
    std::vector<PhotoAsset> fetchAssets(const std::vector<std::string>& identifiers) override;
    std::optional<Bitmap> requestImage(const PhotoAsset& asset, double side) override;
    std::vector<PhotoResource> resources(const PhotoAsset& asset) override;
    PhotoDeletion deleteAssets(const std::vector<std::string>& identifiers) override;

    int requests = 0;  // authorisation requests
    std::vector<std::vector<std::string>> deletions;
    std::vector<std::string> deleted;
};

}  // namespace kiv::platform
