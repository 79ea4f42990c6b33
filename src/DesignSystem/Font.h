// The font tokens (the system font at a fixed size and weight), the kerning values and the text
// styles that pair the two. Sizes are points; on this platform a point is drawn as one pixel at
// scale 1, and the system font is Inter, with Inter Display for the large sizes.
#pragma once

#include <array>
#include <string_view>

namespace kiv {

// Builds the typography data at compile time. A font is a plain size and weight, and its family
// and whole-pixel size are worked out on demand, never stored. The named fonts feed the style
// functions, which add kerning, and fonts, kernings and styles end up in the name-and-value tables
// at the bottom. Values are read from their constants at each step, so a changed number reaches
// styles and tables by itself, but a new name must be added to its table by hand and the array's
// length raised.
enum class FontWeight { light, regular, medium, semibold };

struct Font {
    double size = 0;
    FontWeight weight = FontWeight::regular;

    // Compares the exact size and weight, not what is drawn: kivHeroSubtitle (17.5) and kivOrb
    // (18) are both regular and both draw at 18 pixels, yet they are unequal.
    bool operator==(const Font&) const = default;

    // Inter Display is drawn for optical sizes from 20 points up.
    static constexpr double displaySizeFrom = 20;
    // The threshold is inclusive and tests the unrounded size: 20 gives Inter Display, while 19.5
    // would draw at 20 pixels and still be Inter. The view points at a literal, so it stays valid
    // for the whole program.
    constexpr std::string_view family() const { return size >= displaySizeFrom ? "Inter Display" : "Inter"; }
    // Text is drawn only at whole pixel sizes: halves round up, so 17.5 draws as 18, not 17.
    constexpr int pixelSize() const { return static_cast<int>(size + 0.5); }

    // Only declared here, because Font is incomplete until its closing brace and a constexpr
    // member would need its value at once. Each token gets its value from a definition below the
    // struct.
    static const Font kivHeroTitle;
    static const Font kivHeroSubtitle;
    static const Font kivFeature;
    static const Font kivSidebar;
    static const Font kivScreenTitle;
    static const Font kivOrb;
    static const Font kivGlassButton;
    static const Font kivFlowTitle;
    static const Font kivWorkingTitle;
    static const Font kivResultsTitle;
    static const Font kivSummaryTitle;
    static const Font kivTileTitle;
    static const Font kivTileDetail;
    static const Font kivTileLabel;
    static const Font kivTileStatus;
    static const Font kivTileSub;
    static const Font kivPanelHeader;
    static const Font kivPanelControl;
    static const Font kivPanelColumnTitle;
    static const Font kivPanelRow;
    static const Font kivPanelSection;
    static const Font kivPanelNote;
    static const Font kivPanelSize;
    static const Font kivToolTitle;
    static const Font kivToolNote;
    static const Font kivSearchField;

    // The platform's own text styles, at the sizes macOS gives them.
    static const Font title2;
    static const Font title3;
    static const Font headline;
    static const Font body;
    static const Font callout;
    static const Font caption;
};

// These definitions must stay above the styles and tables, which read them in constant
// expressions. Being inline, they can sit in a header included by many source files and still name
// one object each.
inline constexpr Font Font::kivHeroTitle{44, FontWeight::light};
inline constexpr Font Font::kivHeroSubtitle{17.5, FontWeight::regular};
inline constexpr Font Font::kivFeature{16, FontWeight::medium};
// 13.5 + 0.5 is exactly 14 before the fraction is cut, so this draws at 14 pixels, the same size
// and weight on screen as kivPanelRow.
inline constexpr Font Font::kivSidebar{13.5, FontWeight::medium};
inline constexpr Font Font::kivScreenTitle{34, FontWeight::light};
inline constexpr Font Font::kivOrb{18, FontWeight::regular};
inline constexpr Font Font::kivGlassButton{13.5, FontWeight::semibold};
inline constexpr Font Font::kivFlowTitle{14, FontWeight::semibold};
inline constexpr Font Font::kivWorkingTitle{44, FontWeight::light};
inline constexpr Font Font::kivResultsTitle{24, FontWeight::semibold};
inline constexpr Font Font::kivSummaryTitle{32, FontWeight::light};
// Sits exactly on displaySizeFrom, so the smallest reduction changes the family to Inter as well
// as the size.
inline constexpr Font Font::kivTileTitle{20, FontWeight::semibold};
inline constexpr Font Font::kivTileDetail{16, FontWeight::regular};
inline constexpr Font Font::kivTileLabel{16, FontWeight::semibold};
inline constexpr Font Font::kivTileStatus{32, FontWeight::medium};
inline constexpr Font Font::kivTileSub{16, FontWeight::regular};
inline constexpr Font Font::kivPanelHeader{14, FontWeight::semibold};
inline constexpr Font Font::kivPanelControl{14, FontWeight::medium};
inline constexpr Font Font::kivPanelColumnTitle{16, FontWeight::semibold};
inline constexpr Font Font::kivPanelRow{14, FontWeight::medium};
inline constexpr Font Font::kivPanelSection{14, FontWeight::regular};
inline constexpr Font Font::kivPanelNote{14, FontWeight::regular};
inline constexpr Font Font::kivPanelSize{12, FontWeight::regular};
inline constexpr Font Font::kivToolTitle{16, FontWeight::semibold};
inline constexpr Font Font::kivToolNote{14, FontWeight::regular};
inline constexpr Font Font::kivSearchField{14, FontWeight::regular};
// From here down the sizes run from 17 to 10, all below displaySizeFrom, so the platform styles
// resolve to plain Inter.
inline constexpr Font Font::title2{17, FontWeight::semibold};
inline constexpr Font Font::title3{15, FontWeight::regular};
inline constexpr Font Font::headline{13, FontWeight::semibold};
inline constexpr Font Font::body{13, FontWeight::regular};
inline constexpr Font Font::callout{12, FontWeight::regular};
inline constexpr Font Font::caption{10, FontWeight::regular};

namespace Tracking {
// Kerning is tied to a font only by the style functions below, not by the matching name; drawing
// with the font alone leaves the kerning out.
inline constexpr double heroTitle = 2.0;
inline constexpr double screenTitle = 1.5;
inline constexpr double heroSubtitle = 0.6;
inline constexpr double workingTitle = 1.0;
inline constexpr double resultsTitle = 0.3;
inline constexpr double tileTitle = 0.3;
inline constexpr double summaryTitle = 0.1;
// No style function here pairs this value with a font, so whoever uses it has to choose the font
// too.
inline constexpr double toolsTitle = 0.4;
}  // namespace Tracking

// A font token with the kerning that goes with it; callers add colour, spacing and alignment.
struct TextStyle {
    Font font;
    // Zero keeps the font's normal letter spacing for a style built from a font alone.
    double kerning = 0;
    bool operator==(const TextStyle&) const = default;
};

// Constexpr, so that the textStyles table can call it at compile time. The result here is 44
// points light with kerning 2.0.
constexpr TextStyle heroTitleStyle() { return {Font::kivHeroTitle, Tracking::heroTitle}; }
constexpr TextStyle heroSubtitleStyle() { return {Font::kivHeroSubtitle, Tracking::heroSubtitle}; }
constexpr TextStyle screenTitleStyle() { return {Font::kivScreenTitle, Tracking::screenTitle}; }
// The font equals the hero title's, 44 points light; only the kerning differs, 1.0 against 2.0,
// which is enough to make the two styles unequal.
constexpr TextStyle workingTitleStyle() { return {Font::kivWorkingTitle, Tracking::workingTitle}; }
constexpr TextStyle resultsTitleStyle() { return {Font::kivResultsTitle, Tracking::resultsTitle}; }
constexpr TextStyle summaryTitleStyle() { return {Font::kivSummaryTitle, Tracking::summaryTitle}; }
constexpr TextStyle tileTitleStyle() { return {Font::kivTileTitle, Tracking::tileTitle}; }

struct NamedFont {
    // A view, not a copy: the text must outlive the entry, as the string literals in these tables
    // do.
    std::string_view name;
    Font font;
};
// The length is written by hand. One entry too many fails to compile, but one too few compiles and
// leaves a last entry with an empty name and a font of size 0.
inline constexpr std::array<NamedFont, 26> fontTokens = {{
    {"kivHeroTitle", Font::kivHeroTitle},       {"kivHeroSubtitle", Font::kivHeroSubtitle},
    {"kivFeature", Font::kivFeature},           {"kivSidebar", Font::kivSidebar},
    {"kivScreenTitle", Font::kivScreenTitle},   {"kivOrb", Font::kivOrb},
    {"kivGlassButton", Font::kivGlassButton},   {"kivFlowTitle", Font::kivFlowTitle},
    {"kivWorkingTitle", Font::kivWorkingTitle}, {"kivResultsTitle", Font::kivResultsTitle},
    {"kivSummaryTitle", Font::kivSummaryTitle}, {"kivTileTitle", Font::kivTileTitle},
    {"kivTileDetail", Font::kivTileDetail},     {"kivTileLabel", Font::kivTileLabel},
    {"kivTileStatus", Font::kivTileStatus},     {"kivTileSub", Font::kivTileSub},
    {"kivPanelHeader", Font::kivPanelHeader},   {"kivPanelControl", Font::kivPanelControl},
    {"kivPanelColumnTitle", Font::kivPanelColumnTitle}, {"kivPanelRow", Font::kivPanelRow},
    {"kivPanelSection", Font::kivPanelSection}, {"kivPanelNote", Font::kivPanelNote},
    {"kivPanelSize", Font::kivPanelSize},       {"kivToolTitle", Font::kivToolTitle},
    {"kivToolNote", Font::kivToolNote},         {"kivSearchField", Font::kivSearchField},
}};

inline constexpr std::array<NamedFont, 6> systemFonts = {{
    {"title2", Font::title2},   {"title3", Font::title3},   {"headline", Font::headline},
    {"body", Font::body},       {"callout", Font::callout}, {"caption", Font::caption},
}};

struct NamedTextStyle {
    std::string_view name;
    TextStyle style;
};
// Entries are named after the functions, so the style is "heroTitleStyle" here while its kerning
// alone is "heroTitle" in trackingTokens.
inline constexpr std::array<NamedTextStyle, 7> textStyles = {{
    {"heroTitleStyle", heroTitleStyle()},
    {"heroSubtitleStyle", heroSubtitleStyle()},
    {"screenTitleStyle", screenTitleStyle()},
    {"workingTitleStyle", workingTitleStyle()},
    {"resultsTitleStyle", resultsTitleStyle()},
    {"summaryTitleStyle", summaryTitleStyle()},
    {"tileTitleStyle", tileTitleStyle()},
}};

struct NamedTracking {
    std::string_view name;
    double value;
};
// Has one entry more than textStyles, since toolsTitle belongs to no style.
inline constexpr std::array<NamedTracking, 8> trackingTokens = {{
    {"heroTitle", Tracking::heroTitle},
    {"screenTitle", Tracking::screenTitle},
    {"heroSubtitle", Tracking::heroSubtitle},
    {"workingTitle", Tracking::workingTitle},
    {"resultsTitle", Tracking::resultsTitle},
    {"tileTitle", Tracking::tileTitle},
    {"summaryTitle", Tracking::summaryTitle},
    {"toolsTitle", Tracking::toolsTitle},
}};

}  // namespace kiv
