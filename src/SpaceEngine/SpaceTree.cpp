// Assembly is one pass from the last node to the first (every parent has a smaller index, so a
// subtree is complete before it joins its parent) and one sort per folder. The two mutations touch
// only the ancestors of one node and re-sort one entry per level.
//
// A node that markRemoved took out is marked detached. Changes passed upwards stop at a detached
// node, and a detached node is neither removed nor moved again: its bytes and files already left
// the totals once, and counting them out a second time would make the map show less than the disk
// holds.
#include "SpaceEngine/SpaceTree.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include "CleanerCore/Unicode.h"

namespace kiv {

using spacetree_detail::Record;

std::optional<SpaceNode::Kind> SpaceNode::kindFromRawValue(std::uint8_t raw) {
    // Kinds are stored as 0 to 2; anything higher is refused before the cast could make a value
    // without a name.
    if (raw > 2) return std::nullopt;
    return static_cast<Kind>(raw);
}

std::string SpaceNode::smallFilesName(std::int64_t count) {
    return std::to_string(count) + (count == 1 ? " small file" : " small files");
}

// SpaceNodeList

std::int32_t SpaceNodeList::append(std::string_view name, std::int32_t parent, SpaceNode::Kind kind,
                                   std::int64_t bytes, std::int32_t fileCount, bool hidden, bool unreadable,
                                   std::int64_t modified) {
    // The record keeps the name's length in 16 bits, its offset in 32 and node numbers as signed
    // 32-bit integers. All limits are checked before anything is changed, so a throw leaves the
    // list as it was.
    if (name.size() > std::numeric_limits<std::uint16_t>::max())
        throw std::length_error("A node name is longer than 65,535 bytes.");
    if (names_.size() + name.size() > std::numeric_limits<std::uint32_t>::max() ||
        records_.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::length_error("The space tree is too large.");
    Record r;
    r.bytes = bytes;
    r.modified = modified;
    // Names lie end to end in one string: with "abc" stored, a new "de" gets offset 3 and length
    // 2. The offset must be read before the name is appended.
    r.nameOffset = static_cast<std::uint32_t>(names_.size());
    r.nameLength = static_cast<std::uint16_t>(name.size());
    r.parent = parent;
    r.fileCount = fileCount;
    r.kind = static_cast<std::uint8_t>(kind);
    r.flags = static_cast<std::uint8_t>((hidden ? Record::hidden : 0) | (unreadable ? Record::unreadable : 0));
    names_.append(name);
    records_.push_back(r);
    return static_cast<std::int32_t>(records_.size() - 1);
}

std::int32_t SpaceNodeList::append(const SpaceNode& n) {
    return append(n.name, n.parent, n.kind, n.bytes, n.fileCount, n.isHidden, n.isUnreadable, n.modified);
}

// Only name offsets are shifted. Parent numbers are copied as they are, so a batch must already
// hold parents numbered for this list, not for itself. The result is the number of the batch's
// first node, or the current size when the batch is empty.
std::int32_t SpaceNodeList::appendAll(const SpaceNodeList& batch) {
    if (names_.size() + batch.names_.size() > std::numeric_limits<std::uint32_t>::max() ||
        records_.size() + batch.records_.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::length_error("The space tree is too large.");
    const auto first = static_cast<std::int32_t>(records_.size());
    const auto nameBase = static_cast<std::uint32_t>(names_.size());
    names_.append(batch.names_);
    // No reserve here: an exact reserve per batch would defeat the vector's doubling.
    for (Record r : batch.records_) {
        // With 10 bytes of names already here, a batch name at offset 4 is found at 14.
        r.nameOffset += nameBase;
        records_.push_back(r);
    }
    return first;
}

SpaceNode SpaceNodeList::node(std::size_t index) const {
    const Record& r = records_.at(index);
    return SpaceNode{names_.substr(r.nameOffset, r.nameLength), r.parent, static_cast<SpaceNode::Kind>(r.kind),
                     r.bytes, r.fileCount, (r.flags & Record::hidden) != 0, (r.flags & Record::unreadable) != 0,
                     r.modified};
}

void SpaceNodeList::raiseModified(std::int32_t index, std::int64_t modified) {
    Record& r = records_.at(static_cast<std::size_t>(index));
    // The time only ever goes up, so folders may report their entries in any order.
    r.modified = std::max(r.modified, modified);
}

void SpaceNodeList::markUnreadable(std::int32_t index) {
    records_.at(static_cast<std::size_t>(index)).flags |= Record::unreadable;
}

void SpaceNodeList::clear() {
    records_.clear();
    names_.clear();
}

// SpaceTree

SpaceTree SpaceTree::assemble(std::string rootPath, SpaceNodeList list, double seconds,
                              std::int64_t unreadableFolders) {
    SpaceTree t;
    t.rootPath_ = std::move(rootPath);
    t.records_ = std::move(list.records_);
    t.names_ = std::move(list.names_);
    t.seconds_ = seconds;
    t.unreadableFolders_ = unreadableFolders;
    std::vector<Record>& rec = t.records_;
    const auto n = static_cast<std::int32_t>(rec.size());
    // An empty list gives a tree without nodes that still knows its root path.
    if (n == 0) return t;
    if (rec[0].parent >= 0) throw std::invalid_argument("The root of a space tree cannot have a parent.");
    for (std::int32_t i = 0; i < n; ++i) {
        // The backward pass below relies on this order: a parent placed after its child would be
        // added upwards before the child had joined it.
        if (rec[i].parent >= i) throw std::invalid_argument("A node of a space tree comes before its parent.");
        // The links are built afresh here. The -1 also ends each sibling chain later, since the
        // last child's link is not written again.
        rec[i].firstChild = rec[i].nextSibling = -1;
        rec[i].flags &= static_cast<std::uint8_t>(~Record::detached);
    }

    // One pass from the end adds up whole subtrees; the children are gathered per parent in the
    // same order, highest index first.
    std::vector<std::int32_t> start(static_cast<std::size_t>(n) + 1, 0);
    for (std::int32_t i = n - 1; i >= 1; --i) {
        const std::int32_t p = rec[i].parent;
        // A node other than the first may also lack a parent; it then joins no total and no child
        // list.
        if (p < 0) continue;
        // With root 0, folder 1 in it and a 30-byte file 2 in the folder, node 2 first brings
        // folder 1 to 30, then node 1 brings the root to 30.
        rec[p].bytes += rec[i].bytes;
        rec[p].fileCount += rec[i].fileCount;
        rec[p].modified = std::max(rec[p].modified, rec[i].modified);
        // Counted one place further on, so that the running sum below turns the counts into
        // starting positions.
        ++start[static_cast<std::size_t>(p) + 1];
    }
    // For two children of node 0 and one of node 1, the counts 0, 2, 1, 0 become 0, 2, 3, 3: node
    // 0 owns slots 0 and 1, node 1 owns slot 2, and node 2 owns none.
    for (std::int32_t i = 0; i < n; ++i) start[i + 1] += start[i];
    std::vector<std::int32_t> slots(static_cast<std::size_t>(start[n]));
    {
        // Each parent's next free slot. It is a copy because start must keep the borders for the
        // sorting below.
        std::vector<std::int32_t> fill(start.begin(), start.end() - 1);
        for (std::int32_t i = n - 1; i >= 1; --i)
            if (rec[i].parent >= 0) slots[static_cast<std::size_t>(fill[rec[i].parent]++)] = i;
    }
    for (std::int32_t p = 0; p < n; ++p) {
        auto b = slots.begin() + start[p], e = slots.begin() + start[p + 1];
        if (e - b >= 2)
            // Largest first; among equal bytes the higher index, as the gathering order left it.
            std::sort(b, e, [&rec](std::int32_t x, std::int32_t y) {
                return rec[x].bytes != rec[y].bytes ? rec[x].bytes > rec[y].bytes : x > y;
            });
        // Points at the link to write next: the parent's first child, then each child's next
        // sibling in turn.
        std::int32_t* next = &rec[p].firstChild;
        for (auto it = b; it != e; ++it) {
            *next = *it;
            next = &rec[*it].nextSibling;
        }
    }
    // Gives back the room left over from growing. This may move the records, so it waits until no
    // pointer into them is in use.
    rec.shrink_to_fit();
    t.names_.shrink_to_fit();
    return t;
}

SpaceTree SpaceTree::assemble(std::string rootPath, const std::vector<SpaceNode>& nodes, double seconds,
                              std::int64_t unreadableFolders) {
    SpaceNodeList list;
    // A node's position in the vector becomes its number, so parents refer to positions and the
    // same order checks apply.
    for (const SpaceNode& node : nodes) list.append(node);
    return assemble(std::move(rootPath), std::move(list), seconds, unreadableFolders);
}

const Record& SpaceTree::at(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= records_.size())
        throw std::out_of_range("No node " + std::to_string(index) + " in this space tree.");
    return records_[static_cast<std::size_t>(index)];
}

// Shares the bounds check of the const version; the cast only takes off the const that as_const
// put on.
Record& SpaceTree::at(int index) { return const_cast<Record&>(std::as_const(*this).at(index)); }

SpaceNode SpaceTree::node(int index) const {
    const Record& r = at(index);
    return SpaceNode{std::string(name(index)), r.parent, static_cast<SpaceNode::Kind>(r.kind), r.bytes, r.fileCount,
                     (r.flags & Record::hidden) != 0, (r.flags & Record::unreadable) != 0, r.modified};
}

std::vector<SpaceNode> SpaceTree::nodes() const {
    std::vector<SpaceNode> out;
    out.reserve(records_.size());
    for (std::size_t i = 0; i < records_.size(); ++i) out.push_back(node(static_cast<int>(i)));
    return out;
}

std::string_view SpaceTree::name(int index) const {
    const Record& r = at(index);
    // A view into the tree's shared name string, so it must not be kept longer than the tree; node
    // makes a copy instead.
    return std::string_view(names_).substr(r.nameOffset, r.nameLength);
}

SpaceNode::Kind SpaceTree::kind(int index) const { return static_cast<SpaceNode::Kind>(at(index).kind); }
std::int64_t SpaceTree::bytes(int index) const { return at(index).bytes; }
std::int32_t SpaceTree::fileCount(int index) const { return at(index).fileCount; }
std::int32_t SpaceTree::parent(int index) const { return at(index).parent; }

std::vector<int> SpaceTree::children(int of) const {
    std::vector<int> out;
    // Follows the sibling chain, so the children come largest first and nodes that were removed
    // are missing.
    for (std::int32_t c = at(of).firstChild; c >= 0; c = records_[static_cast<std::size_t>(c)].nextSibling)
        out.push_back(c);
    return out;
}

std::int64_t SpaceTree::totalBytes() const { return records_.empty() ? 0 : records_[0].bytes; }

std::string SpaceTree::path(int of) const {
    // The root and any negative number give the root path; a number past the end throws in at.
    if (of <= 0) return rootPath_;
    std::vector<int> named;
    for (int n = of;;) {
        const Record& r = at(n);
        // Small-files nodes add no component, so the path of such a node is that of its folder.
        if (r.kind != static_cast<std::uint8_t>(SpaceNode::Kind::smallFiles)) named.push_back(n);
        if (r.parent <= 0) break;
        n = r.parent;
    }
    std::string out = rootPath_;
    for (auto it = named.rbegin(); it != named.rend(); ++it) {
        // A root of "/" already ends in the separator: it gives "/Applications", while "/Users/a"
        // gives "/Users/a/Music".
        if (out != "/") out += '/';
        out += name(*it);
    }
    return out;
}

std::vector<int> SpaceTree::trail(int to) const {
    std::vector<int> out;
    // Climbs by parent numbers and then reverses, so the trail runs from the root to the node
    // itself. A removed node keeps its parent number and still has a trail; a negative number
    // gives an empty one.
    for (int n = to; n >= 0; n = at(n).parent) {
        out.push_back(n);
        if (n == 0) break;
    }
    std::reverse(out.begin(), out.end());
    return out;
}

std::optional<int> SpaceTree::index(std::string_view of) const {
    if (records_.empty()) return std::nullopt;
    if (Unicode::canonicallyEqual(of, rootPath_)) return 0;
    // The root's components must lead the path, each one canonically equal; then a "/".
    if (of.empty() || of[0] != '/') return std::nullopt;
    // Skips the leading slash. For the root "/Users/a" and the path "/Users/a/Music/x", pos goes
    // from 1 to 7 to 9, where "Music/x" begins.
    std::size_t pos = 1;
    std::string_view rootRest = std::string_view(rootPath_);
    while (!rootRest.empty()) {
        std::size_t cut = rootRest.find('/');
        std::string_view component = rootRest.substr(0, cut);
        rootRest = cut == std::string_view::npos ? std::string_view() : rootRest.substr(cut + 1);
        // A root of "/" has only empty components, so pos stays at 1 and the whole path is looked
        // up.
        if (component.empty()) continue;
        std::size_t slash = of.find('/', pos);
        // The path ends before anything below the root begins, as "/Users" does for the root
        // "/Users/a".
        if (slash == std::string_view::npos) return std::nullopt;
        if (!Unicode::canonicallyEqual(of.substr(pos, slash - pos), component)) return std::nullopt;
        pos = slash + 1;
    }
    int current = 0;
    while (pos <= of.size()) {
        std::size_t slash = of.find('/', pos);
        std::string_view part = of.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
        // One past the end stops the loop after the last part; pos equal to the size would go
        // round once more.
        pos = slash == std::string_view::npos ? of.size() + 1 : slash + 1;
        // Doubled and trailing slashes are passed over, so "/Users/a/" still finds the root
        // "/Users/a".
        if (part.empty()) continue;
        // Looks through one folder's chain per part. A small-files node is passed over because its
        // name is a label, not a name on disk, and a removed node is no longer in the chain.
        std::int32_t c = records_[static_cast<std::size_t>(current)].firstChild;
        for (; c >= 0; c = records_[static_cast<std::size_t>(c)].nextSibling)
            if (records_[static_cast<std::size_t>(c)].kind != static_cast<std::uint8_t>(SpaceNode::Kind::smallFiles) &&
                Unicode::canonicallyEqual(name(c), part))
                break;
        if (c < 0) return std::nullopt;
        current = c;
    }
    return current;
}

// Takes a node out of its parent's chain but leaves its parent number and all totals alone. False
// means that it has no parent or was not in the chain.
bool SpaceTree::unlink(int index) {
    Record& r = records_[static_cast<std::size_t>(index)];
    if (r.parent < 0) return false;
    // Points at the field that leads to the node, so the first child and a later sibling are taken
    // out in the same way.
    std::int32_t* link = &records_[static_cast<std::size_t>(r.parent)].firstChild;
    while (*link >= 0 && *link != index) link = &records_[static_cast<std::size_t>(*link)].nextSibling;
    if (*link < 0) return false;
    *link = r.nextSibling;
    r.nextSibling = -1;
    return true;
}

// The node must have a parent and be out of its chain, or the chain would be spoiled. It goes
// behind entries of equal size: in 50, 30, 10 a new 30 lands just before the 10.
void SpaceTree::insertSorted(int index) {
    Record& r = records_[static_cast<std::size_t>(index)];
    std::int32_t* link = &records_[static_cast<std::size_t>(r.parent)].firstChild;
    while (*link >= 0 && records_[static_cast<std::size_t>(*link)].bytes >= r.bytes)
        link = &records_[static_cast<std::size_t>(*link)].nextSibling;
    r.nextSibling = *link;
    *link = index;
}

void SpaceTree::passUp(int from, std::int64_t bytes, std::int32_t files) {
    for (int n = from; n >= 0;) {
        Record& r = records_[static_cast<std::size_t>(n)];
        // A removed folder's bytes have already left the folders above, so a change below it must
        // not reach them.
        if (r.flags & Record::detached) return;
        r.bytes += bytes;
        r.fileCount += files;
        if (r.parent < 0) return;
        // The new size may call for another place: a folder of 40 that loses 10 moves behind a
        // sibling of 35. A node that was in no chain is not put into one.
        if (unlink(n)) insertSorted(n);
        n = r.parent;
    }
}

void SpaceTree::markRemoved(int index) {
    Record& r = at(index);
    if (r.flags & Record::detached) return;
    if (r.parent >= 0) {
        unlink(index);
        // Both amounts are passed by value before the node's bytes are cleared below. Nothing here
        // resizes the records, so r stays valid throughout.
        passUp(r.parent, -r.bytes, -r.fileCount);
        r.flags |= Record::detached;
    }
    r.bytes = 0;
}

void SpaceTree::markMoved(int index, int into) {
    Record& r = at(index);
    // Called for its bounds check alone, so a bad target throws before anything has changed.
    at(into);
    if (index == 0 || (r.flags & Record::detached)) return;
    // Climbs from the target to the root; meeting the moved node on the way would mean a loop in
    // the tree, so the tree is left as it is.
    for (int n = into; n >= 0; n = records_[static_cast<std::size_t>(n)].parent) {
        if (n == index) return;  // into itself or its own subtree
        if (n == 0) break;
    }
    if (r.parent >= 0) {
        unlink(index);
        // Folders above both places lose the bytes here and get them back below: moving 10 bytes
        // within a root of 100 takes it to 90 and then to 100 again.
        passUp(r.parent, -r.bytes, -r.fileCount);
    }
    r.parent = into;
    // Placed by hand because passUp starts at the target and re-sorts only that folder and those
    // above it. The node's own size has not changed, so its place is final.
    insertSorted(index);
    passUp(into, r.bytes, r.fileCount);
}

}  // namespace kiv

std::size_t std::hash<kiv::SpaceNode>::operator()(const kiv::SpaceNode& n) const noexcept {
    std::size_t h = std::hash<std::string>{}(n.name);
    // Mixing shifted copies of h back in makes the order of the fields count, so equal values in
    // two fields do not simply cancel out as with a plain XOR.
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<std::int32_t>{}(n.parent));
    mix(std::hash<std::uint8_t>{}(static_cast<std::uint8_t>(n.kind)));
    mix(std::hash<std::int64_t>{}(n.bytes));
    mix(std::hash<std::int32_t>{}(n.fileCount));
    // Both flags share one number from 0 to 3, so hidden alone (1) and unreadable alone (2) stay
    // apart.
    mix((n.isHidden ? 1u : 0u) | (n.isUnreadable ? 2u : 0u));
    mix(std::hash<std::int64_t>{}(n.modified));
    return h;
}
