/*
 * Moves items that were staged as root on into the user's Trash. prepare makes the staging folder,
 * sweep clears what earlier runs left there, and finish handles the items named in an answer; both
 * sweep and finish pass each item to moveOn. Entries are opened, renamed and removed relative to
 * an open descriptor of the staging folder, while the MoveToTrash callback gets absolute paths.
 */
#include "PrivilegedClient/TrashStaging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "PlatformKit/Descriptors.h"
#include "PrivilegedProtocol/TrashStagingLayout.h"
#include "SafetyKit/SafeFileSystem.h"

namespace kiv {

namespace {

using platform::UniqueFD;

// O_NOFOLLOW makes a symbolic link fail to open instead of leading elsewhere, and O_DIRECTORY
// refuses anything that is not a folder.
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Where one staged item ended up.
struct MoveOn {
    bool inTrash = false;
    // Stays false when the holder already had the item's base name.
    bool holderRenamed = false;
    // Full path of the item, set only when inTrash is false.
    std::string stayedAt;
};

// Gives the holding folder `holder` (an entry of the staging folder) the item's base name, so that
// it can go to the Trash as a whole and arrive under a name the user knows. The new entry name, or
// nothing.
std::optional<std::string> nameHolderAfterItem(int staging, const std::string& holder, const std::string& item) {
    std::string base = deletingPathExtension(item);
    if (base.empty()) return std::nullopt;
    if (holder == base) return holder;
    // For an item "Old.app" the tries are "Old", "Old 2" and so on up to "Old 50".
    for (int n = 1; n <= 50; ++n) {
        std::string target = n == 1 ? base : base + " " + std::to_string(n);
        // RENAME_NOREPLACE makes a taken name fail with EEXIST, so another holder is never
        // overwritten; any other error ends the search, since a new number would not help.
        if (::renameat2(staging, holder.c_str(), staging, target.c_str(), RENAME_NOREPLACE) == 0) return target;
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

// Tries the item alone first, then its whole holder under the item's name. If both fail, stayedAt
// tells where the item is now, which depends on whether the holder was renamed.
MoveOn moveOn(int staging, const std::string& stagingPath, const std::string& holder, const std::string& item,
              const TrashStaging::MoveToTrash& trash) {
    MoveOn out;
    std::string holderPath = stagingPath + "/" + holder;
    // After a successful move the holder is removed, but AT_REMOVEDIR only takes an empty folder,
    // so one with further items stays.
    if (trash(holderPath + "/" + item)) {
        ::unlinkat(staging, holder.c_str(), AT_REMOVEDIR);
        out.inTrash = true;
        return out;
    }
    auto renamed = nameHolderAfterItem(staging, holder, item);
    if (renamed) {
        out.holderRenamed = *renamed != holder;
        if (trash(stagingPath + "/" + *renamed)) {
            out.inTrash = true;
            return out;
        }
        out.stayedAt = stagingPath + "/" + *renamed + "/" + item;
        return out;
    }
    out.stayedAt = holderPath + "/" + item;
    return out;
}

}  // namespace

std::string TrashStaging::folder(std::string_view home) { return TrashStagingLayout::folder(home); }

bool TrashStaging::isNeeded(const PrivilegedRequest& request) {
    for (const auto& op : request.operations) {
        if (auto r = op.get<PrivilegedOperation::Remove>(); r && r->method == RemovalMethod::trash) return true;
        if (auto l = op.get<PrivilegedOperation::LaunchItem>(); l && l->action == LaunchItemAction::remove) return true;
    }
    return false;
}

// Walks down from home one path component at a time, each opened relative to its parent's
// descriptor, so a link at any level stops the walk with an error. For "a/b" the first round takes
// "a" and leaves "b", the second takes "b" and leaves nothing.
void TrashStaging::prepare(std::string_view home) {
    auto fail = [&](int e) { throw std::system_error(e, std::generic_category(), "staging folder"); };
    UniqueFD dir(platform::openFolderWithoutLinks(std::string(home)));
    if (!dir.valid()) fail(errno);
    std::string_view rest = TrashStagingLayout::relativeFolder;
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string part(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        int next = ::openat(dir.get(), part.c_str(), folderFlags);
        if (next < 0 && errno == ENOENT) {
            // EEXIST is accepted because the folder may have appeared since the failed open; the
            // second open then decides whether it is usable.
            if (::mkdirat(dir.get(), part.c_str(), 0700) != 0 && errno != EEXIST) fail(errno);
            next = ::openat(dir.get(), part.c_str(), folderFlags);
            // Exactly 0700, whatever the umask.
            if (next >= 0) ::fchmod(next, 0700);
        }
        if (next < 0) fail(errno);
        dir.reset(next);
    }
}

// Returns quietly when the staging folder cannot be opened, for instance because nothing was ever
// staged. Holders that are already empty have no items to move and are just removed.
void TrashStaging::sweep(std::string_view home, const MoveToTrash& trash) {
    std::string stagingPath = folder(home);
    UniqueFD staging(platform::openFolderWithoutLinks(stagingPath));
    if (!staging.valid()) return;
    for (const auto& holder : SafeFileSystem::names(staging.get())) {
        UniqueFD h(::openat(staging.get(), holder.c_str(), folderFlags));
        if (!h.valid()) continue;  // a stray file, or unreadable: left alone
        for (const auto& item : SafeFileSystem::names(h.get())) {
            MoveOn moved = moveOn(staging.get(), stagingPath, holder, item, trash);
            // Once the holding folder has a new name, its other entries are reached under that
            // name by the next sweep.
            if (moved.holderRenamed) break;
            // The holder may be gone without a rename: removed once empty, or trashed whole
            // because it already had the item's name. Paths through it no longer lead anywhere.
            if (moved.inTrash && !SafeFileSystem::statAt(staging.get(), holder)) break;
        }
        ::unlinkat(staging.get(), holder.c_str(), AT_REMOVEDIR);
    }
}

// Edits the results in place, so their order and number hold. It only ever turns ok to false, and
// results without a stagedName pass through untouched.
PrivilegedResponse TrashStaging::finish(PrivilegedResponse response, std::string_view home, const MoveToTrash& trash) {
    std::string stagingPath = folder(home);
    UniqueFD staging;
    for (auto& result : response.results) {
        if (!result.stagedName) continue;
        auto names = TrashStagingLayout::splitStagedName(*result.stagedName);
        if (!names) {
            result.ok = false;
            result.message = std::string(unreadableAnswerText);
            continue;
        }
        // Opened at the first staged item and shared by the later ones. If opening fails, the item
        // is reported at its original staged path.
        if (!staging.valid()) staging.reset(platform::openFolderWithoutLinks(stagingPath));
        MoveOn moved;
        if (staging.valid())
            moved = moveOn(staging.get(), stagingPath, names->first, names->second, trash);
        else
            moved.stayedAt = stagingPath + "/" + names->first + "/" + names->second;
        if (!moved.inTrash) {
            result.ok = false;
            result.message = "It was moved to " + moved.stayedAt + ", but not on to the Trash. Move it to the Trash yourself.";
        }
    }
    return response;
}

TrashStaging::MoveToTrash TrashStaging::movingToTrash(std::shared_ptr<OwnTrashMoves> moves,
                                                      std::shared_ptr<platform::Trash> trash, Clock clock) {
    return [moves = std::move(moves), trash = std::move(trash), clock = std::move(clock)](const std::string& path) {
        // Noted before the move, so the note already exists when the watcher sees the new entry;
        // it is made even if the move then fails. moves may be null, trash may not.
        if (moves) moves->note(path, clock());
        return trash->movePath(path).ok();
    };
}

}  // namespace kiv
