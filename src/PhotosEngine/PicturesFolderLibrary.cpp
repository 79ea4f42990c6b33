/*
 * Presents the image files of a folder as a photo library with stable identifiers, previews and
 * deletion to the Trash. A fetch of all assets walks the folder and replaces the index from
 * identifier to file; the lookups, pictures, sizes and deletions work from that index, so they
 * find nothing before the first such fetch. The index remembers each file's device and inode,
 * which lets later calls notice that another file has taken its path. One mutex guards the index
 * and the previews, and it is not held while files are walked, decoded, confirmed or moved.
 */
#include "PhotosEngine/PicturesFolderLibrary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <stdexcept>

#include "CleanerCore/ScanItem.h"
#include "CleanerCore/UUIDText.h"
#include "FileSystemKit/Walker.h"
#include "PlatformKit/Descriptors.h"
#include "PlatformKit/ImageDecoding.h"
#include "PlatformKit/LibCrypto.h"

namespace kiv {

// The library's own types and the platform's image and folder facilities it stands on.
using namespace platform;

namespace {

// The name-based UUIDs of the library hash its paths in the URL namespace.
constexpr UUIDBytes urlNamespace = {0x6b, 0xa7, 0xb8, 0x11, 0x9d, 0xad, 0x11, 0xd1,
                                    0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};

// Hashes the namespace followed by the name with SHA-1 and keeps the first 16 of the 20 digest
// bytes. The same name therefore gives the same UUID on every run. Throws when any step of the
// digest fails, as no identifier can be made without it.
UUIDBytes nameBasedUUID(const UUIDBytes& space, const std::string& name) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const LibCrypto& crypto = libcrypto();
    const DigestContext ctx(crypto.newContext());
    const bool ok = ctx && crypto.DigestInit_ex2(ctx.get(), sha1Digest(), nullptr) == 1 &&
                    crypto.DigestUpdate(ctx.get(), space.data(), space.size()) == 1 &&
                    crypto.DigestUpdate(ctx.get(), name.data(), name.size()) == 1 &&
                    crypto.DigestFinal_ex(ctx.get(), digest, &length) == 1;
    if (!ok || length < 16) throw std::runtime_error("SHA-1 is not available");
    UUIDBytes b;
    std::copy(digest, digest + 16, b.begin());
    // The upper half of byte 6 becomes the version, 5, and the top two bits of byte 8 the variant:
    // 0xab turns into 0x5b, and 0xff into 0xbf.
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x50);
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);
    return b;
}

// Compares the last extension without regard to case, so "IMG_1.JPG" passes. A name that is only
// an extension, such as ".jpg", is a hidden file and does not.
bool isPhotoName(std::string_view name) {
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    std::string ext(name.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == "jpg" || ext == "jpeg" || ext == "png" || ext == "heic" || ext == "heif";
}

struct FoundPhoto {
    std::string path;
    std::int64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t modified = 0;
};

class PhotoCollector final : public WalkVisitor {
public:
    // Collects into a local list first, so the lock is held just for the append.
    WalkAnswer visit(const DirectoryListing& listing) override {
        std::vector<FoundPhoto> mine;
        for (const RawEntry& e : listing.files)
            if (e.type == EntryType::file && isPhotoName(e.name))
                mine.push_back({listing.path + "/" + e.name, e.device, e.fileID, e.modified});
        WalkAnswer answer;
        // The walker gets one answer for each subfolder, in the listing's order. The empty answer
        // keeps it out of dot folders.
        for (const RawEntry& d : listing.directories)
            answer.push_back(d.name.empty() || d.name[0] == '.' ? std::nullopt : std::optional<std::int64_t>(0));
        std::lock_guard<std::mutex> g(lock_);
        found_.insert(found_.end(), mine.begin(), mine.end());
        return answer;
    }
    // Moves the list out, so it is meant to be called once, after the walk has ended.
    std::vector<FoundPhoto> take() {
        std::lock_guard<std::mutex> g(lock_);
        return std::move(found_);
    }

private:
    std::mutex lock_;
    std::vector<FoundPhoto> found_;
};

// "/a/b.jpg" gives "/a" and "b.jpg", and "/b.jpg" gives "/" and "b.jpg". A path without a slash,
// or ending in one, has no file name to work on and fails.
bool splitPath(const std::string& path, std::string& parent, std::string& name) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 >= path.size()) return false;
    parent = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
    return true;
}

std::string failureText(const std::string& what, int error) {
    return what + " (" + std::strerror(error) + "), so no photo was removed.";
}

}  // namespace

// The folder is built from the member, since the parameter is already moved from; home_ must stay
// declared before folder_.
PicturesFolderLibrary::PicturesFolderLibrary(std::string home, std::shared_ptr<Trash> trash,
                                             PhotoDeletionConfirmer confirm, std::shared_ptr<OwnTrashMoves> trashMoves,
                                             Clock clock)
    : home_(std::move(home)), folder_(home_ + "/" + folderName), trash_(std::move(trash)), confirm_(std::move(confirm)),
      trashMoves_(std::move(trashMoves)), clock_(std::move(clock)) {}

// The path is taken relative to the folder, so moving or renaming a file inside it gives a new
// identifier, while editing its content does not.
std::string PicturesFolderLibrary::identifier(const std::string& relativePath) {
    return uuidText(nameBasedUUID(urlNamespace, relativePath)) + "/L0/001";
}

PhotoAuthorizationStatus PicturesFolderLibrary::authorizationStatus() {
    // Linux asks nobody: a folder that cannot be read is the refusal, a missing one an empty library.
    UniqueFD fd(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.valid() || errno == ENOENT) return PhotoAuthorizationStatus::authorized;
    return PhotoAuthorizationStatus::denied;
}

PhotoAuthorizationStatus PicturesFolderLibrary::requestAuthorization() { return authorizationStatus(); }

// Builds the new index without the lock and puts it in place at the end, so other calls see either
// the old index or the new one in full.
std::vector<PhotoAsset> PicturesFolderLibrary::fetchImageAssets() {
    std::vector<FoundPhoto> found;
    struct stat st {};
    if (::lstat(folder_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        PhotoCollector collector;
        CancellationFlag never;
        FileWalker::walk({{folder_, 0}}, WalkOptions(2, false, false, {}), collector, never);
        found = collector.take();
    }
    std::vector<Entry> entries;
    entries.reserve(found.size());
    for (const FoundPhoto& f : found) {
        // A file whose name fits but whose image facts cannot be read is left out of the library.
        auto facts = readImageFacts(f.path);
        if (!facts) continue;
        // Cuts off the folder and the slash after it: "/home/u/Pictures/Trips/a.jpg" becomes
        // "Trips/a.jpg".
        std::string relative = f.path.substr(folder_.size() + 1);
        std::string name = lastPathComponent(relative);
        Entry e{f.path, f.device, f.inode, {}};
        e.asset.localIdentifier = identifier(relative);
        e.asset.creationDate = facts->taken ? facts->taken : dateFromSeconds(static_cast<double>(f.modified));
        e.asset.pixelWidth = facts->width;
        e.asset.pixelHeight = facts->height;
        // GNOME and KDE both save screenshots under these names.
        if (relative.rfind("Screenshots/", 0) == 0 || name.rfind("Screenshot", 0) == 0)
            e.asset.mediaSubtypes |= PhotoAsset::screenshotSubtype;
        entries.push_back(std::move(e));
    }
    // Ascending dates put shots taken moments apart next to each other, which the search for
    // similar sets builds on. The path settles equal dates, so the order does not depend on how
    // the walk ran.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.asset.creationDate != b.asset.creationDate) return a.asset.creationDate < b.asset.creationDate;
        return a.path < b.path;
    });
    std::vector<PhotoAsset> assets;
    std::map<std::string, Entry> index;
    for (Entry& e : entries) {
        assets.push_back(e.asset);
        index.emplace(e.asset.localIdentifier, std::move(e));
    }
    // The previews go together with the old index: identifiers come from paths, and a path may
    // hold a different picture by now.
    std::lock_guard<std::mutex> g(lock_);
    entries_ = std::move(index);
    previews_.clear();
    previewOrder_.clear();
    previewBytes_ = 0;
    return assets;
}

// Returns a copy, so the caller can go on using it after the lock is released, even if a fetch
// replaces the index.
std::optional<PicturesFolderLibrary::Entry> PicturesFolderLibrary::entry(const std::string& identifier) const {
    std::lock_guard<std::mutex> g(lock_);
    auto it = entries_.find(identifier);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

// The path alone is not enough: a file deleted and replaced under the same name has another inode
// and is not the photo that was scanned.
bool PicturesFolderLibrary::stillThere(const Entry& e) const {
    struct stat st {};
    return ::lstat(e.path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::int64_t>(st.st_dev) == e.device &&
           st.st_ino == e.inode;
}

// Answers from the index without looking at the disk, so the file may be gone.
std::optional<std::string> PicturesFolderLibrary::path(const std::string& identifier) const {
    auto e = entry(identifier);
    if (!e) return std::nullopt;
    return e->path;
}

// Returns each asset once, in the order asked for, and silently leaves out unknown identifiers and
// files that were removed or replaced. Callers tell what is gone by what is missing.
std::vector<PhotoAsset> PicturesFolderLibrary::fetchAssets(const std::vector<std::string>& identifiers) {
    std::vector<PhotoAsset> assets;
    std::set<std::string> seen;
    for (const std::string& id : identifiers) {
        if (!seen.insert(id).second) continue;
        auto e = entry(id);
        if (e && stillThere(*e)) assets.push_back(e->asset);
    }
    return assets;
}

std::optional<Bitmap> PicturesFolderLibrary::requestImage(const PhotoAsset& asset, double side) {
    auto e = entry(asset.localIdentifier);
    if (!e) return std::nullopt;
    // A small picture is scaled from the kept preview when there is one, which saves decoding the
    // file again.
    if (side > 0 && side <= previewSide) {
        std::lock_guard<std::mutex> g(lock_);
        auto kept = previews_.find(asset.localIdentifier);
        if (kept != previews_.end()) return scaledToFit(kept->second, side);
    }
    auto picture = decodeImage(e->path, side);
    // Only a picture at least as large as a preview may become one. If a request for side 40 were
    // kept, a later one for 96 would be served from too few pixels.
    if (picture && (side <= 0 || side >= previewSide)) keepPreview(asset.localIdentifier, scaledToFit(*picture, previewSide));
    return picture;
}

void PicturesFolderLibrary::keepPreview(const std::string& identifier, const Bitmap& picture) {
    std::lock_guard<std::mutex> g(lock_);
    if (previews_.count(identifier)) return;
    previewBytes_ += picture.rgb.size();
    previews_.emplace(identifier, picture);
    previewOrder_.push_back(identifier);
    size_t dropped = 0;
    // Drops the oldest until the total fits. A 96 × 72 preview at three bytes a pixel takes 20,736
    // bytes, so the budget holds about 3,200 of them. The names dropped are erased from the order
    // list in one go below.
    while (previewBytes_ > previewBudget && dropped < previewOrder_.size()) {
        auto old = previews_.find(previewOrder_[dropped++]);
        if (old == previews_.end()) continue;
        previewBytes_ -= old->second.rgb.size();
        previews_.erase(old);
    }
    previewOrder_.erase(previewOrder_.begin(), previewOrder_.begin() + static_cast<std::ptrdiff_t>(dropped));
}

std::vector<PhotoResource> PicturesFolderLibrary::resources(const PhotoAsset& asset) {
    auto e = entry(asset.localIdentifier);
    if (!e) return {};
    struct stat st {};
    PhotoResource r{photoResourceType, std::nullopt};
    // The size is read afresh on each call and stays empty when the path no longer leads to a
    // regular file.
    if (::lstat(e->path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) r.fileSize = st.st_size;
    return {r};
}

// Runs in a fixed order: look up the entries, ask the user, check every file, move them, and only
// then forget them in the index. Identifiers missing from the index are passed over; if none is
// left, the user is not asked.
PhotoDeletion PicturesFolderLibrary::deleteAssets(const std::vector<std::string>& identifiers) {
    std::vector<Entry> doomed;
    std::set<std::string> seen;
    for (const std::string& id : identifiers)
        if (seen.insert(id).second)
            if (auto e = entry(id)) doomed.push_back(*e);
    if (doomed.empty()) return {false, "These photos are no longer in your Pictures folder."};

    std::vector<PhotoAsset> assets;
    for (const Entry& e : doomed) assets.push_back(e.asset);
    // Without a confirmer nothing is ever deleted; a missing one counts as a no.
    if (!confirm_ || !confirm_(assets)) return {false, declinedText};

    // Every file is checked before the first moves, so a refusal leaves the library whole.
    struct Target {
        UniqueFD parent;
        std::string name;
    };
    std::vector<Target> targets;
    for (const Entry& e : doomed) {
        Target t;
        std::string parent;
        if (!splitPath(e.path, parent, t.name)) return {false, failureText("A photo's path is not valid", EINVAL)};
        // The descriptor stays open in the target, so the check, the move and the way back all
        // work on the same folder even if its path is renamed meanwhile.
        t.parent.reset(openFolderWithoutLinks(parent));
        if (!t.parent.valid()) return {false, failureText("The folder of a photo could not be opened", errno)};
        struct stat st {};
        if (::fstatat(t.parent.get(), t.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return {false, failureText("A photo is no longer there", errno)};
        if (!S_ISREG(st.st_mode) || static_cast<std::int64_t>(st.st_dev) != e.device || st.st_ino != e.inode)
            return {false, "A photo changed since the scan, so no photo was removed."};
        targets.push_back(std::move(t));
    }

    std::vector<std::pair<size_t, std::string>> moved;  // target, where it went
    for (size_t i = 0; i < targets.size(); ++i) {
        // Noted before the move, so that the note is already there when the Trash watcher sees the
        // file arrive.
        if (trashMoves_) trashMoves_->note(doomed[i].path, clock_());
        TrashMove m = trash_->moveEntry(targets[i].parent.get(), targets[i].name);
        if (m.ok()) {
            moved.emplace_back(i, m.trashedTo);
            continue;
        }
        // All or none: what already went comes back under its own name.
        for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
            std::string trashFolder, trashName;
            if (!splitPath(it->second, trashFolder, trashName)) continue;
            UniqueFD from(openFolderWithoutLinks(trashFolder));
            // NOREPLACE keeps a new file that has taken the old name in the meantime from being
            // overwritten.
            if (from.valid())
                ::renameat2(from.get(), trashName.c_str(), targets[it->first].parent.get(),
                            targets[it->first].name.c_str(), RENAME_NOREPLACE);
        }
        return {false, failureText("A photo could not be moved to the Trash", m.error)};
    }
    std::lock_guard<std::mutex> g(lock_);
    // Previews of these photos may linger until the budget or the next fetch drops them, but
    // requestImage checks the index first and does not serve them.
    for (const Entry& e : doomed) entries_.erase(e.asset.localIdentifier);
    return {true, std::nullopt};
}

}  // namespace kiv
