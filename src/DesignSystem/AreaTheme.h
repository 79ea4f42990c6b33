// The look of each area: its four theme colours, its emblem symbol and the corner count of the
// emblem's rounded polygon, plus the standard or immersive surface of backgrounds and bars.
#pragma once

#include <string_view>

#include "CleanerCore/ScanItem.h"
#include "DesignSystem/Color.h"

namespace kiv {

struct AreaTheme {
    Color top;     // start of the diagonal background gradient (top-leading corner)
    Color bottom;  // its end (bottom-trailing corner)
    Color glow;
    Color accent;

    bool operator==(const AreaTheme&) const = default;

    static const AreaTheme brand;
};

inline constexpr AreaTheme AreaTheme::brand{Color{0x2B3FB8u}, Color{0x120F45u}, Color{0x4F7BFFu}, Color{0x5B8CFFu}};

enum class Surface { standard = 0, immersive = 1 };

namespace area {
AreaTheme theme(Area a);
// The macOS version this platform stands for when a symbol depends on it.
inline constexpr int symbolSystemVersion = 14;
std::string_view emblemSymbol(Area a, int macOSMajorVersion = symbolSystemVersion);
int emblemCorners(Area a);
}  // namespace area

}  // namespace kiv
