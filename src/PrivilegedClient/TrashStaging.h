// The app's side of moves to the Trash made as root: the root helper tool stages each such item
// in a holding folder of the user's staging folder (TrashStagingLayout), and the app moves it on
// into the user's Trash, noting each move so its Trash watcher does not report it. The
// administrator runner calls sweep and prepare before a run that stages, and finish on its answer.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "CleanerCore/Date.h"
#include "CleanerCore/OwnTrashMoves.h"
#include "PlatformKit/Trash.h"
#include "PrivilegedProtocol/PrivilegedRequest.h"

namespace kiv {

class TrashStaging {
public:
    // Moves the file or folder at an absolute path into the user's Trash; false when it cannot.
    using MoveToTrash = std::function<bool(const std::string& path)>;

    static constexpr std::string_view unreadableAnswerText =
        "The administrator task gave an answer Kiv Tidewell could not read.";

    static std::string folder(std::string_view home);
    // True when an operation removes with method trash, or removes a launch item (its property
    // list goes to the Trash).
    static bool isNeeded(const PrivilegedRequest& request);
    // Makes the staging folder and every missing folder above it, each 0700; an existing one is
    // left as it is. Throws std::system_error with the file system's error.
    static void prepare(std::string_view home);
    // Moves whatever earlier runs left in the staging folder on to the Trash. Never fails.
    static void sweep(std::string_view home, const MoveToTrash& trash);
    // Moves each staged item of this answer on to the Trash; rewrites the results of items that
    // stay behind. Never fails, never adds, drops or reorders results.
    static PrivilegedResponse finish(PrivilegedResponse response, std::string_view home, const MoveToTrash& trash);

    // The mover the runner hands to sweep and finish: notes the path in `moves`, then moves it
    // through the Trash mover's by-path entry.
    static MoveToTrash movingToTrash(std::shared_ptr<OwnTrashMoves> moves, std::shared_ptr<platform::Trash> trash,
                                     Clock clock = systemClock());
};

}  // namespace kiv
