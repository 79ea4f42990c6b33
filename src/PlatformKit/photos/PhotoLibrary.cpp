/*
 * Answers photo library calls from preset fields and records what was asked of it. The calls share
 * state: a successful deleteAssets adds to the list that fetchAssets leaves out, while items
 * itself stays as it was.
 */
#include "PlatformKit/PhotoLibrary.h"

#include <algorithm>

#include "PlatformKit/ImageDecoding.h"

namespace kiv::platform {

PhotoAuthorizationStatus FakePhotoLibrary::requestAuthorization() {
    ++requests;
    status = statusAfterRequest;
    return status;
}

std::vector<PhotoAsset> FakePhotoLibrary::fetchImageAssets() {
    std::vector<PhotoAsset> out;
    for (const Item& i : items) out.push_back(i.asset);
    return out;
}

// Results follow the order of items, not of identifiers; an unknown or deleted identifier yields
// nothing.
std::vector<PhotoAsset> FakePhotoLibrary::fetchAssets(const std::vector<std::string>& identifiers) {
    std::vector<PhotoAsset> out;
    for (const Item& i : items)
        if (std::find(identifiers.begin(), identifiers.end(), i.asset.localIdentifier) != identifiers.end() &&
            std::find(deleted.begin(), deleted.end(), i.asset.localIdentifier) == deleted.end())
            out.push_back(i.asset);
    return out;
}

std::optional<Bitmap> FakePhotoLibrary::requestImage(const PhotoAsset& asset, double side) {
    // The hook runs before the lookup, so it also sees requests that end without an image.
    if (onRequestImage) onRequestImage(asset, side);
    for (const Item& i : items)
        if (i.asset.localIdentifier == asset.localIdentifier) {
            if (!i.image) return std::nullopt;
            return scaledToFit(*i.image, side);
        }
    return std::nullopt;
}

std::vector<PhotoResource> FakePhotoLibrary::resources(const PhotoAsset& asset) {
    for (const Item& i : items)
        if (i.asset.localIdentifier == asset.localIdentifier) return i.resources;
    return {};
}

PhotoDeletion FakePhotoLibrary::deleteAssets(const std::vector<std::string>& identifiers) {
    deletions.push_back(identifiers);
    // The attempt is recorded either way, but only a preset success hides the assets from
    // fetchAssets.
    if (deletion.success) deleted.insert(deleted.end(), identifiers.begin(), identifiers.end());
    return deletion;
}

}  // namespace kiv::platform
