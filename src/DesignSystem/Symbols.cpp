/*
 * Maps symbol names to icon names through one constant table, which is searched from the start at
 * each lookup. The filled form of a name is found by adding a suffix and asking the same lookup
 * whether the result exists, so a new filled symbol needs only a table row. Nothing here changes
 * at run time.
 */
#include "DesignSystem/Symbols.h"

#include <array>

namespace kiv::symbols {

namespace {
// The size must match the rows: too many fail to compile, too few leave empty entries at the end
// that table() would hand out. Icons may repeat, as "doc.on.doc" and "doc.on.doc.fill" both give
// "files", so an icon doesn't identify its symbol.
constexpr std::array<SymbolIcon, 72> icons = {{
    {"sparkles", "stars"},
    {"heart.text.square", "chat-square-heart"},
    {"heart.text.square.fill", "chat-square-heart-fill"},
    {"trash", "trash"},
    {"trash.fill", "trash-fill"},
    {"shield.lefthalf.filled", "shield-shaded"},
    {"speedometer", "speedometer"},
    {"gauge.with.dots.needle.67percent", "speedometer2"},
    {"square.grid.2x2", "grid"},
    {"square.grid.2x2.fill", "grid-fill"},
    {"doc.on.doc", "files"},
    {"doc.on.doc.fill", "files"},
    {"icloud", "cloud"},
    {"icloud.fill", "cloud-fill"},
    {"chart.pie", "pie-chart"},
    {"chart.pie.fill", "pie-chart-fill"},
    {"wrench.and.screwdriver", "tools"},
    {"wrench.and.screwdriver.fill", "tools"},
    {"menubar.rectangle", "menu-app"},
    {"textformat", "fonts"},
    {"arrow.counterclockwise", "arrow-counterclockwise"},
    {"lock.fill", "lock-fill"},
    {"checkmark", "check-lg"},
    {"minus", "dash-lg"},
    {"gearshape", "gear"},
    {"gearshape.fill", "gear-fill"},
    {"bell", "bell"},
    {"bell.fill", "bell-fill"},
    {"chevron.right", "chevron-right"},
    {"checkmark.square.fill", "check-square-fill"},
    {"square", "square"},
    {"minus.square.fill", "dash-square-fill"},
    {"doc", "file-earmark"},
    {"doc.fill", "file-earmark-fill"},
    {"clock", "clock"},
    {"megaphone", "megaphone"},
    {"xmark", "x-lg"},
    {"macwindow", "window"},
    {"hand.raised", "hand-index"},
    {"archivebox", "archive"},
    {"archivebox.fill", "archive-fill"},
    {"internaldrive", "device-hdd"},
    {"internaldrive.fill", "device-hdd-fill"},
    {"hammer", "hammer"},
    {"paperclip", "paperclip"},
    {"square.on.square", "front"},
    {"lock.open", "unlock"},
    {"checkmark.circle.fill", "check-circle-fill"},
    {"exclamationmark.circle.fill", "exclamation-circle-fill"},
    {"exclamationmark.triangle.fill", "exclamation-triangle-fill"},
    {"doc.text", "file-earmark-text"},
    {"chevron.left", "chevron-left"},
    {"chevron.down", "chevron-down"},
    {"magnifyingglass", "search"},
    {"xmark.circle.fill", "x-circle-fill"},
    {"info.circle", "info-circle"},
    {"key.fill", "key-fill"},
    {"photo.on.rectangle", "images"},
    {"camera.aperture", "camera"},
    {"star", "star"},
    {"arrow.down.circle", "arrow-down-circle"},
    {"doc.badge.ellipsis", "file-earmark-ruled"},
    {"iphone", "phone"},
    {"moon", "moon"},
    {"sun.max", "brightness-high"},
    {"camera.metering.unknown", "camera"},
    {"app.badge.checkmark", "app-indicator"},
    {"checklist", "list-check"},
    {"arrow.clockwise", "arrow-clockwise"},
    {"checkmark.circle", "check-circle"},
    {"lock.shield", "shield-lock"},
    {"checkmark.shield", "shield-check"},
}};
}  // namespace

// The span views the constant array itself, so it stays valid for the whole run.
std::span<const SymbolIcon> table() { return icons; }

std::optional<std::string_view> icon(std::string_view name) {
    // The first match wins, so a second row with the same name would never be reached. The
    // returned view refers to a string literal and outlives the call, whatever happens to `name`.
    for (const auto& s : icons)
        if (s.name == name) return s.icon;
    return std::nullopt;
}

std::string filledVariant(std::string_view name) {
    constexpr std::string_view suffix = ".fill";
    // A name already ending in the suffix comes back without a lookup, so it may still be absent
    // from the table.
    if (name.ends_with(suffix)) return std::string(name);
    std::string filled = std::string(name) + std::string(suffix);
    // "clock" stays "clock" because there is no "clock.fill" row. The plain name itself isn't
    // checked: "lock" has no row, yet gives "lock.fill".
    return icon(filled) ? filled : std::string(name);
}

}  // namespace kiv::symbols
