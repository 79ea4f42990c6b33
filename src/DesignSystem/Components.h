// The small pieces that rows, cards and lists hold: the tick box, the usage bar, the card, the
// lock notice, the tint of a row's content and the relative date. Their numbers and choices; the
// QML types of the same names bind to them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "CleanerCore/Date.h"
#include "CleanerCore/ScanItem.h"
#include "DesignSystem/AreaTheme.h"
#include "DesignSystem/Color.h"
#include "DesignSystem/Font.h"
#include "DesignSystem/Looks.h"

namespace kiv {

enum class TriStateCheckboxState { on, off, mixed };

namespace looks {

// The plain button of a three-state tick box: the symbol of its state, tinted as a row's content
// (active for on and mixed), in a square that takes clicks everywhere.
struct TriStateCheckboxLook {
    std::string_view symbol;
    double symbolSize = 15;
    double frame = 20;
    bool tintActive = false;
    std::string_view spokenValue;  // a key of the translation tables
    bool operator==(const TriStateCheckboxLook&) const = default;
};
TriStateCheckboxLook triStateCheckbox(TriStateCheckboxState state);

// The colour a row's content takes: white on a selected, emphasised row; otherwise the tint when
// active (the area's accent on the glass surface, blue on the standard one); else secondary.
Color rowTint(bool active, bool prominentRow, Surface surface, const AreaTheme& theme, Appearance appearance);

// A thin capsule track the width offered, with a capsule of the tint over it from the leading
// edge. The fill never shrinks below a nub, so an empty bar still shows one.
struct UsageBarLook {
    double height = 6;
    Paint track;
    double minimumFill = 4;
    bool operator==(const UsageBarLook&) const = default;
};
UsageBarLook usageBar(Appearance appearance);
// The fill's width in `width`: the fraction held to 0...1 (not-a-number as 0), at least the nub.
double usageBarFill(double width, double fraction);
// The spoken percentage: fraction × 100 rounded half away from zero and not held to 0...100;
// not-a-number reads 0, and numbers past the 64-bit range read its ends.
std::int64_t usageBarPercent(double fraction);

struct CardLook {
    double padding = 16;
    double radius = 12;
};
inline constexpr CardLook card{};

// The notice over a category that cannot be cleaned without full disk access or an administrator
// password: the gold lock, a message, and only for full disk access with an action, a button.
struct LockNoticeLook {
    double spacing = 8;
    double minimumGap = 8;  // between the message and the button
    double padding = 8;
    double radius = 8;
    Paint fill{Color::kivGold, 0.12};
    std::string_view symbol = "lock.fill";
    double symbolSize = bodyFont.size;
    Color symbolColor = Color::kivGold;
    Font font{12, FontWeight::regular};  // the system's callout size
    std::string_view message;             // a key of the translation tables
    bool showsButton = false;
    std::string_view buttonTitle = "Allow Full Disk Access\u2026";
    bool operator==(const LockNoticeLook&) const = default;
};
LockNoticeLook lockNotice(Requirement requirement, bool hasAction);

}  // namespace looks

// `date` in words from `now`: "just now" for anything less than a minute ago or ahead of now,
// else the count of the largest calendar unit apart in `locale` ("2 hours ago").
inline constexpr std::string_view justNowText = "just now";
std::string relativeText(Date date, Date now, std::string_view locale);

}  // namespace kiv
