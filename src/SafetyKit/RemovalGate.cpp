/*
 * Carries one removal request from checks to a result value. remove() passes the text checks of
 * checkShape(), then opens the item's parent folder below the anchor and reaches the item by name
 * through that one descriptor. The status read there is the reference for the later steps: the
 * identity check, the choice between unlinking and emptying, and the test that the opened folder
 * is still the same one. Deletions count into a tally that resultOf() turns into the result, while
 * a move to the Trash builds its result directly. outcome() then reduces a result to what a report
 * shows.
 */
#include "SafetyKit/RemovalGate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "CleanerCore/Log.h"
#include "SafetyKit/SafeFileSystem.h"

namespace kiv {

RemovalRequest::RemovalRequest(std::string path_, std::string anchor_, RemovalMethod method_,
                               std::optional<FileIdentity> identity_, bool strictIdentity_,
                               std::int64_t expectedBytes_)
    : path(std::move(path_)),
      anchor(std::move(anchor_)),
      method(method_),
      identity(std::move(identity_)),
      strictIdentity(strictIdentity_),
      expectedBytes(expectedBytes_) {}

// The identity comes from the scan, so remove() can tell whether the path still names the thing
// that was scanned.
RemovalRequest::RemovalRequest(const ScanItem& item)
    : path(item.path),
      anchor(item.anchor),
      method(item.method),
      identity(item.identity),
      strictIdentity(item.flags.contains(ItemFlags::strictIdentity)),
      expectedBytes(item.bytes) {}

std::string GateRefusal::text() const {
    switch (kind) {
        case Kind::protected_: return reason;
        case Kind::notAbsolute:
        case Kind::notNormalized: return "The path is not valid.";
        case Kind::outsideAnchor: return "It is outside the folder this check may clean.";
        case Kind::tooShallow: return "It is a top-level folder.";
        case Kind::linkInPath: return "A folder on its path changed into a link since the scan.";
        case Kind::isLink: return "It is a link to somewhere else.";
        case Kind::missing: return "It is already gone.";
        case Kind::changedSinceScan: return "It changed since the scan.";
        case Kind::notAFolder: return "It is not a folder.";
        case Kind::stopped: return "Stopped before it was removed.";
        // Gives the EBUSY sentence, the same one remove() uses when the item itself turns out to
        // be a mount point.
        case Kind::crossesMount: return SafeFileSystem::errorText(EBUSY);
    }
    return {};
}

// A dry run's WouldRemove becomes a removed outcome with its bytes, just like a real removal; a
// caller that must tell them apart has to look at value(). The place in the Trash is not carried
// over.
ItemOutcome GateResult::outcome() const {
    struct Visitor {
        ItemOutcome operator()(const Removed& r) const { return ItemOutcome::removed(r.bytes); }
        ItemOutcome operator()(const WouldRemove& r) const { return ItemOutcome::removed(r.bytes); }
        ItemOutcome operator()(const Refused& r) const { return ItemOutcome::skipped(r.refusal.text()); }
        ItemOutcome operator()(const Failed& f) const { return ItemOutcome::failed(f.text); }
    };
    return std::visit(Visitor{}, value_);
}

RemovalGate::RemovalGate(ProtectedPaths protectedPaths, bool dryRun, std::shared_ptr<OwnTrashMoves> trashMoves,
                         std::shared_ptr<platform::Trash> trash, Clock clock)
    : protected_(std::move(protectedPaths)),
      dryRun_(dryRun),
      trashMoves_(std::move(trashMoves)),
      trash_(std::move(trash)),
      clock_(std::move(clock)) {
    // Reads the members and not the parameters, which have been moved from by now.
    if (!trash_) trash_ = std::make_shared<platform::UserTrash>(protected_.home(), ::geteuid(), clock_);
}

// Walks the pieces after the first slash and rejects an empty one, "." or "..". For "/a/../b" the
// piece at index 1 is "a" and the one at index 3 is "..", so the answer is false. Text before the
// first slash is not examined, so checkShape() asks for a leading slash first.
bool RemovalGate::isNormalized(std::string_view path) {
    if (path == "/") return true;
    if (!path.empty() && path.back() == '/') return false;
    if (path.find('\0') != std::string_view::npos) return false;
    size_t slash = path.find('/');
    if (slash == std::string_view::npos) return true;  // one piece
    size_t i = slash + 1;
    for (;;) {
        size_t j = path.find('/', i);
        std::string_view piece = path.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
        if (piece.empty() || piece == "." || piece == "..") return false;
        if (j == std::string_view::npos) return true;
        i = j + 1;
    }
}

// The first check that fails decides the refusal. The normal form has to be settled before the
// anchor comparison: "/a/b/../c" starts with "/a/b/" as text but lies outside that folder.
std::optional<GateRefusal> RemovalGate::checkShape(const RemovalRequest& r) const {
    using K = GateRefusal::Kind;
    if (r.path.empty() || r.path[0] != '/') return GateRefusal::of(K::notAbsolute);
    if (r.anchor.empty() || r.anchor[0] != '/') return GateRefusal::of(K::notAbsolute);
    if (!isNormalized(r.path) || !isNormalized(r.anchor)) return GateRefusal::of(K::notNormalized);
    // The closing slash keeps the match on a folder boundary: anchor "/a/b" becomes "/a/b/", which
    // "/a/bc/d" does not start with. The anchor "/" already has its slash.
    std::string base = r.anchor.back() == '/' ? r.anchor : r.anchor + "/";
    // A path as short as the base cannot name anything inside it, so the anchor itself is refused
    // too.
    if (r.path.size() <= base.size() || r.path.compare(0, base.size(), base) != 0)
        return GateRefusal::of(K::outsideAnchor);
    if (!protected_.isDeepEnough(r.path, r.method)) return GateRefusal::of(K::tooShallow);
    if (auto reason = protected_.reason(r.path)) return GateRefusal::protectedBy(std::move(*reason));
    return std::nullopt;
}

GateResult RemovalGate::resultOf(const SafeFileSystem::RemovalTally& t, const RemovalRequest& r) {
    // The smaller of expected and measured bytes: 100 expected and 40 measured gives 40, 100
    // expected and 250 measured gives 100. Without an expected size the measured one stands.
    auto honest = [&] { return r.expectedBytes > 0 ? std::min(r.expectedBytes, t.bytes) : t.bytes; };
    if (t.stopped) {
        // A stopped removal says what really went, not what was expected to go.
        if (t.removed > 0) return GateResult::removed(honest());
        if (t.failed > 0) return GateResult::failed(SafeFileSystem::errorText(t.firstError));
        return GateResult::refused(GateRefusal::Kind::stopped);
    }
    // With no failure the expected size wins over the measured one. An entry that vanished before
    // it could be unlinked counts neither as removed nor as failed, so it ends here as well.
    if (t.failed == 0) return GateResult::removed(r.expectedBytes > 0 ? r.expectedBytes : t.bytes);
    if (t.removed == 0) return GateResult::failed(SafeFileSystem::errorText(t.firstError));
    // A partial removal counts as removed, with the capped bytes; what was left behind is told
    // only in the log.
    Log::clean.notice("Partly removed ({} left): {}", t.failed, priv(r.path));
    return GateResult::removed(honest());
}

namespace {

// Needs r.identity to be set; remove() tests that before calling.
bool identityDiffers(const struct stat& st, const RemovalRequest& r) {
    const FileIdentity& id = *r.identity;
    // dev_t is 64 bits here; it is carried bit for bit in the signed field.
    if (static_cast<std::int64_t>(st.st_dev) != id.device || static_cast<std::uint64_t>(st.st_ino) != id.inode)
        return true;
    // The change time counts only when the request is strict and the scan recorded one; otherwise
    // device and inode decide alone.
    if (r.strictIdentity && id.changeTime) {
        double ctime = static_cast<double>(st.st_ctim.tv_sec) + static_cast<double>(st.st_ctim.tv_nsec) / 1e9;
        // A double holding present-day seconds resolves no finer than about 0.0000002 s, so the
        // times are compared with a tolerance: 0.0004 s apart is the same, 0.002 s is a change.
        // Written as a negated "less than" so that a NaN counts as a change.
        if (!(std::fabs(ctime - *id.changeTime) < 0.001)) return true;
    }
    return false;
}

}  // namespace

GateResult RemovalGate::remove(const RemovalRequest& r, const CancellationFlag* cancel) const {
    using K = GateRefusal::Kind;
    if (auto refusal = checkShape(r)) return GateResult::refused(std::move(*refusal));

    // checkShape() has ensured a leading slash and a non-empty last piece, so both parts exist:
    // "/a/b/c" splits into "/a/b" and "c", "/a" into "/" and "a". The parent is therefore the
    // anchor or lies below it, as openFolderBelow() demands.
    size_t slash = r.path.rfind('/');
    std::string parent = slash == 0 ? "/" : r.path.substr(0, slash);
    std::string name = r.path.substr(slash + 1);

    // From the anchor down no other mount may be entered: a bind mount below it brings in folders
    // that no check of this request was about.
    auto opened = SafeFileSystem::openFolderBelow(r.anchor, parent);
    if (!opened.ok()) {
        switch (opened.error->kind) {
            case SafeFileSystem::OpenError::Kind::missing: return GateResult::refused(K::missing);
            case SafeFileSystem::OpenError::Kind::linkInPath: return GateResult::refused(K::linkInPath);
            case SafeFileSystem::OpenError::Kind::crossesMount: return GateResult::refused(K::crossesMount);
            case SafeFileSystem::OpenError::Kind::failed:
                return GateResult::failed(SafeFileSystem::errorText(opened.error->error));
        }
    }
    // Still owned by `opened`, which lives until the function returns, so every step below can use
    // it.
    int dir = opened.fd.get();

    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return GateResult::refused(K::missing);
        return GateResult::failed(SafeFileSystem::errorText(errno));
    }
    // Tested before the identity, so an item replaced by a link is reported as a link and not
    // merely as changed.
    if (S_ISLNK(st.st_mode)) return GateResult::refused(K::isLink);
    if (r.identity && identityDiffers(st, r)) return GateResult::refused(K::changedSinceScan);
    // Without this a file would reach the unlink branch below and be deleted itself, although
    // deleteContents is meant to keep the item and empty it.
    if (r.method == RemovalMethod::deleteContents && !S_ISDIR(st.st_mode)) return GateResult::refused(K::notAFolder);
    // A size that is not known is no size at all, never a negative one.
    std::int64_t shown = std::max<std::int64_t>(r.expectedBytes, 0);
    if (dryRun_) return GateResult::wouldRemove(shown);

    switch (r.method) {
        case RemovalMethod::delete_:
        case RemovalMethod::deleteContents: {
            SafeFileSystem::RemovalTally tally;
            if (!S_ISDIR(st.st_mode)) {
                // Only the kind checked above: a folder swapped in under the name since fails to
                // unlink instead of being emptied.
                if (::unlinkat(dir, name.c_str(), 0) == 0) {
                    ++tally.removed;
                    // st_blocks counts units of 512 bytes, so 8 blocks are 4096 bytes. The link
                    // count was read before the unlink: below 2 means this was the last name and
                    // the space is really freed.
                    if (st.st_nlink < 2) tally.bytes += static_cast<std::int64_t>(st.st_blocks) * 512;
                } else if (errno == EISDIR) {
                    // Linux answers EISDIR when a folder is unlinked this way, so the name has
                    // changed its kind since the status was read.
                    return GateResult::refused(K::changedSinceScan);
                } else if (errno != ENOENT) {
                    tally.recordFailure(errno);
                }
                return resultOf(tally, r);
            }
            platform::UniqueFD item(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
            if (!item.valid()) return GateResult::failed(SafeFileSystem::errorText(errno));
            // The folder emptied is the one checked above, not one swapped in under its name since.
            struct stat reached {};
            if (::fstat(item.get(), &reached) != 0 || reached.st_dev != st.st_dev || reached.st_ino != st.st_ino)
                return GateResult::refused(K::changedSinceScan);
            // A mount point is never emptied or removed: emptying it would wipe a whole other volume
            // that merely hangs here, which no cleanup means.
            if (!SafeFileSystem::onSameMount(dir, item.get())) return GateResult::failed(SafeFileSystem::errorText(EBUSY));
            // Works through the open descriptor, which stays ours; failures and a stop are
            // reported only in the tally.
            SafeFileSystem::removeContents(item.get(), tally, cancel);
            item.reset();
            // deleteContents ends here with the folder kept. For delete_ the flag is asked once
            // more, so a cancellation arriving after the last entry still spares the folder. If
            // something inside failed, the folder fails too with ENOTEMPTY, but the tally keeps
            // the first error, which names the real cause.
            if (r.method == RemovalMethod::delete_ && !tally.stopped) {
                if (cancel && cancel->isCancelled()) {
                    tally.stopped = true;
                } else if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0) {
                    ++tally.removed;
                } else if (errno != ENOENT) {
                    tally.recordFailure(errno);
                }
            }
            return resultOf(tally, r);
        }
        case RemovalMethod::trash: {
            // Noted before the move, so the note is already in place when the entry leaves its
            // folder.
            if (trashMoves_) trashMoves_->note(r.path, clock_());
            // Relative to the parent opened above: a link swapped in on the path cannot divert it.
            platform::TrashMove move = trash_->moveEntry(dir, name);
            if (!move.ok()) return GateResult::failed(SafeFileSystem::errorText(move.error));
            std::optional<std::string> trashedTo;
            // An empty destination is passed on as no value, not as an empty path.
            if (!move.trashedTo.empty()) trashedTo = move.trashedTo;
            // A move measures nothing, so the bytes are those of the request, or 0 when its size
            // is unknown.
            return GateResult::removed(shown, std::move(trashedTo));
        }
    }
    return GateResult::failed(SafeFileSystem::errorText(EINVAL));
}

}  // namespace kiv

// Covers the same six fields that the defaulted equality compares, so equal requests hash equally.
// The change time is mixed in even when strictIdentity is off, because equality looks at it then
// too.
size_t std::hash<kiv::RemovalRequest>::operator()(const kiv::RemovalRequest& r) const noexcept {
    size_t h = std::hash<std::string>()(r.path);
    // The shifts of the running value make the order count, so swapping path and anchor normally
    // gives another hash.
    auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<std::string>()(r.anchor));
    mix(static_cast<size_t>(r.method));
    if (r.identity) {
        mix(std::hash<std::int64_t>()(r.identity->device));
        mix(std::hash<std::uint64_t>()(r.identity->inode));
        if (r.identity->changeTime) mix(std::hash<double>()(*r.identity->changeTime));
    }
    mix(r.strictIdentity);
    mix(std::hash<std::int64_t>()(r.expectedBytes));
    return h;
}
