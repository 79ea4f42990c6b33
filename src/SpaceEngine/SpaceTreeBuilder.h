// The walker's visitor for a storage-map measure: it turns each folder listing into nodes. Only a
// file of at least `fileNodeMinimum` bytes gets a node of its own; a folder's smaller files become
// one small-files node, so a disk-wide tree stays near one node per folder. Files are counted
// without the lock, which is then taken once per listing to append the nodes.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>

#include "FileSystemKit/HardLinkLedger.h"
#include "FileSystemKit/Walker.h"
#include "SpaceEngine/SpaceTree.h"

namespace kiv {

class SpaceTreeBuilder final : public WalkVisitor {
public:
    static constexpr std::int64_t defaultFileNodeMinimum = 1'000'000;

    // Starts with the root node alone (`rootName`, kind folder, nothing counted).
    SpaceTreeBuilder(std::string rootName, bool showHidden, std::unordered_set<std::string> skip,
                     std::int64_t fileNodeMinimum = defaultFileNodeMinimum);

    // The listing's context is the node index of the folder it holds.
    WalkAnswer visit(const DirectoryListing& listing) override;
    void unreadable(const std::string& path, std::int64_t context, std::int32_t error) override;

    // The nodes and the count of unreadable folders; call once the walk has returned.
    std::pair<SpaceNodeList, std::int64_t> take();

private:
    std::mutex lock_;
    SpaceNodeList nodes_;            // guarded by lock_
    std::int64_t unreadableCount_ = 0;  // guarded by lock_
    HardLinkLedger ledger_;
    const std::int64_t fileNodeMinimum_;
    const bool showHidden_;
    const std::unordered_set<std::string> skip_;
};

}  // namespace kiv
