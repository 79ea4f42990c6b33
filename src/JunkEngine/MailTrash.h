// Mail's Trash mailboxes: measured on disk and offered as one item; emptied by asking Mail, never
// by deleting its files.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "CleanerCore/CleanReport.h"
#include "CleanerCore/ScanPreferences.h"
#include "CleanerCore/Shell.h"

namespace kiv::mailtrash {

inline constexpr const char* ruleID = "special.mail-trash";
inline constexpr const char* pathPrefix = "mailtrash:";

const std::set<std::string>& trashMailboxNames();
// The AppleScript that empties Mail's Trash: 217 characters in 8 lines.
extern const char* const emptyTrashScript;

// The Trash mailbox folders of Mail's data folder, in the order found.
std::vector<std::string> trashMailboxes(const std::string& mail);
struct Size {
    std::int64_t bytes = 0;
    int count = 0;
    bool operator==(const Size&) const = default;
};
Size mailTrashSize(const std::string& mail);

// At most one item.
std::vector<ScanItem> find(const ScanContext& context);
// Asks Mail through osascript; after a successful run waits 2 seconds (through `sleep`) and
// measures what is left.
ItemOutcome empty(const ScanItem& item, const Shell::Runner& shell, const std::function<void(double)>& sleep);

}  // namespace kiv::mailtrash
