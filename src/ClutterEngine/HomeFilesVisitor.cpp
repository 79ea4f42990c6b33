#include "ClutterEngine/HomeFilesVisitor.h"

#include <utility>

#include "CleanerCore/BlockingIO.h"
#include "CleanerCore/Paths.h"
#include "ClutterEngine/FileKind.h"

namespace kiv {

std::string childPath(const std::string& folder, std::string_view name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path += folder;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

HomeFilesVisitor::HomeFilesVisitor(std::int64_t minimumBytes, const Locations& locations, ProtectedPaths protectedPaths)
    : minimumBytes_(minimumBytes),
      homeLibrary_(Paths::canonical(Paths::appending(locations.home(), "Library"))),
      protected_(std::move(protectedPaths)) {}

WalkAnswer HomeFilesVisitor::visit(const DirectoryListing& listing) {
    std::vector<FoundFile> found;
    found.reserve(listing.files.size());
    for (const RawEntry& e : listing.files) {
        if (e.type != EntryType::file || e.isDataless() || e.logicalSize < minimumBytes_) continue;
        found.push_back(FoundFile{childPath(listing.path, e.name), e.logicalSize, e.honestSize(), e.modified, e.device,
                                  e.fileID, e.linkCount, e.changedNanoseconds});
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
        if (path == homeLibrary_) {
            answers.emplace_back();
            continue;
        }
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

    if (!found.empty() || !foundPackages.empty()) {
        std::lock_guard g(lock_);
        if (!found.empty()) {
            count_ += found.size();
            batches_.push_back(std::move(found));
        }
        packages_.insert(packages_.end(), std::make_move_iterator(foundPackages.begin()),
                         std::make_move_iterator(foundPackages.end()));
    }
    return answers;
}

std::vector<FoundFile> HomeFilesVisitor::files() const {
    std::lock_guard g(lock_);
    std::vector<FoundFile> out;
    out.reserve(count_);
    for (const auto& batch : batches_) out.insert(out.end(), batch.begin(), batch.end());
    return out;
}

std::vector<FoundPackage> HomeFilesVisitor::packages() const {
    std::lock_guard g(lock_);
    return packages_;
}

std::vector<FoundFile> HomeFilesVisitor::takeFiles() {
    std::lock_guard g(lock_);
    std::vector<FoundFile> out;
    out.reserve(count_);
    BlockingIO::touchPages(out.data(), count_ * sizeof(FoundFile), activeProcessors());
    for (auto& batch : batches_)
        out.insert(out.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    batches_.clear();
    count_ = 0;
    return out;
}

std::vector<FoundPackage> HomeFilesVisitor::takePackages() {
    std::lock_guard g(lock_);
    return std::exchange(packages_, {});
}

}  // namespace kiv

std::size_t std::hash<kiv::FoundFile>::operator()(const kiv::FoundFile& f) const noexcept {
    std::size_t h = std::hash<std::string>{}(f.path);
    for (std::uint64_t v : {static_cast<std::uint64_t>(f.logical), static_cast<std::uint64_t>(f.honest),
                            static_cast<std::uint64_t>(f.modified), static_cast<std::uint64_t>(f.device), f.fileID,
                            static_cast<std::uint64_t>(f.linkCount)})
        h = h * 1099511628211ULL ^ std::hash<std::uint64_t>{}(v);
    return h;
}
