/*
 * Measures the Trash mailboxes under Mail's data folder, offers them as one item for the user to
 * review, and empties them by running an AppleScript. The item's path is the data folder behind a
 * prefix, so the removal can cut the prefix off and measure the same mailboxes again. The space
 * freed is the difference between the two measurements.
 */
#include "JunkEngine/MailTrash.h"

#include "CleanerCore/ScanItem.h"
#include "FileSystemKit/DirectorySizer.h"
#include "FileSystemKit/FileFacts.h"
#include "JunkEngine/JunkExtras.h"

namespace kiv::mailtrash {

namespace {

// Containers that keep their Trash one level further down, so trashMailboxes looks inside them as
// well.
const std::set<std::string> gmailContainers = {"[Gmail].mbox", "[Google Mail].mbox"};

}  // namespace

const std::set<std::string>& trashMailboxNames() {
    static const std::set<std::string> names = {"Deleted Messages.mbox", "Trash.mbox", "Bin.mbox", "Deleted Items.mbox"};
    return names;
}

// The loop over the single mailboxes is inside a try block, so an error there does not stop the
// last delete. That one is outside it, so its error makes osascript fail, and `empty` sees it.
const char* const emptyTrashScript =
    "tell application \"Mail\"\n"
    "    try\n"
    "        repeat with box in (every mailbox of trash mailbox)\n"
    "            delete (every message of box)\n"
    "        end repeat\n"
    "    end try\n"
    "    delete (every message of trash mailbox)\n"
    "end tell";

std::vector<std::string> trashMailboxes(const std::string& mail) {
    std::vector<std::string> found;
    for (const auto& store : JunkExtras::visibleChildren(mail)) {
        // A prefix test: folders such as "V10" pass, and other children of the data folder are
        // passed over.
        if (lastPathComponent(store).rfind("V", 0) != 0) continue;
        for (const auto& account : JunkExtras::visibleChildren(store)) {
            if (!FileFacts::isDirectory(account)) continue;
            for (const auto& box : JunkExtras::visibleChildren(account)) {
                std::string name = lastPathComponent(box);
                if (trashMailboxNames().count(name)) {
                    found.push_back(box);
                } else if (gmailContainers.count(name)) {
                    // Just one level is searched, and only the Trash names count there.
                    for (const auto& inner : JunkExtras::visibleChildren(box))
                        if (trashMailboxNames().count(lastPathComponent(inner))) found.push_back(inner);
                }
            }
        }
    }
    return found;
}

Size mailTrashSize(const std::string& mail) {
    Size size;
    for (const auto& box : trashMailboxes(mail)) {
        size.bytes += DirectorySizer::measure(box, true).bytes;
        size.count += 1;
    }
    return size;
}

std::vector<ScanItem> find(const ScanContext& context) {
    const std::string mail = context.locations.home("Library/Mail");
    auto size = mailTrashSize(mail);
    // Covers both no mailbox at all and mailboxes that measure nothing.
    if (size.bytes < 1) return {};
    std::string path = pathPrefix + mail;
    return {ScanItem(path, "Messages in Mail's Trash", std::to_string(size.count) + " mailbox" + (size.count == 1 ? "" : "es"),
                     size.bytes, SafetyLevel::review, RemovalMethod::delete_, Privilege::user, ruleID, path,
                     "Mail deletes these messages for good. They are already in its Trash.", std::nullopt, ItemFlags{},
                     std::nullopt, std::nullopt, "/System/Applications/Mail.app")};
}

ItemOutcome empty(const ScanItem& item, const Shell::Runner& shell, const std::function<void(double)>& sleep) {
    auto out = shell("/usr/bin/osascript", {"-e", emptyTrashScript});
    if (!out.succeeded()) {
        // This code in the output is taken to mean that the user has not allowed control of Mail,
        // which gets its own advice. Other failures get the general message.
        if (out.text.find("-1743") != std::string::npos)
            return ItemOutcome::failed(
                "Allow Kiv Tidewell to control Mail in System Settings \u203A Privacy & Security \u203A Automation, then "
                "try again.");
        return ItemOutcome::failed("Mail did not delete the messages.");
    }
    sleep(2);
    const std::string mail = item.path.substr(std::string_view(pathPrefix).size());
    // An item of 5,000,000 bytes with 1,200,000 left gives 3,800,000 freed. If the mailboxes have
    // grown since the scan the difference is negative, and 0 is reported.
    std::int64_t freed = item.bytes - mailTrashSize(mail).bytes;
    return ItemOutcome::removed(freed < 1 ? 0 : freed);
}

}  // namespace kiv::mailtrash
