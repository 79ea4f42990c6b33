/*
 * Each visible entry of the deleted accounts folder becomes one item, whether it is a folder or a
 * disk image, titled by its name without the extension.
 */
#include "JunkEngine/DeletedUsers.h"

#include "FileSystemKit/DirectorySizer.h"
#include "FileSystemKit/FileFacts.h"
#include "JunkEngine/JunkExtras.h"

namespace kiv::deletedusers {

namespace {

// "jane.dmg" is titled jane; a name whose only dot leads it keeps it.
std::string withoutExtension(const std::string& name) {
    // Only the last extension goes: "jane.old.dmg" gives "jane.old".
    std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

std::vector<ScanItem> find(const ScanContext& context) {
    const std::string folder = context.locations.system("Users/Deleted Users");
    std::vector<ScanItem> items;
    for (const std::string& path : JunkExtras::visibleChildren(folder)) {
        // A link is passed over before anything is measured, so the size of a target elsewhere is
        // not reported.
        if (FileFacts::isSymlink(path)) continue;
        std::optional<FileIdentity> identity = FileFacts::identity(path);
        if (!identity) continue;
        std::int64_t size = DirectorySizer::measure(path, true).bytes;
        // Entries measured at 0 bytes, such as an empty folder, are not worth an administrator's
        // confirmation and are left out.
        if (size < 1) continue;
        items.emplace_back(path, withoutExtension(lastPathComponent(path)), "Kept when the account was deleted", size,
                           SafetyLevel::review, RemovalMethod::trash, Privilege::admin, ruleID, folder,
                           "The files of a deleted account. Check that nobody needs them before you remove them.",
                           identity, ItemFlags{}, FileFacts::modificationDate(path));
    }
    return items;
}

}  // namespace kiv::deletedusers
