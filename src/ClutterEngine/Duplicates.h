// The "Duplicates" category: sets of files with exactly the same contents, found by size, then by
// a partial digest, then (only for files larger than the partial digest covers) by a full one.
// Digests outlive the scan in the hash cache, keyed by device, inode, size and modification time,
// so a later scan reads nothing of a file that has not changed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CleanerCore/CleanReport.h"
#include "CleanerCore/FileHash.h"
#include "CleanerCore/ScanPreferences.h"
#include "CleanerCore/ScanResult.h"
#include "ClutterEngine/HomeFilesVisitor.h"

namespace kiv {

namespace duplicates {
inline constexpr const char* ruleID = "files.duplicates";
inline constexpr const char* categoryID = "duplicates";
inline constexpr const char* title = "Duplicates";
inline constexpr const char* symbol = "doc.on.doc";
inline constexpr const char* explanation =
    "Files with exactly the same contents. Keep one of each set; the oldest copy is listed first.";
inline constexpr const char* sameContentsReason =
    "Has exactly the same contents as the other files in this set. It goes to the Trash.";
inline constexpr const char* sharedSpaceReason =
    "A copy that shares its space with the others, so removing it frees little. It goes to the Trash.";
inline constexpr const char* comparingPhase = "Comparing files";

// The device number and the inode's 64 bits, both read as signed, as the cache stores them; of a
// walk's record or a found file alike.
template <typename File>
FileHashKey cacheKey(const File& file) {
    return FileHashKey{file.device, static_cast<std::int64_t>(file.fileID), file.logical, file.modified};
}
// Oldest first, undated copies before all others; equal dates by path.
void sortOldestFirst(std::vector<ScanItem>& items);
}  // namespace duplicates

// Counts the sizes of a walk's records while the walk runs, a run of folders at a time on the
// pool as the walk adds them, so that the duplicate stage over that walk starts with them counted.
// Given to the walk as its feed, then to duplicateCategory with the walk's records.
class SizeCounting final : public WalkedFolderFeed {
public:
    explicit SizeCounting(std::int64_t minimumBytes);
    ~SizeCounting() override;
    SizeCounting(const SizeCounting&) = delete;
    SizeCounting& operator=(const SizeCounting&) = delete;

    void added(const WalkedFolder& folder) noexcept override;
    // Counts what is left and waits for the counting.
    void ended() noexcept override;

    struct State;
    State& state() { return *state_; }

private:
    std::unique_ptr<State> state_;
};

// Compares the candidates (in walk order). Digests run on the blocking-work pool, up to
// `digestJobs` at a time for a size group, while the partial digests of the next size group are
// already under way; the sets, drop-outs, cache entries and reports are those of one digest after
// another. Reads the cache once and writes it at most once (not at all
// when nothing was computed or the scan stopped). Throws Cancelled when the flag is raised.
std::optional<ScanCategory> duplicateCategory(const std::vector<FoundFile>& candidates, const ScanContext& context,
                                              const ProgressCallback& progress, const CancellationFlag& cancel,
                                              HashCaching* hashes, int digestJobs);

// The same over the walk's records, comparing those of at least `minimumBytes`; with the walk's
// counting, if it had one (counted another way, or not to the end, it is left aside).
std::optional<ScanCategory> duplicateCategory(const WalkedFiles& walked, std::int64_t minimumBytes,
                                              const ScanContext& context, const ProgressCallback& progress,
                                              const CancellationFlag& cancel, HashCaching* hashes, int digestJobs,
                                              SizeCounting* counted = nullptr);

// The review item of one copy, its identity and date read as it is built: none once it is gone.
std::optional<ScanItem> duplicateItem(const WalkedFile& file, const std::string& home, const ScanContext& context);

}  // namespace kiv
