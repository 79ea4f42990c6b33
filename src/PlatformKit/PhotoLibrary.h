// The user's photo library: whether the app may read it, its image assets in creation order, an
// asset's picture at a small size, its file resources and the deletion of assets. This system's
// form walks the home's Pictures folder with the file walker, a module above this layer, so it
// lives beside its user as `PicturesFolderLibrary` in the photos engine; here are the interface
// and the fake.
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
