// Where the floating orb's panel goes over the main window, or whether it is hidden: a plain
// function of the window's state, in the toolkit's top-left screen coordinates. The 256-point
// panel is centred on the content area right of the sidebar, its centre `inset` above the
// window's bottom edge: 16 normally, 72 in full screen or when the window's bottom is less than 32
// above the bottom of its screen's available area (the orb would reach off it).
#pragma once

#include <optional>

namespace kiv {

struct OrbPlacement {
    static constexpr double panelSize = 256;
    static constexpr double hitRadius = 48;
    static constexpr double normalInset = 16;
    static constexpr double raisedInset = 72;
    static constexpr double roomBelow = 32;

    struct Rect {
        double x = 0, y = 0, width = 0, height = 0;
        double bottom() const { return y + height; }
    };
    struct Input {
        std::optional<Rect> frame;   // none: the followed window is gone
        std::optional<Rect> screen;  // its screen's available area; none without a screen
        bool fullScreen = false;
        bool minimised = false;
        bool visible = true;
        bool sheetOpen = false;
        bool hasSpec = false;
        double contentLeading = 252;
    };
    struct Place {
        double x = 0, y = 0;  // the panel's top-left corner
        double inset = normalInset;
        bool operator==(const Place&) const = default;
    };

    // None: hide the panel.
    static std::optional<Place> place(const Input& input);
    // The inset alone, for a window that is shown.
    static double inset(const Input& input);
};

}  // namespace kiv
