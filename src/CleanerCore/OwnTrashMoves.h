// A short memory of the app's own moves to the Trash, so the Trash watcher does not report them.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "CleanerCore/Date.h"

namespace kiv {

class OwnTrashMoves {
public:
    static constexpr double memory = 600;

    // Call just before moving `path` to the Trash.
    void note(std::string_view path, Date at);
    // Whether a top-level Trash entry is one of the moves noted in the last 600 seconds; the Trash
    // may have renamed it to "<base> <text>.<extension>".
    bool contains(std::string_view trashName, Date at) const;

private:
    struct Move {
        std::string name;
        std::string base;  // the name without its extension, followed by one space
        std::string extension;
        Date date;
    };
    mutable std::mutex lock_;
    std::vector<Move> moves_;
};

// The platform's path-text split: "a.tar.gz" is "a.tar" and "gz"; "Notes" has no extension.
std::string pathExtension(std::string_view name);
std::string deletingPathExtension(std::string_view name);

}  // namespace kiv
