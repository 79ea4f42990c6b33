import QtQuick
import Kiv.DesignSystem

// The area's backdrop as a hero screen draws it: the current theme, the glow at (0.4, 0.48).
AreaBackground {
    objectName: "HeroBackground"
    theme: Environment.areaTheme
    glowCenter: Looks.heroGlowCenter
}
