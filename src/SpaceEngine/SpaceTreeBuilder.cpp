/*
 * Turns folder listings into the flat node list a tree is later assembled from. Each visit fills a
 * per-thread batch, then takes the lock once to append it and answers with the new folders' node
 * indices. Those indices come back as the context of later listings, so a folder's node exists
 * before its children name it as parent. Folder nodes start at zero bytes, since totals are added
 * up only on assembly.
 */
#include "SpaceEngine/SpaceTreeBuilder.h"

#include <algorithm>
#include <vector>

#include "FileSystemKit/BulkReader.h"

namespace kiv {

SpaceTreeBuilder::SpaceTreeBuilder(std::string rootName, bool showHidden, std::unordered_set<std::string> skip,
                                   std::int64_t fileNodeMinimum)
    : fileNodeMinimum_(fileNodeMinimum), showHidden_(showHidden), skip_(std::move(skip)) {
    nodes_.append(rootName, -1, SpaceNode::Kind::folder, 0, 0, false, false, 0);
}

WalkAnswer SpaceTreeBuilder::visit(const DirectoryListing& listing) {
    // Kept per walker thread, so a listing costs no allocation once the buffers have grown.
    thread_local SpaceNodeList batch;
    thread_local std::vector<std::pair<std::size_t, std::int32_t>> entered;  // (directory, batch position)
    batch.clear();
    entered.clear();
    const auto folder = static_cast<std::int32_t>(listing.context);

    std::int64_t smallBytes = 0;
    std::int32_t smallCount = 0;
    std::int64_t newest = 0;
    for (const RawEntry& e : listing.files) {
        const bool hidden = e.isHidden();
        if (hidden && !showHidden_) continue;
        // Asked after the hidden check, so a hidden name that is passed over cannot use up the one
        // sighting of a file that also has a visible name.
        if (!ledger_.firstSighting(e)) continue;
        const std::int64_t size = e.honestSize();
        newest = std::max(newest, e.modified);
        // With a minimum of 1,000,000, a file of exactly that size gets its own node and one of
        // 999,999 joins the summary.
        if (size >= fileNodeMinimum_) {
            batch.append(e.name, folder, SpaceNode::Kind::file, size, 1, hidden, false, e.modified);
        } else {
            smallBytes += size;
            ++smallCount;
        }
    }
    if (smallCount > 0)
        batch.append(SpaceNode::smallFilesName(smallCount), folder, SpaceNode::Kind::smallFiles, smallBytes, smallCount,
                     false, false, newest);

    for (std::size_t i = 0; i < listing.directories.size(); ++i) {
        const RawEntry& d = listing.directories[i];
        if (d.isMountPoint) continue;
        if (!skip_.empty() && skip_.count(joinPath(listing.path, d.name))) continue;
        const bool hidden = d.isHidden();
        if (hidden && !showHidden_) continue;
        // Taken before the append, so it is the position this folder is about to get.
        entered.emplace_back(i, static_cast<std::int32_t>(batch.size()));
        batch.append(d.name, folder, SpaceNode::Kind::folder, 0, 0, hidden, false, d.modified);
    }

    WalkAnswer answer(listing.directories.size());
    std::lock_guard<std::mutex> g(lock_);
    nodes_.raiseModified(folder, newest);
    const std::int32_t first = nodes_.appendAll(batch);
    // Batch positions become list indices: with 100 nodes already there, position 3 answers 103.
    for (const auto& [directory, position] : entered) answer[directory] = first + position;
    return answer;
}

void SpaceTreeBuilder::unreadable(const std::string&, std::int64_t context, std::int32_t) {
    std::lock_guard<std::mutex> g(lock_);
    nodes_.markUnreadable(static_cast<std::int32_t>(context));
    ++unreadableCount_;
}

std::pair<SpaceNodeList, std::int64_t> SpaceTreeBuilder::take() {
    std::lock_guard<std::mutex> g(lock_);
    return {std::move(nodes_), unreadableCount_};
}

}  // namespace kiv
