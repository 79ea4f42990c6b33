// The move to the Trash. There is no file manager on this platform, so this is the system's one
// Trash mover: an item on the home folder's file system goes to ~/.Trash (made 0700 when
// missing); an item on another file system goes to that volume's own Trash, .Trashes/<uid> at its
// mount root. A taken name becomes "<base> <hh.mm.ss>.<extension>" ("<name> <n>" without an
// extension), the forms the Trash watcher's memory of own moves recognises. Moves never replace anything (renameat2 with RENAME_NOREPLACE).
#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>
#include <vector>

#include "CleanerCore/Date.h"

namespace kiv::platform {

struct TrashMove {
    int error = 0;          // 0 when the item is in the Trash, else the error number
    std::string trashedTo;  // the item's new path in the Trash
    bool ok() const { return error == 0; }
    bool operator==(const TrashMove&) const = default;
};

class Trash {
public:
    virtual ~Trash() = default;
    // Moves the entry `name` of the open folder `parentFD`. The item is never reached by path, so
    // a link swapped in above it cannot divert the move.
    virtual TrashMove moveEntry(int parentFD, const std::string& name) = 0;
    // Moves the item at an absolute path; its parent is opened with links refused on the way.
    virtual TrashMove movePath(const std::string& path) = 0;
};

// The user's real Trash.
class UserTrash final : public Trash {
public:
    UserTrash(std::string home, uid_t userID, Clock clock = systemClock());

    TrashMove moveEntry(int parentFD, const std::string& name) override;
    TrashMove movePath(const std::string& path) override;

    // "Foo.app" with the time 12:34:56 gives "Foo 12.34.56.app"; attempt 2 and on add " 2" and so
    // on. A name without an extension gets a number alone ("Notes 2"), since the dots of a time
    // would read as an extension.
    static std::string freeName(const std::string& name, Date at, int attempt);

private:
    std::string home_;
    uid_t userID_;
    Clock clock_;
};

// For tests: records every move and fails with `failWith` when it is set; otherwise moves for
// real into `folder` (no free-name search: a taken name fails with EEXIST).
class FakeTrash final : public Trash {
public:
    explicit FakeTrash(std::string folder = {}) : folder_(std::move(folder)) {}

    TrashMove moveEntry(int parentFD, const std::string& name) override;
    TrashMove movePath(const std::string& path) override;

    void setFailure(int error);
    std::vector<std::string> moved() const;  // names (entry moves) or paths (path moves)

private:
    TrashMove move(int parentFD, const std::string& name, const std::string& record);

    std::string folder_;
    mutable std::mutex lock_;
    int failWith_ = 0;
    std::vector<std::string> moved_;
};

}  // namespace kiv::platform
