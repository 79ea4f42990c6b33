/*
 * Turns each folder listing of a walk into compact records and tells the walk which subfolders to
 * enter. visit filters a listing without the lock, packs the kept names into one string per
 * folder, then adds the batch under lock_ and tells the feed in the same hold. A record points
 * back to its folder and finds its name there by offset, so found() is needed to make it a value
 * that stands alone. endFeed has to come before the records are handed over or destroyed.
 */
#include "ClutterEngine/HomeFilesVisitor.h"

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "CleanerCore/Paths.h"
#include "ClutterEngine/FileKind.h"

namespace kiv {

// The slash is added only where the folder lacks one: "/" and "usr" give "/usr", "/home/a" and "b"
// give "/home/a/b". An empty folder is treated like the root.
std::string childPath(const std::string& folder, std::string_view name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path += folder;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

// The view points into the folder's `names`, so it holds only while that folder lives and its
// `names` is not changed.
std::string_view WalkedFile::name() const { return std::string_view(folder->names).substr(nameAt, nameSize); }

std::string WalkedFile::path() const {
    return folder->namesArePaths ? std::string(name()) : childPath(folder->path, name());
}

FoundFile WalkedFile::found() const {
    return FoundFile{path(), logical, honest, modified, device, fileID, linkCount,
                     changedKnown ? std::optional<std::int64_t>(changedNanoseconds) : std::nullopt};
}

// Whole paths are packed end to end in one string. "/a/b" followed by "/c" gives the records (0,
// 4) and (4, 2) for nameAt and nameSize.
WalkedFiles WalkedFiles::of(const std::vector<FoundFile>& files) {
    auto folder = std::make_unique<WalkedFolder>();
    folder->namesArePaths = true;
    folder->files.reserve(files.size());
    for (const FoundFile& f : files) {
        // The offset is the length of `names` before this path is appended, so the append has to
        // stay after this line.
        folder->files.push_back(WalkedFile{folder.get(), static_cast<std::uint32_t>(folder->names.size()),
                                           static_cast<std::uint32_t>(f.path.size()), f.logical, f.honest, f.modified,
                                           f.device, f.fileID, f.changedNanoseconds.value_or(0), f.linkCount,
                                           f.changedNanoseconds.has_value()});
        folder->names += f.path;
    }
    WalkedFiles out;
    // An empty input adds no folder at all, so folders() never shows an empty batch made here.
    if (!files.empty()) out.add(std::move(folder));
    return out;
}

// Only the owning pointer moves, not the folder, so each record's `folder` pointer stays good. The
// count is read first, because `folder` is null after the move.
void WalkedFiles::add(std::unique_ptr<WalkedFolder> folder) {
    count_ += folder->files.size();
    folders_.push_back(std::move(folder));
}

std::vector<FoundFile> WalkedFiles::foundFiles(std::int64_t minimumBytes) const {
    std::vector<FoundFile> out;
    out.reserve(count_);
    forEach([&](const WalkedFile& f) {
        if (f.logical >= minimumBytes) out.push_back(f.found());
    });
    return out;
}

HomeFilesVisitor::HomeFilesVisitor(std::int64_t minimumBytes, const Locations& locations, ProtectedPaths protectedPaths,
                                   WalkedFolderFeed* feed)
    : minimumBytes_(minimumBytes),
      homeLibrary_(Paths::canonical(Paths::appending(locations.home(), "Library"))),
      protected_(std::move(protectedPaths)),
      feed_(feed) {}

// Before the records go: a feed may still be reading them.
HomeFilesVisitor::~HomeFilesVisitor() { endFeed(); }

// Clears feed_ under the same lock that visit holds while it calls added, so no added call can run
// during or after ended. A second call finds null and does nothing. ended runs with the lock
// released, so a slow one holds up nobody who needs lock_.
void HomeFilesVisitor::endFeed() {
    WalkedFolderFeed* feed = nullptr;
    {
        std::lock_guard g(lock_);
        feed = std::exchange(feed_, nullptr);
    }
    if (feed) feed->ended();
}

// The result carries one answer per entry of listing.directories, in the same order, so each path
// through the loop below must add exactly one. An empty answer keeps the walk out of that folder;
// 0 lets it in.
WalkAnswer HomeFilesVisitor::visit(const DirectoryListing& listing) {
    // Both passes over the files use this one test, so the sizes reserved after the first match
    // what the second appends.
    auto kept = [&](const RawEntry& e) {
        return e.type == EntryType::file && !e.isDataless() && e.logicalSize >= minimumBytes_;
    };
    size_t keptCount = 0, nameBytes = 0;
    for (const RawEntry& e : listing.files)
        if (kept(e)) {
            ++keptCount;
            nameBytes += e.name.size();
        }
    std::unique_ptr<WalkedFolder> found;
    if (keptCount > 0) {
        found = std::make_unique<WalkedFolder>();
        found->path = listing.path;
        found->names.reserve(nameBytes);
        found->files.reserve(keptCount);
        for (const RawEntry& e : listing.files) {
            if (!kept(e)) continue;
            found->files.push_back(WalkedFile{found.get(), static_cast<std::uint32_t>(found->names.size()),
                                              static_cast<std::uint32_t>(e.name.size()), e.logicalSize,
                                              e.honestSize(), e.modified, e.device, e.fileID, e.changedNanoseconds,
                                              e.linkCount, true});
            found->names += std::string_view(e.name);
        }
    }

    std::vector<FoundPackage> foundPackages;
    WalkAnswer answers;
    answers.reserve(listing.directories.size());
    for (const RawEntry& d : listing.directories) {
        if (d.name.empty() || d.name[0] == '.' || d.isMountPoint || d.isDataless()) {
            answers.emplace_back();
            continue;
        }
        std::string path = childPath(listing.path, d.name);
        // An exact string comparison with a canonical path: it matches only if the walk began at
        // the canonical home, as walkHomeRecords makes it do.
        if (path == homeLibrary_) {
            answers.emplace_back();
            continue;
        }
        // Packages are settled before the off-limits test, so a package is never entered, whether
        // or not it is offered as an item.
        const std::string ext = lowerCaseExtension(d.name);
        if (!ext.empty() && packages::packageExtensions().count(ext)) {
            // Taken whole or not at all; a protected one is dropped without a word.
            if (packages::wholePackageExtensions().count(ext) && !protected_.reason(path))
                foundPackages.push_back(FoundPackage{std::move(path)});
            answers.emplace_back();
            continue;
        }
        if (protected_.isOffLimits(path))
            answers.emplace_back();
        else
            answers.emplace_back(0);
    }

    // A folder that gave nothing skips the lock, which spares the walk's threads needless waiting.
    if (found || !foundPackages.empty()) {
        std::lock_guard g(lock_);
        if (found) {
            // Taken before the move empties `found`. The folder itself stays where it is, now
            // owned by walked_, so the reference is still good for the feed.
            const WalkedFolder& added = *found;
            walked_.add(std::move(found));
            if (feed_) feed_->added(added);
        }
        packages_.insert(packages_.end(), std::make_move_iterator(foundPackages.begin()),
                         std::make_move_iterator(foundPackages.end()));
    }
    return answers;
}

std::vector<FoundFile> HomeFilesVisitor::files() const {
    std::lock_guard g(lock_);
    return walked_.foundFiles();
}

std::vector<FoundPackage> HomeFilesVisitor::packages() const {
    std::lock_guard g(lock_);
    return packages_;
}

// The lock is held only while the records are taken out; the full paths are built after it is
// released.
std::vector<FoundFile> HomeFilesVisitor::takeFiles() { return takeWalked().foundFiles(); }

WalkedFiles HomeFilesVisitor::takeWalked() {
    std::lock_guard g(lock_);
    // Swapping in a fresh value also sets the file count back to 0, which a plain move would leave
    // at its old figure.
    return std::exchange(walked_, {});
}

std::vector<FoundPackage> HomeFilesVisitor::takePackages() {
    std::lock_guard g(lock_);
    return std::exchange(packages_, {});
}

}  // namespace kiv

// changedNanoseconds is compared by equality but not hashed. Equal records still hash alike; two
// that differ only in that time share a hash and are told apart by ==.
std::size_t std::hash<kiv::FoundFile>::operator()(const kiv::FoundFile& f) const noexcept {
    std::size_t h = std::hash<std::string>{}(f.path);
    for (std::uint64_t v : {static_cast<std::uint64_t>(f.logical), static_cast<std::uint64_t>(f.honest),
                            static_cast<std::uint64_t>(f.modified), static_cast<std::uint64_t>(f.device), f.fileID,
                            static_cast<std::uint64_t>(f.linkCount)})
        h = h * 1099511628211ULL ^ std::hash<std::uint64_t>{}(v);
    return h;
}
