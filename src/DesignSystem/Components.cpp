/*
 * Turns the state of small controls into plain values: symbols, colours, widths, percentages and
 * texts. The functions keep nothing between calls, so the same arguments give the same look. The
 * number helpers also settle not-a-number and out-of-range input, so callers need not check first.
 */
#include "DesignSystem/Components.h"

#include <cmath>
#include <limits>

#include "PlatformKit/RelativeDateFormatter.h"

namespace kiv {

namespace looks {

TriStateCheckboxLook triStateCheckbox(TriStateCheckboxState state) {
    switch (state) {
        case TriStateCheckboxState::on: return {"checkmark.square.fill", 15, 20, true, "ticked"};
        case TriStateCheckboxState::mixed: return {"minus.square.fill", 15, 20, true, "partly ticked"};
        case TriStateCheckboxState::off: break;
    }
    return {"square", 15, 20, false, "not ticked"};
}

Color rowTint(bool active, bool prominentRow, Surface surface, const AreaTheme& theme, Appearance appearance) {
    // Tested first, so an emphasised row is white whether or not it is active, on either surface.
    if (prominentRow) return Color::white;
    if (active) return surface == Surface::immersive ? theme.accent : Color::kivBlue;
    return SystemColor::secondaryLabel.resolved(appearance);
}

UsageBarLook usageBar(Appearance appearance) { return {6, Paint{SystemColor::secondaryLabel.resolved(appearance), 0.2}, 4}; }

double usageBarFill(double width, double fraction) {
    // Written so that not-a-number fails the first test and counts as empty.
    const double f = fraction >= 0 ? std::fmin(fraction, 1.0) : 0.0;
    // At width 200, a fraction of 0.5 fills 100, 1.5 fills 200, and 0.01 would fill 2 but is
    // raised to 4. A track narrower than 4 still gets a fill of 4.
    return std::fmax(4.0, width * f);
}

std::int64_t usageBarPercent(double fraction) {
    const double p = std::round(fraction * 100);
    // Must come before the range tests: not-a-number fails both comparisons and would reach the
    // cast, which is undefined for it.
    if (std::isnan(p)) return 0;
    // 2^63 is exactly representable; anything from there on is past the top.
    if (p >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (p <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(p);
}

LockNoticeLook lockNotice(Requirement requirement, bool hasAction) {
    LockNoticeLook look;
    const bool fullDiskAccess = requirement == Requirement::fullDiskAccess;
    // Any requirement other than full disk access gets the password message, and never a button,
    // even when there is an action.
    look.message = fullDiskAccess ? "macOS shows these files only to apps with Full Disk Access."
                                  : "Removing these needs an administrator password.";
    look.showsButton = fullDiskAccess && hasAction;
    return look;
}

}  // namespace looks

std::string relativeText(Date date, Date now, std::string_view locale) {
    // The difference is negative for past dates: -59 reads as just now, -60 goes to the formatter,
    // and any future date, however far ahead, also reads as just now.
    if ((date - now).count() > -60) return std::string(justNowText);
    return platform::relativeDateText(date, now, locale);
}

}  // namespace kiv
