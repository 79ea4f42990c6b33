// The measured tree behind the storage map: folders, large files and one "small files" summary per
// folder, each with its byte total, file count and newest modification time. A disk-wide tree holds
// millions of nodes, so nodes live in one array of fixed-size records addressed by 32-bit indices,
// their names in one shared text store, and each children list is threaded through the records
// themselves. `SpaceNode` values are made on demand for callers that want one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

struct SpaceNode {
    enum class Kind : std::uint8_t { folder = 0, file = 1, smallFiles = 2 };

    std::string name;
    std::int32_t parent = -1;
    Kind kind = Kind::folder;
    std::int64_t bytes = 0;
    std::int32_t fileCount = 0;
    bool isHidden = false;
    bool isUnreadable = false;
    std::int64_t modified = 0;  // whole seconds since 1970; 0 when nothing was seen

    static std::optional<Kind> kindFromRawValue(std::uint8_t raw);
    // "1 small file", "2 small files", ...
    static std::string smallFilesName(std::int64_t count);

    bool operator==(const SpaceNode&) const = default;
};

namespace spacetree_detail {

// 40 bytes. `firstChild` and `nextSibling` hold the children lists, largest first.
struct Record {
    std::int64_t bytes = 0;
    std::int64_t modified = 0;
    std::uint32_t nameOffset = 0;
    std::int32_t parent = -1;
    std::int32_t fileCount = 0;
    std::int32_t firstChild = -1;
    std::int32_t nextSibling = -1;
    std::uint16_t nameLength = 0;
    std::uint8_t kind = 0;
    std::uint8_t flags = 0;

    static constexpr std::uint8_t hidden = 1;
    static constexpr std::uint8_t unreadable = 2;
    static constexpr std::uint8_t detached = 4;  // taken out by markRemoved

    bool operator==(const Record&) const = default;
};

}  // namespace spacetree_detail

// The flat node list a measure fills: root first, every parent before its children, folder totals
// not yet added up. Appending never reorders, so an index handed out stays valid.
class SpaceNodeList {
public:
    // Names longer than 65,535 bytes, or a text store beyond 4 GiB, throw std::length_error.
    std::int32_t append(std::string_view name, std::int32_t parent, SpaceNode::Kind kind, std::int64_t bytes,
                        std::int32_t fileCount, bool hidden, bool unreadable, std::int64_t modified);
    std::int32_t append(const SpaceNode& node);
    // Appends every node of `batch` in order, parents as they stand; answers the first new index.
    std::int32_t appendAll(const SpaceNodeList& batch);

    std::size_t size() const { return records_.size(); }
    SpaceNode node(std::size_t index) const;
    void raiseModified(std::int32_t index, std::int64_t modified);
    void markUnreadable(std::int32_t index);
    void clear();

private:
    friend class SpaceTree;
    std::vector<spacetree_detail::Record> records_;
    std::string names_;
};

class SpaceTree {
public:
    static constexpr int root = 0;

    SpaceTree() = default;  // no nodes, rootPath empty

    // Adds up folder totals and orders every children list (largest first; among equal bytes the
    // node made later first). A parent index that is not smaller than its child's throws
    // std::invalid_argument: the list is not a tree.
    static SpaceTree assemble(std::string rootPath, SpaceNodeList nodes, double seconds,
                              std::int64_t unreadableFolders);
    static SpaceTree assemble(std::string rootPath, const std::vector<SpaceNode>& nodes, double seconds,
                              std::int64_t unreadableFolders);

    const std::string& rootPath() const { return rootPath_; }
    double seconds() const { return seconds_; }
    std::int64_t unreadableFolders() const { return unreadableFolders_; }
    std::size_t nodeCount() const { return records_.size(); }

    // Every index below must be one of this tree's (std::out_of_range otherwise).
    SpaceNode node(int index) const;
    std::vector<SpaceNode> nodes() const;
    std::string_view name(int index) const;
    SpaceNode::Kind kind(int index) const;
    std::int64_t bytes(int index) const;
    std::int32_t fileCount(int index) const;
    std::int32_t parent(int index) const;
    std::vector<int> children(int of) const;

    std::int64_t totalBytes() const;
    // Of the root, of a small-files node's folder and of any index of 0 or less: rootPath.
    std::string path(int of) const;
    // Root first; empty for a negative index.
    std::vector<int> trail(int to) const;
    // Names compare canonically, one component at a time; small-files nodes are never answered.
    std::optional<int> index(std::string_view of) const;

    // The node's entry went away: its bytes and files leave every total above it.
    void markRemoved(int index);
    // The node's entry now lies inside the target's folder: its bytes and files move with it.
    void markMoved(int index, int into);

    // The names' own bytes in the shared store.
    std::size_t nameBytes() const { return names_.size(); }

    bool operator==(const SpaceTree&) const = default;

private:
    using Record = spacetree_detail::Record;

    const Record& at(int index) const;
    Record& at(int index);
    bool unlink(int index);                 // out of its parent's list; false when it was not there
    void insertSorted(int index);           // into its parent's list, behind every sibling as large
    void passUp(int from, std::int64_t bytes, std::int32_t files);

    std::string rootPath_;
    std::vector<Record> records_;
    std::string names_;
    double seconds_ = 0;
    std::int64_t unreadableFolders_ = 0;
};

}  // namespace kiv

template <>
struct std::hash<kiv::SpaceNode> {
    std::size_t operator()(const kiv::SpaceNode& n) const noexcept;
};
