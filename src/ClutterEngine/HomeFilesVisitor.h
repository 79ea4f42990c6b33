// Collects, during one walk of the home folder, the files big enough to be worth a look and the
// package folders that count as one item each. It decides from the listing alone, without a file
// call, so a walk of a million entries costs no more than the walk; the stages after it do the
// file calls for the few candidates.
#pragma once

#include <cstdint>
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

struct FoundPackage {
    std::string path;
    bool operator==(const FoundPackage&) const = default;
};

class HomeFilesVisitor final : public WalkVisitor {
public:
    // Files of at least `minimumBytes` are kept; the home's own Library is never entered.
    HomeFilesVisitor(std::int64_t minimumBytes, const Locations& locations, ProtectedPaths protectedPaths);

    WalkAnswer visit(const DirectoryListing& listing) override;

    // What the walk collected, in no particular order; read after the walk has returned.
    std::vector<FoundFile> files() const;
    std::vector<FoundPackage> packages() const;
    // The same, handed over rather than copied; the visitor holds none afterwards.
    std::vector<FoundFile> takeFiles();
    std::vector<FoundPackage> takePackages();

    std::int64_t minimumBytes() const { return minimumBytes_; }
    const std::string& homeLibrary() const { return homeLibrary_; }

private:
    mutable std::mutex lock_;
    std::int64_t minimumBytes_;
    std::string homeLibrary_;
    ProtectedPaths protected_;
    // A folder's files as one batch: the walk's threads never wait while a growing list moves.
    std::vector<std::vector<FoundFile>> batches_;
    size_t count_ = 0;
    std::vector<FoundPackage> packages_;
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
