/*
 * Joins and splits the two-piece name of a staged item; only the split checks its pieces, the
 * joins take theirs as given.
 */
#include "PrivilegedProtocol/TrashStagingLayout.h"

#include "CleanerCore/UUIDText.h"

namespace kiv::TrashStagingLayout {

std::string folder(std::string_view home) { return std::string(home) + "/" + std::string(relativeFolder); }

std::string stagedName(std::string_view holdingFolder, std::string_view itemName) {
    return std::string(holdingFolder) + "/" + std::string(itemName);
}

std::optional<std::pair<std::string, std::string>> splitStagedName(std::string_view s) {
    size_t slash = s.find('/');
    // "a/b" passes, "a" and "a/b/c" do not; "a/" gets through here and fails below on its empty
    // item.
    if (slash == std::string_view::npos || s.find('/', slash + 1) != std::string_view::npos) return std::nullopt;
    std::string_view holding = s.substr(0, slash), item = s.substr(slash + 1);
    // A NUL would end the name early in a C call, so a different name would be used than the one
    // checked.
    for (auto piece : {holding, item})
        if (piece.empty() || piece == "." || piece == ".." || piece.find('\0') != std::string_view::npos)
            return std::nullopt;
    return std::make_pair(std::string(holding), std::string(item));
}

std::string newHoldingFolderName() { return randomUUIDText(); }

}  // namespace kiv::TrashStagingLayout
