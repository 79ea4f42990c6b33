// The brand colours: sRGB values built from 8-bit components, the two that follow the light or
// dark appearance, the brand gradient and the colours of the light review panel.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kiv {

struct Color {
    double red = 0, green = 0, blue = 0, opacity = 1;

    constexpr Color() = default;
    constexpr Color(double r, double g, double b, double a) : red(r), green(g), blue(b), opacity(a) {}
    // 0x00RRGGBB; the top byte is not an alpha and is ignored.
    constexpr explicit Color(std::uint32_t hex, double opacity_ = 1.0)
        : red(((hex >> 16) & 0xFF) / 255.0), green(((hex >> 8) & 0xFF) / 255.0), blue((hex & 0xFF) / 255.0),
          opacity(opacity_) {}

    // Component-wise a + (b - a) × t, alpha included; t is not clamped.
    constexpr Color mixed(const Color& with, double by) const {
        return {red + (with.red - red) * by, green + (with.green - green) * by, blue + (with.blue - blue) * by,
                opacity + (with.opacity - opacity) * by};
    }

    bool operator==(const Color&) const = default;

    static const Color white;
    static const Color black;
    static const Color kivBlue;
    static const Color kivGold;
    static const Color kivMidnight;
    static const Color kivNight;
    static const Color kivIndigo;
    static const Color kivRoyal;
    static const Color kivCanvas;
};

inline constexpr Color Color::white{1.0, 1.0, 1.0, 1.0};
inline constexpr Color Color::black{0.0, 0.0, 0.0, 1.0};
inline constexpr Color Color::kivBlue{0x007AFFu};
inline constexpr Color Color::kivGold{0xF5A623u};
inline constexpr Color Color::kivMidnight{0x191970u};
inline constexpr Color Color::kivNight{0x1A1A40u};
inline constexpr Color Color::kivIndigo{0x2A2669u};
inline constexpr Color Color::kivRoyal{0x20409Au};
inline constexpr Color Color::kivCanvas{0xF8F8FBu};

enum class Appearance { light, dark };

// A colour with one value for the dark appearance and one for every other.
struct DynamicColor {
    std::string_view name;
    Color dark;
    Color light;

    constexpr Color resolved(Appearance appearance) const { return appearance == Appearance::dark ? dark : light; }

    static const DynamicColor kivBackground;
    static const DynamicColor kivCard;
};

inline constexpr DynamicColor DynamicColor::kivBackground{"kivBackground", Color::kivNight, Color::kivCanvas};
inline constexpr DynamicColor DynamicColor::kivCard{"kivCard", Color{0x262654u}, Color::white};

// A point in a shape's unit square: (0, 0) is the top-leading corner.
struct UnitPoint {
    double x = 0, y = 0;
    bool operator==(const UnitPoint&) const = default;
};

// Colours evenly spaced from one point to another.
struct LinearGradient {
    std::array<Color, 2> colors;
    UnitPoint startPoint;
    UnitPoint endPoint;

    static const LinearGradient kivHero;
};

inline constexpr LinearGradient LinearGradient::kivHero{{Color::kivIndigo, Color::kivRoyal}, {0, 0}, {1, 1}};

namespace PanelPalette {
inline constexpr Color background{0xFFFEFFu};
inline constexpr Color footer{0xF8F7FBu};
inline constexpr Color divider{0xE4E4E4u};
inline constexpr Color headerLine{0xF2F2F4u};
inline constexpr Color text = Color::black;
inline constexpr Color secondary{0x848484u};
inline constexpr Color selectedSecondary{0x79787Du};
inline constexpr Color sectionSelection{0xDCE8FFu};
inline constexpr Color categorySelection{0xEAEBF3u};
inline constexpr Color accent = Color::kivBlue;
inline constexpr Color disabledButton{0xC9DDFBu};
}  // namespace PanelPalette

// Every colour token by name, for adapters and for the window that shows them.
struct NamedColor {
    std::string_view name;
    Color color;
};
inline constexpr std::array<NamedColor, 7> fixedColorTokens = {{
    {"kivBlue", Color::kivBlue},
    {"kivGold", Color::kivGold},
    {"kivMidnight", Color::kivMidnight},
    {"kivNight", Color::kivNight},
    {"kivIndigo", Color::kivIndigo},
    {"kivRoyal", Color::kivRoyal},
    {"kivCanvas", Color::kivCanvas},
}};
inline constexpr std::array<DynamicColor, 2> dynamicColorTokens = {DynamicColor::kivBackground, DynamicColor::kivCard};
inline constexpr std::array<NamedColor, 11> panelPaletteTokens = {{
    {"background", PanelPalette::background},
    {"footer", PanelPalette::footer},
    {"divider", PanelPalette::divider},
    {"headerLine", PanelPalette::headerLine},
    {"text", PanelPalette::text},
    {"secondary", PanelPalette::secondary},
    {"selectedSecondary", PanelPalette::selectedSecondary},
    {"sectionSelection", PanelPalette::sectionSelection},
    {"categorySelection", PanelPalette::categorySelection},
    {"accent", PanelPalette::accent},
    {"disabledButton", PanelPalette::disabledButton},
}};

}  // namespace kiv
