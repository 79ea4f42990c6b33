// Collects, during one walk of the home folder, the files big enough to be worth a look and the
// package folders that count as one item each. It decides from the listing alone, without a file
// call, so a walk of a million entries costs no more than the walk; the stages after it do the
// file calls for the few candidates.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CleanerCore/Locations.h"
#include "FileSystemKit/Walker.h"
#include "SafetyKit/ProtectedPaths.h"

namespace kiv {

struct FoundFile {
    std::string path;
    std::int64_t logical = 0;
    std::int64_t honest = 0;  // what removing it gives back
    std::int64_t modified = 0;  // seconds since 1970
    std::int64_t device = 0;  // the whole Linux device number, as the walker gives it
    std::uint64_t fileID = 0;
    std::uint32_t linkCount = 1;
    // The walk's reading of the last status change, nanoseconds since 1970; none for a record made
    // another way, whose stages then ask the file itself.
    std::optional<std::int64_t> changedNanoseconds;
    bool operator==(const FoundFile&) const = default;
};

struct WalkedFolder;

// One collected file as the walk listed it, its folder's path kept once for all the folder's
// files: a record of fixed size and no allocation of its own, as a home holds many thousands.
struct WalkedFile {
    const WalkedFolder* folder = nullptr;
    std::uint32_t nameAt = 0, nameSize = 0;  // in the folder's `names`
    std::int64_t logical = 0;
    std::int64_t honest = 0;
    std::int64_t modified = 0;
    std::int64_t device = 0;
    std::uint64_t fileID = 0;
    std::int64_t changedNanoseconds = 0;
    std::uint32_t linkCount = 1;
    bool changedKnown = true;

    std::string_view name() const;
    std::string path() const;
    FoundFile found() const;
};

// The files a folder gave. A folder made from whole paths has no path of its own: each name is
// the file's path.
struct WalkedFolder {
    std::string path;
    bool namesArePaths = false;
    std::string names;
    std::vector<WalkedFile> files;
};

// The files of a walk, folder by folder, in no particular order; the records stay where they
// are for as long as this lives.
class WalkedFiles {
public:
    // Records for files that were found another way, all in one folder of whole paths.
    static WalkedFiles of(const std::vector<FoundFile>& files);

    void add(std::unique_ptr<WalkedFolder> folder);
    size_t size() const { return count_; }
    const std::vector<std::unique_ptr<WalkedFolder>>& folders() const { return folders_; }
    template <typename F>
    void forEach(const F& f) const {
        for (const auto& folder : folders_)
            for (const WalkedFile& file : folder->files) f(file);
    }
    // Those of at least `minimumBytes`, as the records they were found as.
    std::vector<FoundFile> foundFiles(std::int64_t minimumBytes = 0) const;

private:
    std::vector<std::unique_ptr<WalkedFolder>> folders_;
    size_t count_ = 0;
};

// Hears of each folder's records as the walk adds them, in that order, and of the walk's end, so
// that work on the records can begin while the walk runs.
class WalkedFolderFeed {
public:
    virtual ~WalkedFolderFeed() = default;
    // Called under the adder's lock: quick.
    virtual void added(const WalkedFolder& folder) noexcept = 0;
    // No folder comes after this; every record heard of is still there while it runs.
    virtual void ended() noexcept = 0;
};

struct FoundPackage {
    std::string path;
    bool operator==(const FoundPackage&) const = default;
};

class HomeFilesVisitor final : public WalkVisitor {
public:
    // Files of at least `minimumBytes` are kept; the home's own Library is never entered.
    HomeFilesVisitor(std::int64_t minimumBytes, const Locations& locations, ProtectedPaths protectedPaths,
                     WalkedFolderFeed* feed = nullptr);
    // Ends the feed, if it was not ended yet.
    ~HomeFilesVisitor() override;
    HomeFilesVisitor(const HomeFilesVisitor&) = delete;
    HomeFilesVisitor& operator=(const HomeFilesVisitor&) = delete;

    WalkAnswer visit(const DirectoryListing& listing) override;

    // What the walk collected, in no particular order; read after the walk has returned.
    std::vector<FoundFile> files() const;
    std::vector<FoundPackage> packages() const;
    // The same, handed over rather than copied; the visitor holds none afterwards.
    std::vector<FoundFile> takeFiles();
    std::vector<FoundPackage> takePackages();
    // The files as the walk's records, handed over.
    WalkedFiles takeWalked();
    // Tells the feed that the walk is over; once only.
    void endFeed();

    std::int64_t minimumBytes() const { return minimumBytes_; }
    const std::string& homeLibrary() const { return homeLibrary_; }

private:
    mutable std::mutex lock_;
    std::int64_t minimumBytes_;
    std::string homeLibrary_;
    ProtectedPaths protected_;
    // A folder's files as one batch: the walk's threads never wait while a growing list moves.
    WalkedFiles walked_;
    std::vector<FoundPackage> packages_;
    WalkedFolderFeed* feed_;
};

// The listing's folder and an entry's name joined as the walk builds paths ("/" + name at the root).
std::string childPath(const std::string& folder, std::string_view name);

}  // namespace kiv

template <>
struct std::hash<kiv::FoundFile> {
    std::size_t operator()(const kiv::FoundFile& f) const noexcept;
};
template <>
struct std::hash<kiv::FoundPackage> {
    std::size_t operator()(const kiv::FoundPackage& p) const noexcept { return std::hash<std::string>{}(p.path); }
};
