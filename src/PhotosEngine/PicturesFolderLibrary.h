// This system's photo library: the home's Pictures folder. Its assets are the JPEG, PNG and HEIC
// files below it (no dot folders, no links, nothing on another mount), found with the file walker.
// An asset's identifier is the upper-case version 5 UUID of its path below the folder followed by
// "/L0/001", so it stays the same from scan to scan. Its creation date is the EXIF time the shot
// was taken, else the file's modification time. Linux photo programs share no favourite mark, so no
// asset is a favourite; screenshots are the files in Pictures/Screenshots and those named
// "Screenshot...". Deleting asks the confirmer handed in, then moves every file or none to the
// user's Trash.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "CleanerCore/Date.h"
#include "CleanerCore/OwnTrashMoves.h"
#include "PlatformKit/PhotoLibrary.h"
#include "PlatformKit/Trash.h"

namespace kiv {

class PicturesFolderLibrary final : public platform::PhotoLibrary {
public:
    // `trash` takes the deleted files, noted in `trashMoves` (when given) so that the Trash watcher
    // knows them as the app's own; `confirm` is the app's own question to the user.
    PicturesFolderLibrary(std::string home, std::shared_ptr<platform::Trash> trash,
                          platform::PhotoDeletionConfirmer confirm, std::shared_ptr<OwnTrashMoves> trashMoves = nullptr,
                          Clock clock = systemClock());

    static constexpr const char* folderName = "Pictures";
    static constexpr const char* declinedText = "You did not confirm the deletion, so no photo was removed.";
    // Pictures asked for at this side or smaller come from the previews when they can.
    static constexpr double previewSide = 96;
    static constexpr size_t previewBudget = 64u << 20;

    // "<UUID>/L0/001" for a path below the Pictures folder.
    static std::string identifier(const std::string& relativePath);

    platform::PhotoAuthorizationStatus authorizationStatus() override;
    platform::PhotoAuthorizationStatus requestAuthorization() override;
    std::vector<platform::PhotoAsset> fetchImageAssets() override;
    std::vector<platform::PhotoAsset> fetchAssets(const std::vector<std::string>& identifiers) override;
    std::optional<platform::Bitmap> requestImage(const platform::PhotoAsset& asset, double side) override;
    std::vector<platform::PhotoResource> resources(const platform::PhotoAsset& asset) override;
    platform::PhotoDeletion deleteAssets(const std::vector<std::string>& identifiers) override;

    // The file of an asset the last fetch of all assets found.
    std::optional<std::string> path(const std::string& identifier) const;

private:
    struct Entry {
        std::string path;
        std::int64_t device = 0;
        std::uint64_t inode = 0;
        platform::PhotoAsset asset;
    };
    std::optional<Entry> entry(const std::string& identifier) const;
    void keepPreview(const std::string& identifier, const platform::Bitmap& picture);
    bool stillThere(const Entry& e) const;

    std::string home_;
    std::string folder_;
    std::shared_ptr<platform::Trash> trash_;
    platform::PhotoDeletionConfirmer confirm_;
    std::shared_ptr<OwnTrashMoves> trashMoves_;
    Clock clock_;
    mutable std::mutex lock_;
    std::map<std::string, Entry> entries_;
    // Like the platform's image manager, the library keeps small previews of what it decoded, so
    // that a thumbnail after the analysis image costs no second decoding. Emptied by every fetch
    // of all assets, and bounded: the oldest go first.
    std::map<std::string, platform::Bitmap> previews_;
    std::vector<std::string> previewOrder_;
    size_t previewBytes_ = 0;
};

}  // namespace kiv
