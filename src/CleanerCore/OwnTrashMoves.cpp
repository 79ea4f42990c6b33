/*
 * Remembers names moved to the Trash for a while and matches Trash entries against them. note
 * stores each name already split, and contains splits the entry the same way, both after the same
 * Unicode normalization, so differently composed accents still compare equal. One mutex guards the
 * list.
 */
#include "CleanerCore/OwnTrashMoves.h"

#include <algorithm>

#include "CleanerCore/ScanItem.h"
#include "CleanerCore/Unicode.h"

namespace kiv {

namespace {
// The position of the extension's dot, or npos. A leading dot ("".profile") is not an extension.
size_t extensionDot(std::string_view name) {
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::string_view::npos;
    return dot;
}
}  // namespace

std::string pathExtension(std::string_view name) {
    size_t dot = extensionDot(name);
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}

std::string deletingPathExtension(std::string_view name) {
    size_t dot = extensionDot(name);
    return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

void OwnTrashMoves::note(std::string_view path, Date at) {
    std::string name = Unicode::nfc(lastPathComponent(path));
    Move move{name, deletingPathExtension(name) + " ", pathExtension(name), at};
    std::lock_guard<std::mutex> g(lock_);
    // Expired moves are dropped only here, so contains has to test the age again.
    std::erase_if(moves_, [&](const Move& m) { return (at - m.date).count() > memory; });
    moves_.push_back(std::move(move));
}

bool OwnTrashMoves::contains(std::string_view trashName, Date at) const {
    std::string name = Unicode::nfc(trashName);
    std::string base = deletingPathExtension(name), ext = pathExtension(name);
    std::lock_guard<std::mutex> g(lock_);
    for (const auto& m : moves_) {
        if ((at - m.date).count() > memory) continue;
        if (m.name == name) return true;
        // The space kept at the end of the base stops longer names from matching: after
        // "Report.pdf", "Report 2.pdf" matches but "Reports.pdf" does not.
        if (m.extension == ext && base.starts_with(m.base)) return true;
    }
    return false;
}

}  // namespace kiv
