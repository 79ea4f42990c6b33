/*
 * Maps an area to its colours, emblem symbol and corner count through three independent switches
 * with no stored state. The colour and symbol lookups list their areas and fall back to the brand
 * look after the switch, while the corner lookup folds the fallback into its default.
 */
#include "DesignSystem/AreaTheme.h"

namespace kiv::area {

AreaTheme theme(Area a) {
    // Takes 0xRRGGBB values in the order of AreaTheme's fields. For cleanup, top 0x0F6E8C becomes
    // red 15/255, green 110/255 and blue 140/255, at full opacity.
    auto t = [](std::uint32_t top, std::uint32_t bottom, std::uint32_t glow, std::uint32_t accent) {
        return AreaTheme{Color{top}, Color{bottom}, Color{glow}, Color{accent}};
    };
    switch (a) {
        case Area::smartScan:
        case Area::menuBar: return AreaTheme::brand;
        case Area::assistant: return t(0x4B2FA0, 0x160E3F, 0x8A6BFF, 0x9B7BFF);
        case Area::cleanup: return t(0x0F6E8C, 0x0A1F45, 0x23B5D3, 0x3CC8E6);
        case Area::protection: return t(0x8A1F4D, 0x2A0F35, 0xE0457B, 0xFF5C8A);
        case Area::speed: return t(0xA0521A, 0x2E140C, 0xF5A623, 0xF5A623);
        case Area::applications: return t(0x1D56C9, 0x0F1C55, 0x3D8BFF, 0x4C9AFF);
        case Area::files: return t(0x18705A, 0x0B2530, 0x2FC28E, 0x3DD6A0);
        case Area::cloud: return t(0x2368B8, 0x101E4A, 0x5AB0FF, 0x6CB8FF);
        case Area::storageMap: return t(0x5B36B8, 0x1A0F4A, 0x9A6BFF, 0xA47CFF);
        case Area::tools: return t(0x33456E, 0x10172B, 0x6F86B8, 0x8CA3D6);
    }
    // Reached by a value that has no case above, so the function returns a usable theme whatever
    // it is given.
    return AreaTheme::brand;
}

std::string_view emblemSymbol(Area a, int macOSMajorVersion) {
    switch (a) {
        case Area::smartScan:
        case Area::menuBar: return "sparkles";
        case Area::assistant: return "heart.text.square.fill";
        case Area::cleanup: return "trash.fill";
        case Area::protection: return "shield.lefthalf.filled";
        // The one symbol here that depends on the system version; for the other areas the argument
        // has no effect.
        case Area::speed: return gaugeSymbol(macOSMajorVersion);
        case Area::applications: return "square.grid.2x2.fill";
        case Area::files: return "doc.on.doc.fill";
        case Area::cloud: return "icloud.fill";
        case Area::storageMap: return "chart.pie.fill";
        case Area::tools: return "wrench.and.screwdriver.fill";
    }
    return "sparkles";
}

int emblemCorners(Area a) {
    switch (a) {
        case Area::protection: return 8;
        case Area::speed: return 5;
        case Area::applications: return 6;
        case Area::files: return 6;
        case Area::cloud: return 5;
        // An area added without a case silently gets 4 corners, the same as smartScan, cleanup or
        // tools.
        default: return 4;
    }
}

}  // namespace kiv::area
